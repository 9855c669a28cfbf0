// Strings from outside that are longer than any system call takes, fed to
// the real Tessary.exe through each door they come in by: a link clicked in
// a document, a command of another program, the command line, the settings
// file. Each is refused with a message in the window; nothing is launched,
// and the viewer lives and still answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "base/DdeClient.h"
#include "base/InputBounds.h"
#include "ui/menus/CommandIds.h"

namespace {

// past every bound: the whole path, its one part and a web address
constexpr size_t kLongLen = 5000;
const wchar_t* kRefusal = L"Not opened: the path or web address is too long.";

// the names here are ASCII
std::string AsciiOf(const std::wstring& s) {
    return std::string(s.begin(), s.end());
}

std::wstring LongName() {
    return std::wstring(kLongLen, L'a');
}

// a child window of the frame (a notification) shows the refusal
bool ShowsRefusal(HWND frame) {
    struct Search {
        bool found = false;
    } s;
    EnumChildWindows(
        frame,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            if (WindowText(hwnd) == kRefusal) {
                ((Search*)lp)->found = true;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&s);
    return s.found;
}

// the frame's canvas, where a click on the page lands
HWND FindCanvas(HWND frame) {
    return FindWindowExW(frame, nullptr, L"TESSARY_CANVAS", nullptr);
}


void ClickCanvasMiddle(HWND frame) {
    HWND canvas = FindCanvas(frame);
    RECT rc{};
    GetClientRect(canvas, &rc);
    LPARAM lp = MAKELPARAM(rc.right / 2, rc.bottom / 2);
    PostMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    PostMessageW(canvas, WM_LBUTTONUP, 0, lp);
}

// the lines of a log that hold part
std::vector<std::string> LinesNaming(const std::string& log, const std::string& part) {
    std::vector<std::string> lines;
    for (size_t at = log.find(part); at != std::string::npos;) {
        size_t start = log.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        size_t end = log.find('\n', at);
        lines.push_back(log.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? end : log.find(part, end);
    }
    return lines;
}

} // namespace

TEST(LongInput, EveryDoorRefusesAStringPastItsBoundAndTheViewerGoesOn) {
    struct Case {
        const char* door;
        std::string pdf;                                // the document shown ("" for none)
        std::function<std::wstring(TempFolder&)> args;  // the command line after -appdata
        std::function<void(TempFolder&)> setup;         // files written before the start
        std::function<void(HWND)> feed;                 // what reaches the running frame
    };
    const std::string longAscii = AsciiOf(LongName());
    const std::wstring openCmd = L"[Open(\"C:\\" + LongName() + L".pdf\")]";
    auto docArg = [](TempFolder& t) { return L"\"" + t.dir + L"\\doc.pdf\""; };
    auto none = [](TempFolder&) {};
    const Case cases[] = {
        {"web link", LinkPdf("/A<</S/URI/URI(https://example.com/" + longAscii + ")>>"), docArg, none,
         ClickCanvasMiddle},
        // within a browser's 2083 but past what the shell's open takes
        {"web link past the shell's bound", LinkPdf("/A<</S/URI/URI(https://example.com/" +
                                                    longAscii.substr(0, 1200) + ")>>"),
         docArg, none, ClickCanvasMiddle},
        {"launch link", LinkPdf("/A<</S/Launch/F(" + longAscii + ".pdf)>>"), docArg, none, ClickCanvasMiddle},
        {"file link", LinkPdf("/A<</S/URI/URI(" + longAscii + ".pdf#page=2)>>"), docArg, none, ClickCanvasMiddle},
        {"copy data", TextPdf({"one"}), docArg, none,
         [&](HWND frame) { EXPECT_EQ(0, SendCopyData(frame, openCmd)); }},
        {"dde", TextPdf({"one"}), docArg, none,
         [&](HWND) { DDEExecute(kDdeServerName, kDdeTopicName, openCmd.c_str()); }},
        {"command line", "", [](TempFolder& t) { return L"\"" + t.dir + L"\\" + LongName() + L".pdf\""; }, none,
         nullptr},
        {"settings session", "", [](TempFolder&) { return std::wstring(); },
         [&](TempFolder& t) {
             std::string path = AsciiOf(t.dir) + "\\" + longAscii + ".pdf";
             WriteBytes(t.dir + L"\\Tessary-settings.txt",
                        "RestoreSession = true\nFileStates [\n[\nFilePath = " + path + "\nOpenCount = 3\n]\n]\n"
                        "SessionData [\n[\nTabStates [\n[\nFilePath = " + path + "\n]\n]\nTabIndex = 1\n]\n]\n");
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.door);
        TempFolder tmp;
        if (!c.pdf.empty()) {
            ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.pdf", c.pdf));
        }
        c.setup(tmp);
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log " + c.args(tmp));
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        if (!c.pdf.empty()) {
            ASSERT_TRUE(WaitUntil([&] { return GetPropW(frame, L"TessaryPagePainted") != nullptr; }));
        }
        if (c.feed) {
            c.feed(frame);
        }
        // A click on a loaded page that went by unanswered (on a busy machine
        // the tab may still be settling) is made again, as a user would.
        auto* feedFunc = c.feed.target<void (*)(HWND)>();
        bool clicks = feedFunc && *feedFunc == ClickCanvasMiddle;
        DWORD lastClick = GetTickCount();
        EXPECT_TRUE(WaitUntil([&] {
            if (clicks && GetTickCount() - lastClick > kClickAgainMs) {
                c.feed(frame);
                lastClick = GetTickCount();
            }
            return ShowsRefusal(frame) || !run.IsRunning();
        })) << "no refusal shown";
        ASSERT_TRUE(run.IsRunning()) << "the viewer died: " << ReadLogFile(tmp.dir).substr(0, 2000);
        EXPECT_EQ(ReadLogFile(tmp.dir).find("launched"), std::string::npos) << "something was launched";
        // the name never reached the file system: no open of it was tried
        // (an early open of the first document on its own thread, say)
        for (const std::string& line : LinesNaming(ReadLogFile(tmp.dir), longAscii.substr(0, 200))) {
            EXPECT_EQ(line.find("EarlyOpen"), std::string::npos) << line.substr(0, 200);
            EXPECT_EQ(line.find("cannot open"), std::string::npos) << line.substr(0, 200);
        }
        // it still answers
        DWORD_PTR res = 0;
        EXPECT_NE(0, SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &res));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        run.ExitCode();
    }
}

namespace {

// the addresses the shell was asked to open, as the log names them
std::vector<std::string> LaunchedAddresses(const std::string& log) {
    std::vector<std::string> res;
    const std::string mark = "LaunchFileShell: launched '";
    for (const std::string& line : LinesNaming(log, mark)) {
        std::string rest = line.substr(line.find(mark) + mark.size());
        res.push_back(rest.substr(0, rest.rfind('\'')));
    }
    return res;
}

} // namespace

// A whole document selected and searched on the web, by a built-in search
// and by a selection handler of the settings run from the command palette:
// the address is cut to what the shell takes and handed over, and the
// viewer lives on. Before, about 1,550 characters went to the shell, whose
// open overran a buffer of its own and took the viewer down.
TEST(LongInput, ALongSelectionGoesToTheWebWithinTheShellsBound) {
    TempFolder tmp;
    std::vector<std::string> pages;
    // escaped, about 1,500 characters: what a browser takes, not the shell
    for (int i = 0; i < 16; i++) {
        pages.push_back("page " + std::to_string(i + 1) + " a b c d e f g h i j k l m n o p q r s");
    }
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.pdf", TextPdf(pages)));
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt",
                           "SelectionHandlers [\n\t[\n\t\tURL = https://words.example/?q=${selection}\n"
                           "\t\tName = Zyxwords Lookup\n\t]\n]\n"));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + tmp.dir + L"\\doc.pdf\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return GetPropW(frame, L"TessaryPagePainted") != nullptr; }));
    PostMessageW(frame, WM_COMMAND, CmdSelectAll, 0);

    // the built-in web search
    PostMessageW(frame, WM_COMMAND, CmdSearchSelectionWithGoogle, 0);
    ASSERT_TRUE(WaitUntil([&] { return !run.IsRunning() || LaunchedAddresses(ReadLogFile(tmp.dir)).size() == 1; }));
    ASSERT_TRUE(run.IsRunning()) << "the viewer died: " << ReadLogFile(tmp.dir).substr(0, 2000);

    // the handler, chosen by its name in the palette
    ASSERT_TRUE(RunFromCommandPalette(run.pi.dwProcessId, frame, CmdCommandPalette, L">Zyxwords"));
    ASSERT_TRUE(WaitUntil([&] { return !run.IsRunning() || LaunchedAddresses(ReadLogFile(tmp.dir)).size() == 2; }));
    ASSERT_TRUE(run.IsRunning()) << "the viewer died: " << ReadLogFile(tmp.dir).substr(0, 2000);

    std::vector<std::string> urls = LaunchedAddresses(ReadLogFile(tmp.dir));
    ASSERT_EQ(urls.size(), 2u);
    const char* starts[] = {"https://www.google.com/search?q=page%201%20a%20b", "https://words.example/?q=page%201%20a"};
    for (size_t i = 0; i < urls.size(); i++) {
        EXPECT_EQ(urls[i].rfind(starts[i], 0), 0u) << urls[i];
        EXPECT_LE(urls[i].size(), kMaxShellNameCch);
        // the selection is cut to the room there is, not far below it
        EXPECT_GT(urls[i].size(), kMaxShellNameCch - 12) << urls[i];
    }
    DWORD_PTR res = 0;
    EXPECT_NE(0, SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &res));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    run.ExitCode();
}
