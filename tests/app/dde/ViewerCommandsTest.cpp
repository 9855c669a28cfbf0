// Commands of other programs and of the command line, carried out by the
// real Tessary.exe: WM_COPYDATA and DDE command strings sent to its frame,
// and the start-up options that go to a page or search, read back from the
// frame's page box and find box.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "../../base/TempFolder.h"
#include "../startup/TessaryRun.h"
#include "base/DdeClient.h"
#include "base/StrConv.h"
#include "app/dde/DdeServer.h"
#include "ui/commands/Commands.h"
#include "ui/dialogs/Dialogs.h"

namespace {

// page 3 alone holds the word searched for
const std::vector<std::string> kPages = {"alpha words", "beta words", "gamma needle"};

// an outline whose only item leads to page 3
const char* kOutlineCatalog = "/Outlines 4 0 R";
const char* kOutlineObjects = "4 0 obj <</Type/Outlines/First 5 0 R/Last 5 0 R/Count 1>> endobj\n"
                              "5 0 obj <</Title(Third Chapter)/Parent 4 0 R/Dest[14 0 R/Fit]>> endobj\n";
// pages labelled i, ii, iii
const char* kLabelCatalog = "/PageLabels<</Nums[0<</S/r>>]>>";

testing::AssertionResult PageBoxShows(HWND frame, const std::wstring& page) {
    std::wstring shown;
    if (WaitUntil([&] { return (shown = WindowText(FindToolbarEdit(frame, true))) == page; })) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the page box shows '" << ToUtf8Temp(shown.c_str()) << "'";
}

// a viewer of its own data folder showing doc, waiting for input
struct ViewerWithDoc {
    TempFolder tmp;
    std::wstring doc;
    TessaryRun* run = nullptr;
    HWND frame = nullptr;

    ViewerWithDoc(const std::string& pdf, const std::wstring& options = {}) {
        doc = tmp.dir + L"\\doc.pdf";
        WriteBytes(doc, pdf);
        run = new TessaryRun(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" " + options + L" \"" + doc + L"\"");
        frame = run->WaitForFrame();
    }
    ~ViewerWithDoc() {
        if (frame) {
            PostMessageW(frame, WM_CLOSE, 0, 0);
            run->ExitCode();
        }
        delete run;
    }
};

} // namespace

TEST(ViewerCommands, NamedCommandsRunInTheFrameButNeverDestructiveOnes) {
    ViewerWithDoc v(TextPdf(kPages));
    ASSERT_NE(v.frame, nullptr);
    ASSERT_TRUE(PageBoxShows(v.frame, L"1"));

    EXPECT_NE(0, SendCopyData(v.frame, L"[CmdGoToLastPage]"));
    EXPECT_TRUE(PageBoxShows(v.frame, L"3"));
    // names are matched without case and blanks
    EXPECT_NE(0, SendCopyData(v.frame, L"[cmd go to first page]"));
    EXPECT_TRUE(PageBoxShows(v.frame, L"1"));

    for (const wchar_t* refused : {L"[CmdExit]", L"[Cmd Exit]", L"[CmdClearHistory]", L"[CmdNoSuchCommand]"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(0, SendCopyData(v.frame, refused));
    }
    // still running and still taking commands
    EXPECT_NE(0, SendCopyData(v.frame, L"[CmdGoToNextPage]"));
    EXPECT_TRUE(PageBoxShows(v.frame, L"2"));
    EXPECT_TRUE(v.run->IsRunning());
}

TEST(ViewerCommands, SearchFromADdeClientShowsTheFirstMatch) {
    ViewerWithDoc v(TextPdf(kPages));
    ASSERT_NE(v.frame, nullptr);
    ASSERT_TRUE(PageBoxShows(v.frame, L"1"));
    std::wstring cmd = L"[Search(\"" + v.doc + L"\",\"needle\")]";
    ASSERT_TRUE(DDEExecute(kDdeServerName, kDdeTopicName, cmd.c_str()));
    EXPECT_TRUE(PageBoxShows(v.frame, L"3"));
    EXPECT_EQ(WindowText(FindToolbarEdit(v.frame, false)), L"needle");
}

TEST(ViewerCommands, NamedDestinationFallsBackToOutlineTitlesAndPageLabels) {
    const struct {
        const char* what;
        std::string pdf;
        const wchar_t* name;
        const wchar_t* pageBox;
    } cases[] = {
        {"outline title", TextPdf(kPages, kOutlineCatalog, kOutlineObjects), L"Third Chapter", L"3"},
        {"page label", TextPdf(kPages, kLabelCatalog), L"ii", L"ii"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // from the command line
            ViewerWithDoc v(c.pdf, L"-named-dest \"" + std::wstring(c.name) + L"\"");
            ASSERT_NE(v.frame, nullptr);
            EXPECT_TRUE(PageBoxShows(v.frame, c.pageBox));
        }
        // from another program
        ViewerWithDoc v(c.pdf);
        ASSERT_NE(v.frame, nullptr);
        std::wstring cmd = L"[GotoNamedDest(\"" + v.doc + L"\", \"" + c.name + L"\")]";
        EXPECT_NE(0, SendCopyData(v.frame, cmd));
        EXPECT_TRUE(PageBoxShows(v.frame, c.pageBox));
    }
}

TEST(ProgramStart, SearchAndForwardSearchOptionsShowTheirPage) {
    {
        ViewerWithDoc v(TextPdf(kPages), L"-search needle");
        ASSERT_NE(v.frame, nullptr);
        EXPECT_TRUE(PageBoxShows(v.frame, L"3"));
        EXPECT_EQ(WindowText(FindToolbarEdit(v.frame, false)), L"needle");
    }
    // a pdfsync file beside the document puts line 4 of doc.tex on page 3
    TempFolder src;
    WriteBytes(src.dir + L"\\doc.pdfsync", "doc\nversion 1\nl 1 4\ns 3\np 1 6553600 6553600\n");
    WriteBytes(src.dir + L"\\doc.tex", "\\relax\n");
    WriteBytes(src.dir + L"\\doc.pdf", TextPdf(kPages));
    std::wstring tex = src.dir + L"\\doc.tex";
    {
        TessaryRun run(TessaryExePath(), L"-appdata \"" + src.dir + L"\" -forward-search \"" + tex + L"\" 4 \"" +
                                             src.dir + L"\\doc.pdf\"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(PageBoxShows(frame, L"3"));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
    // a source the synchronisation file does not know is named as such
    std::wstring other = src.dir + L"\\other.tex";
    WriteBytes(other, "\\relax\n");
    TessaryRun run(TessaryExePath(), L"-appdata \"" + src.dir + L"\" -log -forward-search \"" + other +
                                         L"\" 4 \"" + src.dir + L"\\doc.pdf\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    std::string want = "Unknown source file (" + std::string(ToUtf8Temp(other.c_str())) + ")";
    EXPECT_TRUE(WaitUntil([&] { return ReadLogFile(src.dir).find(want) != std::string::npos; })) << want;
    // ended by the test: a run with -log opens its log when it exits
}

// A forward search another program sends for an open PDF whose
// synchronisation data does not know the source shows that PDF's tab and
// says so over it, as one from the command line does.
TEST(ViewerCommands, AForwardSearchForASourceThePdfDoesNotKnowSaysSo) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\doc.pdf";
    std::wstring other = tmp.dir + L"\\other.pdf";
    std::wstring unknown = tmp.dir + L"\\unknown.tex";
    WriteBytes(doc, TextPdf(kPages));
    WriteBytes(tmp.dir + L"\\doc.pdfsync", "doc\nversion 1\nl 1 4\ns 3\np 1 6553600 6553600\n");
    WriteBytes(tmp.dir + L"\\doc.tex", "\\relax\n");
    WriteBytes(unknown, "\\relax\n");
    WriteBytes(other, TextPdf({"other"}));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" \"" + doc + L"\" \"" + other + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return WindowTitle(frame) == L"other.pdf - Tessary"; }));

    std::wstring cmd = L"[ForwardSearch(\"" + doc + L"\",\"" + unknown + L"\",1,0)]";
    EXPECT_TRUE(DDEExecute(kDdeServerName, kDdeTopicName, cmd.c_str()));
    EXPECT_TRUE(WaitUntil([&] { return WindowTitle(frame) == L"doc.pdf - Tessary"; }));
    HWND canvas = FindChildOfClass(frame, L"TESSARY_CANVAS");
    std::wstring want = L"Unknown source file (" + unknown + L")";
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<std::wstring> texts = ChildWindowTexts(canvas);
        return std::find(texts.begin(), texts.end(), want) != texts.end();
    })) << ToUtf8Temp(want.c_str());
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

namespace {

enum class Shade { Any, Light, Dark };

// the brightness at the middle of the frame's canvas, once painted as asked
bool CanvasMiddleIs(HWND frame, Shade shade) {
    if (shade == Shade::Any) {
        return true;
    }
    HWND canvas = FindWindowExW(frame, nullptr, L"TESSARY_CANVAS", nullptr);
    return WaitUntil([&] {
        RECT rc{};
        GetWindowRect(canvas, &rc);
        HDC screen = GetDC(nullptr);
        COLORREF px = GetPixel(screen, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        ReleaseDC(nullptr, screen);
        int brightness = (GetRValue(px) + GetGValue(px) + GetBValue(px)) / 3;
        return shade == Shade::Light ? brightness > 200 : brightness < 60;
    });
}

} // namespace

// The frame of a start with view options: its page, whether it covers the
// screen (full screen and presentation) and the page's colours.
TEST(ProgramStart, ViewOptionsShapeTheFirstFrame) {
    struct Case {
        const wchar_t* options;
        const wchar_t* pageBox; // null: not looked at (no toolbar)
        bool coversScreen;
        Shade page; // at the middle of the canvas
    } cases[] = {
        {L"-page 2", L"2", false, Shade::Light},
        {L"-invert-colors", L"1", false, Shade::Dark},
        {L"-set-color-range #ffffff #000000", L"1", false, Shade::Dark},
        {L"-fullscreen -page 4", L"4", true, Shade::Any},
        {L"-presentation", nullptr, true, Shade::Any},
    };
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8Temp(c.options));
        ViewerWithDoc v(TextPdf({"one", "two", "three", "four", "five", "six"}), c.options);
        ASSERT_NE(v.frame, nullptr);
        if (c.pageBox) {
            EXPECT_TRUE(PageBoxShows(v.frame, c.pageBox));
        }
        RECT rc{};
        auto covers = [&] {
            GetWindowRect(v.frame, &rc);
            return EqualRect(&rc, &screen) != 0;
        };
        // a frame that is to cover the screen may still be on its way there
        EXPECT_EQ(c.coversScreen ? WaitUntil(covers) : covers(), c.coversScreen)
            << rc.left << "," << rc.top << " " << rc.right << "x" << rc.bottom;
        EXPECT_TRUE(CanvasMiddleIs(v.frame, c.page));
    }
}

// -esc-to-exit: Esc ends the program
TEST(ProgramStart, EscToExitEndsTheProgramOnEsc) {
    ViewerWithDoc v(TextPdf(kPages), L"-esc-to-exit");
    ASSERT_NE(v.frame, nullptr);
    // the key goes where the viewer has its keyboard focus, as a typed key does
    GUITHREADINFO gui{sizeof(gui)};
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(v.frame, nullptr), &gui));
    HWND focus = gui.hwndFocus ? gui.hwndFocus : v.frame;
    PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(focus, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    EXPECT_EQ(v.run->ExitCode(kConditionTimeoutMs), 0u) << "the program still runs";
    v.frame = nullptr;
}

// -new-window hands the file to the running instance, which opens it in a
// frame of its own beside the first
TEST(ProgramStart, NewWindowOpensASecondFrameInTheRunningInstance) {
    ViewerWithDoc v(TextPdf(kPages));
    ASSERT_NE(v.frame, nullptr);
    std::wstring second = v.tmp.dir + L"\\second.pdf";
    WriteBytes(second, TextPdf({"other"}));
    TessaryRun forwarder(TessaryExePath(), L"-appdata \"" + v.tmp.dir + L"\" -new-window \"" + second + L"\"");
    EXPECT_EQ(forwarder.ExitCode(), 1u) << "the second start hands over and ends";
    auto framesOfFirst = [&] { return FindWindowsOfProcess(v.run->pi.dwProcessId, L"TESSARY_FRAME"); };
    std::vector<HWND> frames;
    EXPECT_TRUE(WaitUntil([&] { return (frames = framesOfFirst()).size() == 2; })) << frames.size() << " frames";
    for (HWND frame : frames) {
        if (frame != v.frame) {
            EXPECT_EQ(WindowTitle(frame), L"second.pdf - Tessary");
            PostMessageW(frame, WM_CLOSE, 0, 0);
        }
    }
    EXPECT_EQ(WindowTitle(v.frame), L"doc.pdf - Tessary") << "the first frame keeps its document";
}

// -new-window for the document the running instance shows: the options go
// to the frame this start opened, never to the first one
TEST(ProgramStart, NewWindowOptionsActOnTheNewFrameOfAnOpenDocument) {
    ViewerWithDoc v(TextPdf(kPages));
    ASSERT_NE(v.frame, nullptr);
    ASSERT_TRUE(PageBoxShows(v.frame, L"1"));
    TessaryRun forwarder(TessaryExePath(),
                         L"-appdata \"" + v.tmp.dir + L"\" -new-window -page 3 \"" + v.doc + L"\"");
    EXPECT_EQ(forwarder.ExitCode(), 1u) << "the second start hands over and ends";
    auto framesOfFirst = [&] { return FindWindowsOfProcess(v.run->pi.dwProcessId, L"TESSARY_FRAME"); };
    std::vector<HWND> frames;
    ASSERT_TRUE(WaitUntil([&] { return (frames = framesOfFirst()).size() == 2; })) << frames.size() << " frames";
    HWND second = frames[0] == v.frame ? frames[1] : frames[0];
    EXPECT_TRUE(PageBoxShows(second, L"3"));
    EXPECT_TRUE(PageBoxShows(v.frame, L"1")) << "the first frame keeps its page";
    PostMessageW(second, WM_CLOSE, 0, 0);
}

// Another program names the file as a user on the command line does: no
// link is followed, so a file on another machine is tried without a question.
TEST(ViewerCommands, OpenOfAFileOnAnotherMachineAsksNothing) {
    ViewerWithDoc v(TextPdf(kPages));
    ASSERT_NE(v.frame, nullptr);
    std::wstring remote = L"\\\\tessary-no-such-host\\share\\remote.pdf";
    std::atomic<bool> answered{false};
    std::thread sender([&] {
        SendCopyData(v.frame, L"[Open(\"" + remote + L"\")]");
        answered = true;
    });
    HWND box = nullptr;
    WaitUntil([&] { return answered || (box = FindWindowOfProcess(v.run->pi.dwProcessId, L"#32770")); });
    EXPECT_EQ(box, nullptr) << "a question came up";
    if (box) {
        PostMessageW(box, WM_COMMAND, IDNO, 0);
    }
    sender.join();
    EXPECT_TRUE(v.run->IsRunning());
}

// The commands another program sends, each as WM_COPYDATA and as a DDE
// execute transaction: opening and going to a page in one string, a view,
// a forward search, and a new window after a malformed command.
TEST(ViewerCommands, CommandsOfAnotherProgramActOnTheFrame) {
    for (bool byDde : {false, true}) {
        SCOPED_TRACE(byDde ? "DDE" : "WM_COPYDATA");
        ViewerWithDoc v(TextPdf(kPages));
        ASSERT_NE(v.frame, nullptr);
        auto send = [&](const std::wstring& cmd) {
            if (byDde) {
                return DDEExecute(kDdeServerName, kDdeTopicName, cmd.c_str());
            }
            return SendCopyData(v.frame, cmd) != 0;
        };
        std::wstring other = v.tmp.dir + L"\\other.pdf";
        WriteBytes(other, TextPdf({"x", "y", "z", "w"}));
        EXPECT_TRUE(send(L"[Open(\"" + other + L"\")][GotoPage(\"" + other + L"\", 4)]"));
        EXPECT_TRUE(WaitUntil([&] { return WindowTitle(v.frame) == L"other.pdf - Tessary"; }));
        EXPECT_TRUE(PageBoxShows(v.frame, L"4"));

        WriteBytes(v.tmp.dir + L"\\other.pdfsync", "other\nversion 1\nl 1 4\ns 1\ns 2\np 1 6553600 6553600\n");
        std::wstring tex = v.tmp.dir + L"\\other.tex";
        WriteBytes(tex, "\\relax\n");
        EXPECT_TRUE(send(L"[ForwardSearch(\"" + other + L"\", \"" + tex + L"\", 4, 0)]"));
        EXPECT_TRUE(PageBoxShows(v.frame, L"2"));

        EXPECT_TRUE(send(L"[SetView(\"" + other + L"\", \"facing\", 150)]"));
        EXPECT_TRUE(send(L"[Open(no quotes)][NewWindow]"));
        auto frames = [&] { return FindWindowsOfProcess(v.run->pi.dwProcessId, L"TESSARY_FRAME"); };
        EXPECT_TRUE(WaitUntil([&] { return frames().size() == 2; })) << frames().size() << " frames";
        for (HWND frame : frames()) {
            if (frame != v.frame) {
                PostMessageW(frame, WM_CLOSE, 0, 0);
            }
        }
        // the view is what the document's history entry keeps
        PostMessageW(v.frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(v.run->ExitCode(), 0u);
        v.frame = nullptr;
        std::string settings = ReadFileText(v.tmp.dir + L"\\Tessary-settings.txt");
        size_t entry = settings.find("FilePath = " + std::string(ToUtf8Temp(other.c_str())));
        ASSERT_NE(entry, std::string::npos);
        size_t mode = settings.find("DisplayMode = ", entry);
        size_t zoom = settings.find("Zoom = ", entry);
        EXPECT_EQ(settings.substr(mode, settings.find_first_of("\r\n", mode) - mode), "DisplayMode = facing");
        EXPECT_EQ(settings.substr(zoom, settings.find_first_of("\r\n", zoom) - zoom), "Zoom = 150");
    }
}

namespace {

// n blank pages behind the password "user" (RC4, 40 bits). The O and U
// entries were worked out once for these passwords, this /P and this file
// identifier; the pages hold no string or stream that would need encrypting.
std::string PasswordPdf(int n) {
    std::string kids, pages;
    for (int i = 0; i < n; i++) {
        std::string obj = std::to_string(10 + i);
        kids += obj + " 0 R ";
        pages += obj + " 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>> endobj\n";
    }
    return "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n2 0 obj <</Type/Pages/Kids[" + kids +
           "]/Count " + std::to_string(n) + ">> endobj\n" +
           "3 0 obj <</Filter/Standard/V 1/R 2/Length 40/P -4"
           "/O<94E8094419662A774442FB072E3D9F19E9D130EC09A4D0061E78FE920F7AB62F>"
           "/U<56A39DE58F86FA456642DB1674C3060F327A4E038275843997DCCFD58EA7900E>>> endobj\n" +
           pages +
           "trailer <</Root 1 0 R/Encrypt 3 0 R"
           "/ID[<000102030405060708090A0B0C0D0E0F><000102030405060708090A0B0C0D0E0F>]>>\n%%EOF\n";
}

// the password question of the process, once it is up
HWND WaitForPasswordPrompt(DWORD pid) {
    HWND prompt = nullptr;
    WaitUntil([&] {
        for (HWND dlg : FindWindowsOfProcess(pid, L"#32770")) {
            if (IsWindowVisible(dlg) && WindowTitle(dlg) == L"Enter password") {
                prompt = dlg;
            }
        }
        return prompt != nullptr;
    });
    return prompt;
}

} // namespace

// Commands another program sends for the command line's document while it
// still loads are accepted, wait for the document and then act on it. The
// load is held as long as the test wants: it waits for the answer to the
// document's password question.
TEST(ViewerCommands, CommandsForADocumentStillLoadingActOnceItIsIn) {
    const struct {
        const char* what;
        std::wstring cmd; // %DOC% stands for the document's path
        const wchar_t* pageBox;
    } cases[] = {
        {"go to page", L"[GotoPage(\"%DOC%\", 5)]", L"5"},
        {"forward search", L"[ForwardSearch(\"%DOC%\", \"%TEX%\", 4, 0)]", L"2"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tmp;
        std::wstring doc = tmp.dir + L"\\doc.pdf";
        std::wstring tex = tmp.dir + L"\\doc.tex";
        WriteBytes(doc, PasswordPdf(6));
        WriteBytes(tmp.dir + L"\\doc.pdfsync", "doc\nversion 1\nl 1 4\ns 1\ns 2\np 1 6553600 6553600\n");
        WriteBytes(tex, "\\relax\n");
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" \"" + doc + L"\"");
        HWND prompt = WaitForPasswordPrompt(run.pi.dwProcessId);
        ASSERT_NE(prompt, nullptr) << "no password question";
        HWND frame = FindWindowOfProcess(run.pi.dwProcessId, L"TESSARY_FRAME");
        ASSERT_NE(frame, nullptr);
        std::wstring cmd = c.cmd;
        cmd.replace(cmd.find(L"%DOC%"), 5, doc);
        if (cmd.find(L"%TEX%") != std::wstring::npos) {
            cmd.replace(cmd.find(L"%TEX%"), 5, tex);
        }
        EXPECT_NE(0, SendCopyData(frame, cmd));
        EXPECT_TRUE(IsWindow(prompt)) << "the load must still wait for its password";

        SetDlgItemTextW(prompt, kIdPasswordEdit, L"user");
        PostMessageW(prompt, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(PageBoxShows(frame, c.pageBox));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}

// A forward search from the editor brings a minimised viewer back to show
// the line it found.
TEST(ViewerCommands, AForwardSearchRestoresAMinimisedViewer) {
    ViewerWithDoc v(TextPdf(kPages));
    ASSERT_NE(v.frame, nullptr);
    WriteBytes(v.tmp.dir + L"\\doc.pdfsync", "doc\nversion 1\nl 1 4\ns 1\ns 2\ns 3\np 1 6553600 6553600\n");
    std::wstring tex = v.tmp.dir + L"\\doc.tex";
    WriteBytes(tex, "\\relax\n");
    PostMessageW(v.frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(v.frame) != FALSE; }));
    EXPECT_TRUE(SendCopyData(v.frame, L"[ForwardSearch(\"" + v.doc + L"\", \"" + tex + L"\", 4, 0)]"));
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(v.frame); })) << "the viewer stays minimised";
    EXPECT_TRUE(PageBoxShows(v.frame, L"3"));
}

// An Open that asks for a new window reuses a window that shows only the
// home page: one whose documents were closed (its Home tab alone), the one
// a start without a file shows and the one a [NewWindow] made (no tab).
TEST(ViewerCommands, AnOpenInANewWindowReusesAWindowOfTheHomePage) {
    enum class Empty { HomeTabAlone, StartWithoutAFile, NewWindow };
    struct Case {
        const char* name;
        Empty empty;
    } cases[] = {
        {"Home tab alone", Empty::HomeTabAlone},
        {"a start without a file", Empty::StartWithoutAFile},
        {"the window of [NewWindow]", Empty::NewWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        std::wstring first = tmp.dir + L"\\first.pdf";
        std::wstring second = tmp.dir + L"\\second.pdf";
        WriteBytes(first, TextPdf(kPages));
        WriteBytes(second, TextPdf({"other"}));
        std::wstring args = L"-appdata \"" + tmp.dir + L"\"";
        bool withDoc = c.empty != Empty::StartWithoutAFile;
        TessaryRun run(TessaryExePath(), withDoc ? args + L" \"" + first + L"\"" : args);
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        auto frames = [&] { return FindWindowsOfProcess(run.pi.dwProcessId, L"TESSARY_FRAME"); };
        if (withDoc) {
            ASSERT_TRUE(WaitUntil([&] { return WindowTitle(frame) == L"first.pdf - Tessary"; }));
        }
        HWND empty = frame;
        if (c.empty == Empty::HomeTabAlone) {
            PostMessageW(frame, WM_COMMAND, CmdClose, 0);
            ASSERT_TRUE(WaitUntil([&] { return WindowTitle(frame) == L"Tessary"; }));
        } else if (c.empty == Empty::NewWindow) {
            EXPECT_NE(0, SendCopyData(frame, L"[NewWindow]"));
            ASSERT_TRUE(WaitUntil([&] { return frames().size() == 2; }));
            for (HWND f : frames()) {
                empty = f != frame ? f : empty;
            }
        }
        size_t framesBefore = frames().size();
        EXPECT_NE(0, SendCopyData(frame, L"[Open(\"" + second + L"\", 1, 1, 0)]"));
        HWND shown = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            for (HWND f : frames()) {
                shown = WindowTitle(f) == L"second.pdf - Tessary" ? f : shown;
            }
            return shown != nullptr;
        }));
        EXPECT_EQ(empty, shown) << "the document went into another window than the one of the home page";
        EXPECT_EQ(framesBefore, frames().size());
        for (HWND f : frames()) {
            PostMessageW(f, WM_CLOSE, 0, 0);
        }
        run.ExitCode();
    }
}


// An editor that names only its source file and asks for a new window gets
// the document of that source again in a frame of its own, at the line.
TEST(ViewerCommands, AForwardSearchWithoutADocumentOpensANewWindowWhenAsked) {
    ViewerWithDoc v(TextPdf(kPages));
    ASSERT_NE(v.frame, nullptr);
    ASSERT_TRUE(PageBoxShows(v.frame, L"1"));
    WriteBytes(v.tmp.dir + L"\\doc.pdfsync", "doc\nversion 1\nl 1 4\ns 1\ns 2\ns 3\np 1 6553600 6553600\n");
    std::wstring tex = v.tmp.dir + L"\\doc.tex";
    WriteBytes(tex, "\\relax\n");
    EXPECT_TRUE(SendCopyData(v.frame, L"[ForwardSearch(\"" + tex + L"\", 4, 0, 1, 0)]"));
    auto frames = [&] { return FindWindowsOfProcess(v.run->pi.dwProcessId, L"TESSARY_FRAME"); };
    std::vector<HWND> shown;
    ASSERT_TRUE(WaitUntil([&] { return (shown = frames()).size() == 2; })) << shown.size() << " frames";
    HWND second = shown[0] == v.frame ? shown[1] : shown[0];
    EXPECT_EQ(WindowTitle(second), L"doc.pdf - Tessary");
    EXPECT_TRUE(PageBoxShows(second, L"3"));
    EXPECT_TRUE(PageBoxShows(v.frame, L"1")) << "the first frame keeps its page";
    PostMessageW(second, WM_CLOSE, 0, 0);
}

// An Open with forceRefresh reads the document again from its file, also
// when the viewer does not reload changed documents by itself.
TEST(ViewerCommands, OpenWithForceRefreshReadsTheChangedFile) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\doc.pdf";
    WriteBytes(doc, TextPdf({"one", "two"}));
    WriteBytes(tmp.dir + L"\\Tessary-settings.txt", "ReloadModifiedDocuments = false\n");
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" \"" + doc + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PageBoxShows(frame, L"1"));
    WriteBytes(doc, TextPdf({"one", "two", "three", "four", "five"}));
    std::wstring gotoFive = L"[GotoPage(\"" + doc + L"\", 5)]";
    EXPECT_EQ(0, SendCopyData(frame, gotoFive)) << "the shown document has two pages";
    EXPECT_NE(0, SendCopyData(frame, L"[Open(\"" + doc + L"\", 0, 1, 1)]"));
    EXPECT_TRUE(WaitUntil([&] { return SendCopyData(frame, gotoFive) != 0; })) << "not read again";
    EXPECT_TRUE(PageBoxShows(frame, L"5"));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// Another program brings a viewer forward while a window the frame owns is
// open: a dialog over the frame (which it disables) or the annotation editor
// beside an enabled frame keeps the keyboard, not the frame.
TEST(ViewerCommands, BroughtForwardAWindowTheFrameOwnsKeepsTheKeyboard) {
    struct Case {
        const char* name;
        int cmd;
        bool frameEnabled;
    };
    const Case cases[] = {{"zoom dialog", CmdZoomCustom, false}, {"annotation editor", CmdEditAnnotations, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerWithDoc v(TextPdf(kPages));
        ASSERT_NE(v.frame, nullptr);
        ASSERT_TRUE(PageBoxShows(v.frame, L"1"));
        PostMessageW(v.frame, WM_COMMAND, c.cmd, 0);
        HWND owned = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
                if (GetWindow(h, GW_OWNER) == v.frame && IsWindowVisible(h)) {
                    owned = h;
                }
            }
            return owned != nullptr;
        }));
        EXPECT_EQ(c.frameEnabled, IsWindowEnabled(v.frame) != 0);
        DWORD uiThread = GetWindowThreadProcessId(v.frame, nullptr);
        auto focused = [&] {
            GUITHREADINFO info = {sizeof(info)};
            return GetGUIThreadInfo(uiThread, &info) ? info.hwndFocus : nullptr;
        };
        if (c.frameEnabled) {
            // a click on the page gives the frame the keyboard first
            HWND canvas = FindWindowExW(v.frame, nullptr, L"TESSARY_CANVAS", nullptr);
            ASSERT_NE(canvas, nullptr);
            SendMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            SendMessageW(canvas, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
            ASSERT_TRUE(WaitUntil([&] { return focused() == v.frame; }));
        }
        EXPECT_NE(0, SendCopyData(v.frame, L"[Open(\"" + v.doc + L"\", 0, 1, 0)]"));
        HWND focus = focused();
        EXPECT_TRUE(focus == owned || IsChild(owned, focus))
            << "the focus went to " << (void*)focus << ", the owned window is " << (void*)owned;
        PostMessageW(owned, c.frameEnabled ? WM_CLOSE : WM_COMMAND, c.frameEnabled ? 0 : IDCANCEL, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(owned); }));
    }
}
