// The page and view options of the command line act on the document they
// come with, and that document is the one shown, whether the start restores
// a saved session or not, and whether that session already shows it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "base/StrConv.h"

namespace {

// what the settings file holds before the start
enum class Session {
    None,           // no settings file: nothing to restore
    WithoutTheFile, // a saved window showing another document
    WithTheFile,    // that window has a tab of the file too, not shown
};

// six pages whose text names them; "chap3" is a named destination of page 3
// (the pages are objects 10, 12, 14, ...)
std::string SixPagePdf() {
    return TextPdf({"one", "two", "three", "four", "five", "six"}, "/Dests<</chap3[14 0 R/Fit]>>");
}

std::string SavedTab(const std::wstring& path, const std::string& view) {
    return "[\nFilePath = " + std::string(ToUtf8Temp(path.c_str())) + "\n" + view + "]\n";
}

// a program run of its own data folder with the options and doc.pdf
struct OptionsRun {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\doc.pdf";
    std::unique_ptr<TessaryRun> run;
    HWND frame = nullptr;

    OptionsRun(Session session, const std::wstring& options) {
        WriteBytes(doc, SixPagePdf());
        std::wstring other = tmp.dir + L"\\other.pdf";
        WriteBytes(other, TextPdf({"other"}));
        if (session != Session::None) {
            // the saved tab of doc.pdf has a view of its own, which the
            // options replace
            std::string tabs = SavedTab(other, "");
            if (session == Session::WithTheFile) {
                tabs += SavedTab(doc, "PageNo = 2\nDisplayMode = single page\nZoom = fit page\n");
            }
            std::string text = "SessionData [\n[\nTabStates [\n" + tabs + "]\nTabIndex = 1\n]\n]\n";
            WriteBytes(tmp.dir + L"\\Tessary-settings.txt", text);
        }
        run.reset(new TessaryRun(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" " + options + L" \"" + doc + L"\""));
    }
    // the value of key in the saved session's tab of doc.pdf
    std::string SavedTabState(const std::string& key) const {
        std::string settings = ReadFileText(tmp.dir + L"\\Tessary-settings.txt");
        size_t session = settings.find("SessionData [");
        return session == std::string::npos ? "<no session>" : SavedStateOf(settings.substr(session), doc, key);
    }
};

// What an option does, read back from the window (page box, find box,
// whether the frame covers the screen, a print dialog) and, for the view,
// from the session the program saves when its window is closed.
struct OptionCase {
    const wchar_t* options;
    const wchar_t* pageBox = nullptr; // null: not looked at
    const wchar_t* findBox = nullptr;
    bool coversScreen = false;
    bool printDialog = false;
    const char* savedKey = nullptr; // of the tab of doc.pdf
    const char* saved = nullptr;
};

const OptionCase kOptionCases[] = {
    {L"-page 4", L"4"},
    {L"-search five", L"5", L"five"},
    {L"-nameddest chap3", L"3"},
    {L"-zoom 150%", nullptr, nullptr, false, false, "Zoom", "150"},
    {L"-view facing", nullptr, nullptr, false, false, "DisplayMode", "facing"},
    {L"-zoom 200 -scroll 30,400", nullptr, nullptr, false, false, "ScrollPos", "30 400"},
    {L"-fullscreen", nullptr, nullptr, true},
    {L"-presentation", nullptr, nullptr, true},
    {L"-print-dialog", nullptr, nullptr, false, true},
};

bool CoversScreen(HWND frame) {
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT rc{};
    GetWindowRect(frame, &rc);
    return EqualRect(&rc, &screen) != 0;
}

// cancels every dialog of the process; true once one came up and all went
bool CancelPrintDialog(DWORD pid) {
    if (!WaitUntil([&] { return FindWindowOfProcess(pid, L"#32770") != nullptr; })) {
        return false;
    }
    // the answer is taken once the dialog is fully up
    return WaitUntil([&] {
        std::vector<HWND> dialogs = FindWindowsOfProcess(pid, L"#32770");
        for (HWND w : dialogs) {
            PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
        }
        return dialogs.empty();
    });
}

// the page box and the find box show what the case asks for
void ExpectPageAndFindBoxes(HWND frame, const OptionCase& c) {
    std::wstring page;
    if (c.pageBox) {
        EXPECT_TRUE(WaitUntil([&] { return (page = WindowText(FindToolbarEdit(frame, true))) == c.pageBox; }))
            << "page " << ToUtf8Temp(page.c_str());
    }
    std::wstring find;
    if (c.findBox) {
        EXPECT_TRUE(WaitUntil([&] { return (find = WindowText(FindToolbarEdit(frame, false))) == c.findBox; }))
            << "find box: " << ToUtf8Temp(find.c_str());
    }
}

void CheckOptions(Session session) {
    for (const OptionCase& c : kOptionCases) {
        SCOPED_TRACE(ToUtf8Temp(c.options));
        OptionsRun r(session, c.options);
        if (c.printDialog) {
            EXPECT_TRUE(CancelPrintDialog(r.run->pi.dwProcessId)) << "no print dialog came up";
        }
        HWND frame = r.run->WaitForFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return WindowTitle(frame) == L"doc.pdf - Tessary"; }))
            << "shown: " << ToUtf8Temp(WindowTitle(frame).c_str());
        HWND pageBox = FindToolbarEdit(frame, true);
        // the document is in once its page count is known
        EXPECT_TRUE(WaitUntil([&] { return !WindowText(pageBox).empty(); }));
        ExpectPageAndFindBoxes(frame, c);
        // a frame that is to cover the screen may still be on its way there
        EXPECT_EQ(c.coversScreen ? WaitUntil([&] { return CoversScreen(frame); }) : CoversScreen(frame),
                  c.coversScreen);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(r.run->ExitCode(), 0u);
        if (c.savedKey) {
            EXPECT_EQ(RoundedNumbers(r.SavedTabState(c.savedKey)), c.saved);
        }
    }
}

} // namespace

TEST(CommandLineOptions, ActOnTheDocumentWithoutASession) {
    CheckOptions(Session::None);
}

TEST(CommandLineOptions, ActOnTheDocumentOpenedBesideARestoredSession) {
    CheckOptions(Session::WithoutTheFile);
}

TEST(CommandLineOptions, ActOnTheRestoredTabOfTheirDocument) {
    CheckOptions(Session::WithTheFile);
}

// A saved session of two windows: the document of the command line opens in
// one of them, which comes up on top of the other, at the page asked for.
TEST(CommandLineOptions, TheDocumentsWindowIsTheOneOnTop) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\doc.pdf";
    WriteBytes(doc, SixPagePdf());
    std::string windows;
    for (const wchar_t* name : {L"\\first.pdf", L"\\second.pdf"}) {
        std::wstring path = tmp.dir + name;
        WriteBytes(path, TextPdf({"other"}));
        windows += "[\nTabStates [\n" + SavedTab(path, "") + "]\nTabIndex = 1\n]\n";
    }
    WriteBytes(tmp.dir + L"\\Tessary-settings.txt", "SessionData [\n" + windows + "]\n");
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -page 4 \"" + doc + L"\"");
    ASSERT_NE(run.WaitForFrame(), nullptr);
    std::vector<HWND> frames;
    // in the order they are stacked, the top one first
    ASSERT_TRUE(WaitUntil([&] {
        frames = FindWindowsOfProcess(run.pi.dwProcessId, L"TESSARY_FRAME");
        return frames.size() == 2;
    }));
    // the stacking is read again each time: the document's window comes up
    // once its document is in
    HWND top = frames[0];
    EXPECT_TRUE(WaitUntil([&] {
        frames = FindWindowsOfProcess(run.pi.dwProcessId, L"TESSARY_FRAME");
        top = frames.empty() ? nullptr : frames[0];
        return frames.size() == 2 && WindowTitle(top) == L"doc.pdf - Tessary";
    })) << "on top: " << ToUtf8Temp(WindowTitle(top).c_str())
        << ", below: " << (frames.size() > 1 ? ToUtf8Temp(WindowTitle(frames[1]).c_str()) : "");
    EXPECT_TRUE(WaitUntil([&] { return WindowText(FindToolbarEdit(top, true)) == L"4"; }));
    for (HWND frame : frames) {
        PostMessageW(frame, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(run.ExitCode(), 0u);
}

// A second start hands its options to the running instance, whose frame
// then shows the document as the options ask.
TEST(CommandLineOptions, ReachTheDocumentOfTheRunningInstance) {
    for (const OptionCase& c : kOptionCases) {
        if (c.coversScreen || c.printDialog) {
            continue; // options of a start, not handed over
        }
        SCOPED_TRACE(ToUtf8Temp(c.options));
        OptionsRun r(Session::None, L"");
        HWND frame = r.run->WaitForFrame();
        ASSERT_NE(frame, nullptr);
        HWND pageBox = FindToolbarEdit(frame, true);
        ASSERT_TRUE(WaitUntil([&] { return WindowText(pageBox) == L"1"; }));
        TessaryRun second(TessaryExePath(),
                          L"-appdata \"" + r.tmp.dir + L"\" " + c.options + L" \"" + r.doc + L"\"");
        EXPECT_EQ(second.ExitCode(), 1u) << "the second start hands over and ends";
        ExpectPageAndFindBoxes(frame, c);
        EXPECT_EQ(FindWindowsOfProcess(r.run->pi.dwProcessId, L"TESSARY_FRAME").size(), 1u);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(r.run->ExitCode(), 0u);
        if (c.savedKey) {
            EXPECT_EQ(RoundedNumbers(r.SavedTabState(c.savedKey)), c.saved);
        }
    }
}
