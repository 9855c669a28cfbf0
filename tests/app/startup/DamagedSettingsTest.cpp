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
#include "base/TempAllocator.h"
#include "core/SettingsStructs.h"

namespace {

// as the program writes it: every kind of block, each holding entries
const std::string kHead = "\xEF\xBB\xBFTabWidth = 222\r\n";
const std::string kFixedPage = "FixedPageUI [\r\n\tTextColor = #123456\r\n]\r\n";
const std::string kShortcuts = "Shortcuts [\r\n\t[\r\n\t\tCmd = CmdGoToNextPage\r\n\t\tKey = Ctrl+J\r\n\t]\r\n]\r\n";
const std::string kTail = "UseTabs = true\r\n";

std::string HistoryBlock(const std::wstring& dir) {
    std::string d = ToUtf8Temp(dir.c_str());
    return "FileStates [\r\n\t[\r\n\t\tFilePath = " + d + "\\a.pdf\r\n\t\tPageNo = 5\r\n\t]\r\n\t[\r\n\t\tFilePath = " +
           d + "\\b.pdf\r\n\t\tPageNo = 7\r\n\t]\r\n]\r\n";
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
        return ParseGlobalPrefs(text.c_str(), damaged);
    }
};

} // namespace

// Each damaged file still gives every entry that the damage did not touch,
// the file as it was is kept aside and the window names the copy.
TEST(DamagedSettings, EveryUndamagedEntrySurvivesAStartAndAnExit) {
    struct Case {
        const char* name;
        std::string (*damage)(const std::string& good);
        bool truncatesShortcuts;
        // nothing is lost: no copy, no message
        bool lossless;
        // the junk the file had is kept as unknown keys, at the bounds
        bool savedAtBounds;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolderRun run;
        std::string good = kHead + kFixedPage + HistoryBlock(run.tmp.dir) + kShortcuts + kTail;
        std::string damaged = c.damage(good);
        ASSERT_NE(damaged, good);
        ASSERT_TRUE(WriteBytes(run.settingsPath, damaged));
        ASSERT_TRUE(WriteBytes(run.tmp.dir + L"\\a.pdf", TextPdf({"a"})));
        ASSERT_TRUE(WriteBytes(run.tmp.dir + L"\\b.pdf", TextPdf({"b"})));

        std::wstring copy = run.tmp.dir + L"\\Tessary-settings-corrupt.txt";
        if (c.lossless) {
            run.StartAndExit({});
            EXPECT_FALSE(FileExists(copy));
        } else {
            run.StartAndExit({L"Tessary-settings-corrupt.txt"});
            EXPECT_EQ(ReadFileText(copy), damaged);
        }
        bool savedDamaged = true;
        GlobalPrefs* saved = run.ReadSaved(&savedDamaged);
        ASSERT_NE(saved, nullptr);
        if (!c.savedAtBounds) {
            EXPECT_FALSE(savedDamaged) << ReadFileText(run.settingsPath);
        }
        EXPECT_EQ(saved->TabWidth, 222);
        EXPECT_STREQ(saved->FixedPageUI.TextColor, "#123456");
        std::vector<std::string> history;
        for (FileState* fs : *saved->FileStates) {
            history.push_back(std::string(fs->FilePath).substr(std::string(fs->FilePath).rfind('\\') + 1) + " " +
                              std::to_string(fs->PageNo));
        }
        std::sort(history.begin(), history.end());
        EXPECT_EQ(history, (std::vector<std::string>{"a.pdf 5", "b.pdf 7"}));
        if (!c.truncatesShortcuts) {
            EXPECT_EQ(saved->Shortcuts->len, 1u) << ReadFileText(run.settingsPath);
            if (saved->Shortcuts->len > 0) {
                EXPECT_STREQ(saved->Shortcuts->els[0]->Cmd, "CmdGoToNextPage");
                EXPECT_STREQ(saved->Shortcuts->els[0]->Key, "Ctrl+J");
            }
            EXPECT_TRUE(saved->UseTabs);
        }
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

// Values and shortcuts the program cannot use are named in the window.
TEST(DamagedSettings, InvalidValuesAndShortcutsAreShownInTheWindow) {
    DataFolderRun run;
    ASSERT_TRUE(WriteBytes(run.settingsPath, kHead + "DefaultZoom = banana\r\nTheme = NoSuchTheme\r\n"
                                                      "Shortcuts [\r\n\t[\r\n\t\tCmd = CmdFooBar\r\n\t\tKey = "
                                                      "Ctrl+K\r\n\t]\r\n\t[\r\n\t\tCmd = CmdGoToNextPage\r\n\t\tKey = "
                                                      "Ctrl+Banana\r\n\t]\r\n]\r\n"));
    run.StartAndExit({L"banana", L"NoSuchTheme", L"CmdFooBar", L"Ctrl+Banana"});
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
