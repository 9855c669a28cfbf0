// A settings file damaged by hand or by a crash, read by the real program:
// what can be read of it survives a start and an exit, the file as it was is
// kept aside, and the window says where. Values and shortcuts the program
// cannot use are told the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../../TypedKeys.h"
#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "base/Path.h"
#include "base/SettingsText.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "core/SettingsStructs.h"

namespace {

// as the program writes it: every kind of block, each holding entries
const std::string kHead = "\xEF\xBB\xBFTabWidth = 222\r\n";
const std::string kFixedPage = "FixedPageUI [\r\n\tTextColor = #123456\r\n]\r\n";
const std::string kShortcuts = "Shortcuts [\r\n\t[\r\n\t\tCmd = CmdGoToNextPage\r\n\t\tKey = Ctrl+J\r\n\t]\r\n]\r\n";
const std::string kTail = "UseTabs = true\r\n";

// the second document's name is not ASCII: damage elsewhere never changes it
const wchar_t* kSecondDoc = L"caf\u00e9-r\u00e9sum\u00e9.pdf";
const char* kSecondDocUtf8 = "caf\xC3\xA9-r\xC3\xA9sum\xC3\xA9.pdf";

std::string HistoryBlock(const std::wstring& dir) {
    std::string d = ToUtf8Temp(dir.c_str());
    return "FileStates [\r\n\t[\r\n\t\tFilePath = " + d + "\\a.pdf\r\n\t\tPageNo = 5\r\n\t]\r\n\t[\r\n\t\tFilePath = " +
           d + "\\" + kSecondDocUtf8 + "\r\n\t\tPageNo = 7\r\n\t]\r\n]\r\n";
}

std::string ReplaceFirst(std::string s, const std::string& what, const std::string& with) {
    size_t at = s.find(what);
    return at == std::string::npos ? s : s.replace(at, what.size(), with);
}

std::string ReplaceEvery(std::string s, const std::string& what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
        s.replace(at, what.size(), with);
    }
    return s;
}

// bytes a disk or a careless program leaves: zeros, brackets, high bytes
std::string JunkBytes(size_t n) {
    std::string s;
    unsigned x = 12345;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245 + 12345;
        s.push_back((char)(x >> 16));
    }
    return s;
}

// whether a window inside the frame or beside it on its thread shows part
// (notifications are among them)
bool FrameShowsText(HWND frame, const std::wstring& part) {
    std::vector<HWND> tops;
    EnumThreadWindows(
        GetWindowThreadProcessId(frame, nullptr),
        [](HWND hwnd, LPARAM lp) -> BOOL {
            ((std::vector<HWND>*)lp)->push_back(hwnd);
            return TRUE;
        },
        (LPARAM)&tops);
    for (HWND top : tops) {
        if (WindowText(top).find(part) != std::wstring::npos) {
            return true;
        }
        for (const std::wstring& t : ChildWindowTexts(top)) {
            if (t.find(part) != std::wstring::npos) {
                return true;
            }
        }
    }
    for (const std::wstring& t : ChildWindowTexts(frame)) {
        if (t.find(part) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

// one start and exit of the program on the data folder dir
struct DataFolderRun {
    TempFolder tmp;
    std::wstring settingsPath = tmp.dir + L"\\Tessary-settings.txt";

    // starts, waits until the frame shows each of shown, closes it
    void StartAndExit(const std::vector<std::wstring>& shown, const std::function<void(HWND)>& act = nullptr) {
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        for (const std::wstring& s : shown) {
            EXPECT_TRUE(WaitUntil([&] { return FrameShowsText(frame, s); })) << "not shown: " << ToUtf8Temp(s.c_str());
        }
        if (act) {
            act(frame);
        }
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
    GlobalPrefs* ReadSaved(bool* damaged) {
        std::string text = ReadFileText(settingsPath);
        SettingsReadReport report;
        GlobalPrefs* prefs = ParseGlobalPrefs(text.c_str(), &report);
        if (damaged) {
            *damaged = report.text.damaged || report.text.dropped || report.invalidValues.Size() > 0;
        }
        return prefs;
    }
};

} // namespace

// Each damaged file still gives every entry that the damage did not touch.
// When the damage costs or changes an entry, the file as it was is kept
// aside and the window names the copy; when it costs nothing (a stray line
// of brackets, a section line where none belongs, two blocks of one list),
// neither copy nor message comes.
TEST(DamagedSettings, EveryUndamagedEntrySurvivesAStartAndAnExit) {
    struct Case {
        const char* name;
        std::string (*damage)(const std::string& good);
        bool truncatesShortcuts;
        // nothing is lost: no copy, no message
        bool lossless;
        // the junk the file had is kept as unknown keys, at the bounds
        bool savedAtBounds;
        // shortcuts the saved file holds (unless truncated)
        size_t shortcuts = 1;
    };
    const Case cases[] = {
        {"plain block without ]", [](const std::string& s) { return ReplaceFirst(s, "#123456\r\n]", "#123456\r\n"); },
         false},
        {"plain block without [", [](const std::string& s) { return ReplaceFirst(s, "FixedPageUI [", "FixedPageUI"); },
         false},
        {"history entry without ]",
         [](const std::string& s) { return ReplaceFirst(s, "PageNo = 5\r\n\t]", "PageNo = 5\r\n"); }, false},
        {"history entry without [",
         [](const std::string& s) { return ReplaceFirst(s, "]\r\n\t[\r\n\t\tFilePath", "]\r\n\t\r\n\t\tFilePath"); },
         false},
        {"history without its closing ]", [](const std::string& s) { return ReplaceFirst(s, "\t]\r\n]\r\nShortcuts", "\t]\r\nShortcuts"); },
         false},
        {"shortcut without ]", [](const std::string& s) { return ReplaceFirst(s, "Ctrl+J\r\n\t]", "Ctrl+J\r\n"); }, false},
        {"an unclosed block first", [](const std::string& s) { return "Window [\r\n" + s; }, false},
        {"40 unclosed blocks first",
         [](const std::string& s) {
             std::string junk;
             for (int i = 0; i < 40; i++) {
                 junk += "Level" + std::to_string(i) + " [\r\n";
             }
             return junk + s;
         },
         false},
        {"random bytes between blocks",
         [](const std::string& s) { return ReplaceFirst(s, "FileStates [", JunkBytes(300) + "\r\nFileStates ["); }, false},
        {"line ends of CR alone", [](const std::string& s) { return ReplaceEvery(s, "\r\n", "\r"); }, false, true},
        {"written twice in one", [](const std::string& s) { return s + s; }},
        {"truncated in the shortcuts",
         [](const std::string& s) { return s.substr(0, s.find("CmdGoToNextPage") + 3); }, true},
        // one byte of another encoding costs only its own line
        {"one Latin-1 byte, no byte-order mark",
         [](const std::string& s) { return ReplaceFirst(s.substr(3), "FileStates [", "Note = pl\xE4in\r\nFileStates ["); },
         false},
        {"one Latin-1 byte after a byte-order mark",
         [](const std::string& s) { return ReplaceFirst(s, "FileStates [", "Note = pl\xE4in\r\nFileStates ["); }, false},
        {"a zero byte inside a value",
         [](const std::string& s) { return ReplaceFirst(s, "TabWidth = 222", std::string("TabWidth = 2\0" "22", 15)); },
         false},
        {"stray ] lines at the top", [](const std::string& s) { return "]\r\n  ]\r\n" + s; }, false, true},
        {"an injected section line",
         [](const std::string& s) { return ReplaceFirst(s, "FixedPageUI [", "[Policies]\r\nFixedPageUI ["); }, false,
         true},
        {"a second block of shortcuts",
         [](const std::string& s) {
             return s + "Shortcuts [\r\n\t[\r\n\t\tCmd = CmdGoToPrevPage\r\n\t\tKey = Ctrl+K\r\n\t]\r\n]\r\n";
         },
         false, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolderRun run;
        std::string good = kHead + kFixedPage + HistoryBlock(run.tmp.dir) + kShortcuts + kTail;
        std::string damaged = c.damage(good);
        ASSERT_NE(damaged, good);
        ASSERT_TRUE(WriteBytes(run.settingsPath, damaged));
        ASSERT_TRUE(WriteBytes(run.tmp.dir + L"\\a.pdf", TextPdf({"a"})));
        ASSERT_TRUE(WriteBytes(run.tmp.dir + L"\\" + kSecondDoc, TextPdf({"b"})));

        std::wstring copy = run.tmp.dir + L"\\Tessary-settings-corrupt.txt";
        if (c.lossless) {
            run.StartAndExit({}, [&](HWND frame) {
                EXPECT_FALSE(FrameShowsText(frame, L"Tessary-settings-corrupt")) << "a message though nothing is lost";
            });
            EXPECT_FALSE(FileExists(copy));
        } else {
            run.StartAndExit({L"Tessary-settings-corrupt.txt"});
            EXPECT_EQ(ReadFileText(copy), damaged);
        }
        bool savedDamaged = true;
        std::string savedText = ReadFileText(run.settingsPath);
        GlobalPrefs* saved = run.ReadSaved(&savedDamaged);
        ASSERT_NE(saved, nullptr);
        if (!c.savedAtBounds) {
            EXPECT_FALSE(savedDamaged) << savedText;
        }
        EXPECT_EQ(saved->TabWidth, 222);
        EXPECT_STREQ(saved->FixedPageUI.TextColor, "#123456");
        std::vector<std::string> history;
        for (FileState* fs : *saved->FileStates) {
            history.push_back(std::string(fs->FilePath).substr(std::string(fs->FilePath).rfind('\\') + 1) + " " +
                              std::to_string(fs->PageNo));
        }
        std::sort(history.begin(), history.end());
        EXPECT_EQ(history, (std::vector<std::string>{"a.pdf 5", std::string(kSecondDocUtf8) + " 7"})) << savedText;
        if (!c.truncatesShortcuts) {
            EXPECT_EQ(saved->Shortcuts->len, c.shortcuts) << savedText;
            if (saved->Shortcuts->len > 0) {
                EXPECT_STREQ(saved->Shortcuts->els[0]->Cmd, "CmdGoToNextPage");
                EXPECT_STREQ(saved->Shortcuts->els[0]->Key, "Ctrl+J");
            }
            EXPECT_TRUE(saved->UseTabs);
        }
        // no junk key from a broken line, and what was written is UTF-8
        EXPECT_EQ(savedText.find("22 ="), std::string::npos) << savedText;
        EXPECT_EQ(savedText.find("\xE4"), std::string::npos) << savedText;
        DeleteGlobalPrefs(saved);
        ResetTempAllocator();
    }
}

// The same file undamaged: no copy, no message.
TEST(DamagedSettings, AnUndamagedFileIsNeitherCopiedNorReported) {
    DataFolderRun run;
    ASSERT_TRUE(WriteBytes(run.settingsPath, kHead + kFixedPage + HistoryBlock(run.tmp.dir) + kShortcuts + kTail));
    run.StartAndExit({});
    EXPECT_FALSE(FileExists(run.tmp.dir + L"\\Tessary-settings-corrupt.txt"));
    EXPECT_NE(ReadFileText(run.settingsPath).find("Ctrl+J"), std::string::npos);
}

// Sections and blocks of other versions come back after a start and an
// exit as the text gives them: a section's lines as a block of its name (up
// to a setting the program knows, which it reads), and a section header in
// such a block ending the block. Nothing is lost: no copy, no message.
TEST(DamagedSettings, SectionsTheProgramDoesNotKnowComeBackAsTheyWere) {
    struct Case {
        const char* name;
        std::string text;
        std::string kept; // the entries of other versions, as the saved file reads
    } cases[] = {
        {"a section", kHead + "[UkSectOnly]\r\nk = v\r\n", "UkSectOnly [\n  k = v\n]\n"},
        {"a section in a block", kHead + "UkOuter [\r\n\to1 = 1\r\n[UkInner]\r\n\ts2 = 2\r\n]\r\n",
         "UkOuter [\n  o1 = 1\n]\nUkInner [\n  s2 = 2\n]\n"},
        {"a section before the settings", "[UkFirst]\r\nk = v\r\n" + kHead + kTail, "UkFirst [\n  k = v\n]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolderRun run;
        ASSERT_TRUE(WriteBytes(run.settingsPath, c.text));
        run.StartAndExit({}, [&](HWND frame) {
            EXPECT_FALSE(FrameShowsText(frame, L"Tessary-settings-corrupt")) << "a message though nothing is lost";
        });
        EXPECT_FALSE(FileExists(run.tmp.dir + L"\\Tessary-settings-corrupt.txt"));
        std::string saved = ReadFileText(run.settingsPath);
        SettingsNode* tree = ParseSettingsText(saved.c_str());
        char* text = SettingsNodeToText(tree);
        EXPECT_NE(std::string(text).find(c.kept), std::string::npos) << text;
        str::Free(text);
        delete tree;
        GlobalPrefs* prefs = run.ReadSaved(nullptr);
        ASSERT_NE(prefs, nullptr);
        EXPECT_EQ(prefs->TabWidth, 222) << saved;
        DeleteGlobalPrefs(prefs);
        ResetTempAllocator();
    }
}

// A user who turns off the per-document state in the file leaves history
// entries with their pages; the next save leaves those keys out by choice,
// which is no damage: no copy is kept aside.
TEST(DamagedSettings, TurningOffThePerDocumentStateIsNoDamage) {
    DataFolderRun run;
    ASSERT_TRUE(WriteBytes(run.settingsPath,
                           kHead + "RememberStatePerDocument = false\r\n" + HistoryBlock(run.tmp.dir) + kTail));
    run.StartAndExit({});
    EXPECT_FALSE(FileExists(run.tmp.dir + L"\\Tessary-settings-corrupt.txt"));
    std::string saved = ReadFileText(run.settingsPath);
    EXPECT_EQ(saved.find("PageNo"), std::string::npos);
}

// A file name may hold U+FEFF, the character of the byte-order mark: its
// history entry keeps the name and its page through a start and an exit.
TEST(DamagedSettings, ANameHoldingTheByteOrderMarkCharacterKeepsItsHistoryEntry) {
    DataFolderRun run;
    const std::string dir = ToUtf8Temp(run.tmp.dir.c_str());
    const std::string path = dir + "\\mark\xEF\xBB\xBF" "ed.pdf";
    ASSERT_TRUE(WriteBytes(run.tmp.dir + L"\\mark\uFEFFed.pdf", TextPdf({"a", "b", "c"})));
    ASSERT_TRUE(WriteBytes(run.settingsPath,
                           kHead + "FileStates [\r\n\t[\r\n\t\tFilePath = " + path + "\r\n\t\tPageNo = 3\r\n\t]\r\n]\r\n"));
    run.StartAndExit({});
    EXPECT_FALSE(FileExists(run.tmp.dir + L"\\Tessary-settings-corrupt.txt"));
    GlobalPrefs* saved = run.ReadSaved(nullptr);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->FileStates->len, 1u) << ReadFileText(run.settingsPath);
    EXPECT_EQ(std::string(saved->FileStates->els[0]->FilePath), path);
    EXPECT_EQ(saved->FileStates->els[0]->PageNo, 3);
    EXPECT_FALSE(saved->FileStates->els[0]->IsMissing);
    DeleteGlobalPrefs(saved);
    ResetTempAllocator();
}

// Values and shortcuts the program cannot use are named in the window:
// every value stands, and of the shortcuts, told one after the other as
// answers to an action, the last; the log names them all.
TEST(DamagedSettings, InvalidValuesAndShortcutsAreShownInTheWindow) {
    DataFolderRun run;
    ASSERT_TRUE(WriteBytes(run.settingsPath, kHead + "DefaultZoom = banana\r\nTheme = NoSuchTheme\r\n"
                                                      "Shortcuts [\r\n\t[\r\n\t\tCmd = CmdFooBar\r\n\t\tKey = "
                                                      "Ctrl+K\r\n\t]\r\n\t[\r\n\t\tCmd = CmdGoToNextPage\r\n\t\tKey = "
                                                      "Ctrl+Banana\r\n\t]\r\n]\r\n"));
    run.StartAndExit({L"banana", L"NoSuchTheme", L"Ctrl+Banana"},
                     [](HWND frame) { EXPECT_FALSE(FrameShowsText(frame, L"CmdFooBar")); });
    EXPECT_NE(ReadLogFile(run.tmp.dir).find("CmdFooBar"), std::string::npos);
}

// Of the shortcuts the program cannot use the last is named in the window,
// and what the user wrote of them is kept: in the file, or in the copy kept
// aside.
TEST(DamagedSettings, ShortcutsThatCannotBeUsedAreNamedAndKept) {
    const struct {
        const char* name;
        std::string shortcuts;
    } cases[] = {
        {"as written", "Shortcuts [\r\n\t[\r\n\t\tCmd = CmdFooBar\r\n\t\tKey = Ctrl+K\r\n\t]\r\n\t[\r\n\t\tCmd = "
                       "CmdGoToNextPage\r\n\t\tKey = Ctrl+Banana\r\n\t]\r\n]\r\n"},
        {"one block each", "Shortcuts [\r\n\tCmd = CmdFooBar\r\n\tKey = Ctrl+K\r\n]\r\nShortcuts [\r\n\tCmd = "
                           "CmdGoToNextPage\r\n\tKey = Ctrl+Banana\r\n]\r\n"},
        {"with a name", "Shortcuts [\r\n\t[\r\n\t\tCmd = CmdFooBar\r\n\t\tKey = Ctrl+K\r\n\t\tName = Foo\r\n\t]\r\n\t["
                        "\r\n\t\tCmd = CmdGoToNextPage\r\n\t\tKey = Ctrl+Banana\r\n\t\tToolbarText = Next\r\n\t]\r\n]\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolderRun run;
        ASSERT_TRUE(WriteBytes(run.tmp.dir + L"\\a.pdf", TextPdf({"a"})));
        ASSERT_TRUE(WriteBytes(run.settingsPath, kHead + c.shortcuts));
        run.StartAndExit({L"Ctrl+Banana"}, [&](HWND frame) {
            TessaryRun second(TessaryExePath(), L"-appdata \"" + run.tmp.dir + L"\" \"" + run.tmp.dir + L"\\a.pdf\"");
            EXPECT_TRUE(WaitUntil([&] { return ReadFileText(run.settingsPath).find("a.pdf") != std::string::npos; }));
        });
        std::string saved = ReadFileText(run.settingsPath);
        std::string kept = ReadFileText(run.tmp.dir + L"\\Tessary-settings-corrupt.txt");
        for (const char* written : {"CmdFooBar", "Ctrl+K", "Ctrl+Banana"}) {
            EXPECT_TRUE(saved.find(written) != std::string::npos || kept.find(written) != std::string::npos)
                << written << " is lost:\n" << saved;
        }
    }
}

// A value of the wrong kind is named with its key, its default is used, and
// the file as the user wrote it is kept aside, as the save writes the default.
TEST(DamagedSettings, ValuesOfTheWrongKindAreNamedAndKeptAside) {
    DataFolderRun run;
    const std::string text = kHead + "ShowToolbar = ture\r\nZoomIncrement = lots\r\n"
                                     "FixedPageUI [\r\n\tWindowMargin = 2 4 six 8\r\n]\r\n";
    ASSERT_TRUE(WriteBytes(run.settingsPath, text));
    run.StartAndExit({L"'ture' for ShowToolbar", L"'lots' for ZoomIncrement", L"'2 4 six 8' for FixedPageUI.WindowMargin",
                      L"Tessary-settings-corrupt.txt"});
    EXPECT_EQ(ReadFileText(run.tmp.dir + L"\\Tessary-settings-corrupt.txt"), text);
    GlobalPrefs* saved = run.ReadSaved(nullptr);
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->ShowToolbar);
    EXPECT_EQ(saved->TabWidth, 222);
    DeleteGlobalPrefs(saved);
    ResetTempAllocator();
}

// A settings file the program may not write is named at the start: the
// user learns that changes will not last, and the file stays as it is.
TEST(DamagedSettings, AReadOnlySettingsFileIsReportedAndLeftAsItIs) {
    DataFolderRun run;
    const std::string text = kHead + kFixedPage;
    ASSERT_TRUE(WriteBytes(run.settingsPath, text));
    ASSERT_TRUE(SetFileAttributesW(run.settingsPath.c_str(), FILE_ATTRIBUTE_READONLY));
    std::wstring name = L"Tessary-settings.txt";
    run.StartAndExit({name});
    SetFileAttributesW(run.settingsPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileText(run.settingsPath), text);
}

// A shortcut of the user's own that sets a theme works after the themes
// were loaded, and again after another program changed the settings.
TEST(DamagedSettings, AUsersThemeShortcutSurvivesEveryLoadOfTheThemes) {
    DataFolderRun run;
    const std::string shortcut = "Shortcuts [\r\n\t[\r\n\t\tCmd = CmdSetTheme Darker\r\n\t\tKey = Ctrl+Shift+D\r\n\t]\r\n]\r\n";
    ASSERT_TRUE(WriteBytes(run.settingsPath, kHead + shortcut));
    auto setsDarker = [&](HWND frame) {
        SetForegroundWindow(frame);
        Type({VK_CONTROL, VK_SHIFT, 'D'});
        return WaitUntil([&] { return ReadFileText(run.settingsPath).find("Theme = Darker") != std::string::npos; });
    };
    run.StartAndExit({}, [&](HWND frame) {
        EXPECT_TRUE(setsDarker(frame)) << "the shortcut did nothing after the start";
        // another program's change: the settings are read again (the
        // toolbar going shows it), and the themes with them
        HWND pageBox = FindToolbarEdit(frame, true);
        ASSERT_TRUE(WaitUntil([&] {
            return ReadLogFile(run.tmp.dir).find("StartMonitoringDirForChangesAPC") != std::string::npos;
        })) << "the settings file is never watched";
        ASSERT_TRUE(WriteBytes(run.settingsPath, kHead + "Theme = Light\r\nShowToolbar = false\r\n" + shortcut));
        ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(pageBox); })) << "the settings were not read again";
        EXPECT_TRUE(setsDarker(frame)) << "the shortcut did nothing after a reload";
    });
}

// A saved place off the screen with a width nobody can work in opens a
// window of a usable size whose caption is on the screen.
TEST(DamagedSettings, AFrameSavedOffTheScreenOpensUsableOnIt) {
    DataFolderRun run;
    std::string doc = ToUtf8Temp((run.tmp.dir + L"\\placed.pdf").c_str());
    ASSERT_TRUE(WriteBytes(run.tmp.dir + L"\\placed.pdf", TextPdf({"placed"})));
    const std::string offScreen = "WindowState = 1\r\n\t\tWindowPos = 100 2000 30 600\r\n";
    ASSERT_TRUE(WriteBytes(run.settingsPath, kHead + offScreen + "SessionData [\r\n\t[\r\n\t\tTabStates [\r\n\t\t\t[\r\n" +
                                                 "\t\t\t\tFilePath = " + doc + "\r\n\t\t\t]\r\n\t\t]\r\n\t\t" + offScreen +
                                                 "\t]\r\n]\r\n"));
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT placed{};
    run.StartAndExit({}, [&](HWND frame) {
        ASSERT_TRUE(WaitUntil([&] { return WindowTitle(frame) == L"placed.pdf - Tessary"; }));
        ASSERT_FALSE(IsZoomed(frame));
        GetWindowRect(frame, &placed);
    });
    int workDx = work.right - work.left;
    int workDy = work.bottom - work.top;
    EXPECT_EQ(placed.right - placed.left, std::min(workDx, (int)(workDy * 17.0 / 22.0)));
    EXPECT_GE(placed.top, work.top);
    EXPECT_LT(placed.top + GetSystemMetrics(SM_CYCAPTION), work.bottom);
    EXPECT_GE(placed.left, work.left);
    EXPECT_LE(placed.right, work.right);
}

// Past the bounds of what is read (more than 32 MB, more than a million
// entries) the settings the program knows are still read and kept.
TEST(DamagedSettings, AFileOverTheBoundsKeepsTheSettingsAfterTheJunk) {
    DataFolderRun run;
    std::string junk;
    junk.reserve(40u << 20);
    char line[64];
    for (int i = 0; i < 1000100; i++) {
        snprintf(line, sizeof(line), "Junk%07d = thirty-two bytes of padding\r\n", i);
        junk += line;
    }
    ASSERT_GT(junk.size(), 32u << 20);
    ASSERT_TRUE(WriteBytes(run.settingsPath, junk + kHead + kFixedPage + kShortcuts));
    run.StartAndExit({L"Tessary-settings-corrupt.txt"});
    bool savedDamaged = false;
    GlobalPrefs* saved = run.ReadSaved(&savedDamaged);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->TabWidth, 222);
    EXPECT_STREQ(saved->FixedPageUI.TextColor, "#123456");
    EXPECT_EQ(saved->Shortcuts->len, 1u);
    DeleteGlobalPrefs(saved);
    ResetTempAllocator();
}

namespace {

// what the user gave: six documents, three favorites, a shortcut of their
// own and a session of six tabs (the toolbar hidden, which shows that the
// window follows the file once it is read)
std::string UsersSettings(const std::wstring& dir) {
    std::string d = ToUtf8Temp(dir.c_str());
    std::string states = "FileStates [\r\n";
    std::string tabs;
    for (int i = 1; i <= 6; i++) {
        std::string path = d + "\\doc" + std::to_string(i) + ".pdf";
        states += "\t[\r\n\t\tFilePath = " + path + "\r\n";
        if (i <= 3) {
            states += "\t\tFavorites [\r\n\t\t\t[\r\n\t\t\t\tName = Chapter " + std::to_string(i) +
                      "\r\n\t\t\t\tPageNo = 1\r\n\t\t\t]\r\n\t\t]\r\n";
        }
        states += "\t\tOpenCount = 5\r\n\t\tPageNo = 1\r\n\t]\r\n";
        tabs += "\t\t\t[\r\n\t\t\t\tFilePath = " + path + "\r\n\t\t\t\tPageNo = 1\r\n\t\t\t]\r\n";
    }
    states += "]\r\n";
    return "\xEF\xBB\xBFShowToolbar = false\r\nRestoreSession = true\r\n" + kShortcuts + states +
           "SessionData [\r\n\t[\r\n\t\tTabStates [\r\n" + tabs + "\t\t]\r\n\t\tTabIndex = 2\r\n\t]\r\n]\r\n";
}

// the documents, favorites, shortcut and session tabs of a settings text
std::string WhatTheUserGave(const std::string& text) {
    GlobalPrefs* p = ParseGlobalPrefs(text.c_str());
    std::string res;
    for (FileState* fs : *p->FileStates) {
        res += std::string("doc ") + path::GetBaseNameNoFree(fs->FilePath) + "\n";
        for (Favorite* fav : *fs->Favorites) {
            res += std::string("favorite ") + fav->Name + "\n";
        }
    }
    for (Shortcut* sc : *p->Shortcuts) {
        res += std::string("shortcut ") + sc->Cmd + " " + sc->Key + "\n";
    }
    for (SessionData* sd : *p->SessionData) {
        for (TabState* ts : *sd->TabStates) {
            res += std::string("tab ") + path::GetBaseNameNoFree(ts->FilePath) + "\n";
        }
    }
    DeleteGlobalPrefs(p);
    ResetTempAllocator();
    return res;
}

// another program (a backup, a sync tool) holds the file: no one else may
// read or write it
HANDLE HoldFile(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

} // namespace

// A start while another program holds the settings file waits for it, then
// runs on the defaults and says so. Nothing of the file is lost: a quit
// while it is still held writes nothing, and once it is let go the program
// reads it (the window follows it) and a quit keeps all it held.
TEST(DamagedSettings, ASettingsFileHeldAtTheStartIsReadOnceFreeAndNeverWrittenOver) {
    enum class Then { HeldPastTheQuit, LetGo, LetGoAndADocumentOpened };
    for (Then then : {Then::HeldPastTheQuit, Then::LetGo, Then::LetGoAndADocumentOpened}) {
        bool releasedBeforeQuit = then != Then::HeldPastTheQuit;
        SCOPED_TRACE(!releasedBeforeQuit    ? "held past the quit"
                     : then == Then::LetGo ? "let go before the quit"
                                           : "let go, then a document opened");
        DataFolderRun run;
        for (int i = 1; i <= 7; i++) {
            ASSERT_TRUE(WriteBytes(run.tmp.dir + L"\\doc" + std::to_wstring(i) + L".pdf", TextPdf({"doc"})));
        }
        const std::string text = UsersSettings(run.tmp.dir);
        const std::string gave = WhatTheUserGave(text);
        ASSERT_EQ(std::count(gave.begin(), gave.end(), '\n'), 6 + 3 + 1 + 6) << gave;
        ASSERT_TRUE(WriteBytes(run.settingsPath, text));
        HANDLE held = HoldFile(run.settingsPath);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        run.StartAndExit({L"Tessary-settings.txt"}, [&](HWND frame) {
            if (!releasedBeforeQuit) {
                return;
            }
            HWND pageBox = FindToolbarEdit(frame, true);
            EXPECT_TRUE(IsWindowVisible(pageBox)) << "the defaults show the toolbar";
            CloseHandle(held);
            held = INVALID_HANDLE_VALUE;
            EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(pageBox); })) << "the file was never read";
            if (then == Then::LetGoAndADocumentOpened) {
                // opened as from the shell: a second start hands it over
                TessaryRun second(TessaryExePath(), L"-appdata \"" + run.tmp.dir + L"\" \"" + run.tmp.dir +
                                                        L"\\doc7.pdf\"");
                // loaded: the program saves it to its history
                EXPECT_TRUE(WaitUntil([&] {
                    return WhatTheUserGave(ReadFileText(run.settingsPath)).find("doc doc7.pdf\n") != std::string::npos;
                })) << ReadFileText(run.settingsPath);
            }
        });
        if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
            EXPECT_EQ(ReadFileText(run.settingsPath), text) << "a file the program never read was written";
        }
        std::string kept = WhatTheUserGave(ReadFileText(run.settingsPath));
        if (then != Then::LetGoAndADocumentOpened) {
            EXPECT_EQ(kept, gave) << ReadFileText(run.settingsPath);
            continue;
        }
        // all the user gave, and the document opened besides
        for (size_t at = 0, next; at < gave.size(); at = next + 1) {
            next = gave.find('\n', at);
            std::string line = gave.substr(at, next - at);
            EXPECT_NE(kept.find(line + "\n"), std::string::npos) << line << " is lost:\n" << ReadFileText(run.settingsPath);
        }
        EXPECT_NE(kept.find("doc doc7.pdf\n"), std::string::npos) << kept;
    }
}

namespace {

// twelve documents, the 3rd, 7th and 10th with two favorites each, the 11th
// pinned; mark goes between the 6th and the 7th
std::string HistoryOfTwelve(const std::wstring& dir, const std::string& mark) {
    std::string d = ToUtf8Temp(dir.c_str());
    std::string s = "\xEF\xBB\xBFTabWidth = 222\r\nFileStates [\r\n";
    for (int i = 1; i <= 12; i++) {
        if (i == 7) {
            s += mark;
        }
        s += "\t[\r\n\t\tFilePath = " + d + "\\doc" + std::to_string(i) + ".pdf\r\n";
        if (i == 3 || i == 7 || i == 10) {
            s += "\t\tFavorites [\r\n";
            for (int f = 1; f <= 2; f++) {
                s += "\t\t\t[\r\n\t\t\t\tName = Mark " + std::to_string(i) + "." + std::to_string(f) +
                     "\r\n\t\t\t\tPageNo = " + std::to_string(f) + "\r\n\t\t\t]\r\n";
            }
            s += "\t\t]\r\n";
        }
        if (i == 11) {
            s += "\t\tIsPinned = true\r\n";
        }
        s += "\t\tOpenCount = 3\r\n\t\tPageNo = " + std::to_string(i) + "\r\n\t]\r\n";
    }
    return s + "]\r\nUseTabs = true\r\n";
}

// the history of a settings text: a line per document, its page, pin and favorites
std::string HistoryLines(const std::string& text) {
    GlobalPrefs* p = ParseGlobalPrefs(text.c_str());
    std::string res;
    for (FileState* fs : *p->FileStates) {
        res += std::string(path::GetBaseNameNoFree(fs->FilePath)) + " page " + std::to_string(fs->PageNo) +
               (fs->IsPinned ? " pinned" : "");
        for (Favorite* fav : *fs->Favorites) {
            res += std::string(" [") + fav->Name + "]";
        }
        res += "\n";
    }
    DeleteGlobalPrefs(p);
    ResetTempAllocator();
    return res;
}

} // namespace

// A stray block, line or section header inside the history costs at most
// itself: every document before and after it keeps its place, favorites
// and pin, and the file as it was is kept aside and named.
TEST(DamagedSettings, AStrayLineInsideTheHistoryCostsOnlyItself) {
    struct Case {
        const char* name;
        std::string mark;
    };
    const Case cases[] = {
        {"an unknown block", "\tGarbage [\r\n\t\tFoo = 1\r\n\t\tBar = 2\r\n\t]\r\n"},
        {"an unknown nested block",
         "\tGarbage [\r\n\t\tInner [\r\n\t\t\t[\r\n\t\t\t\tName = x\r\n\t\t\t]\r\n\t\t]\r\n\t\tFoo = 1\r\n\t]\r\n"},
        {"300 random bytes", JunkBytes(300) + "\r\n"},
        {"a line of control characters", "\tjunk\x08\x1b\x11line\r\n"},
        {"a line with a zero byte", std::string("\tjunk\0line\r\n", 12)},
        // (the zero bytes are dropped: the line reads as a block's name and "[")
        {"twelve flipped bytes", std::string("\x07[\0\0\0\0\0\0\0\0\0\0\r\n", 14)},
        {"a section header", "[Stray Section]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolderRun run;
        const std::string good = HistoryOfTwelve(run.tmp.dir, "");
        const std::string damaged = HistoryOfTwelve(run.tmp.dir, c.mark);
        for (int i = 1; i <= 12; i++) {
            ASSERT_TRUE(WriteBytes(run.tmp.dir + L"\\doc" + std::to_wstring(i) + L".pdf", TextPdf({"doc"})));
        }
        ASSERT_TRUE(WriteBytes(run.settingsPath, damaged));
        run.StartAndExit({L"Tessary-settings-corrupt.txt"});
        EXPECT_EQ(ReadFileText(run.tmp.dir + L"\\Tessary-settings-corrupt.txt"), damaged);
        std::string saved = ReadFileText(run.settingsPath);
        EXPECT_EQ(HistoryLines(saved), HistoryLines(good)) << saved;
        GlobalPrefs* prefs = run.ReadSaved(nullptr);
        ASSERT_NE(prefs, nullptr);
        EXPECT_EQ(prefs->TabWidth, 222);
        EXPECT_TRUE(prefs->UseTabs);
        DeleteGlobalPrefs(prefs);
        ResetTempAllocator();
    }
}
