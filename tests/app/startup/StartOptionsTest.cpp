// Start-up options of the real Tessary.exe whose effect outlives the run or
// reaches another program: the view a document was shown in (read back from
// the settings file the run wrote), restrictions, handing files over to a
// running instance, embedding in a host window, the print dialog, the
// housekeeping modes of an update, and the benchmark's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../../base/ChildProcess.h"
#include "../../base/HelperPrograms.h"
#include "../../base/TempFolder.h"
#include "../../ScreenCapture.h"
#include "../../TestFixtures.h"
#include "TessaryRun.h"
#include "base/StrConv.h"
#include "ui/menus/CommandIds.h"

#include <commctrl.h>

namespace {


const std::vector<std::string> kSixPages = {"one", "two", "three", "four", "five", "six"};

// a PDF in a folder of its own, shown by a run of its own data folder
struct DocRun {
    TempFolder tmp;
    std::wstring doc;
    std::unique_ptr<TessaryRun> run;
    HWND frame = nullptr;

    // the document is a PDF of six pages, or a copy of a test fixture
    explicit DocRun(const std::wstring& options, const char* fixture = nullptr) {
        if (fixture) {
            std::string from = FixturePath(fixture);
            doc = tmp.dir + L"\\" + ToWStrTemp(from.substr(from.find_last_of("/\\") + 1).c_str());
            CopyFileW(ToWStrTemp(from.c_str()), doc.c_str(), FALSE);
        } else {
            doc = tmp.dir + L"\\doc.pdf";
            WriteBytes(doc, TextPdf(kSixPages));
        }
        run.reset(new TessaryRun(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" " + options + L" \"" + doc + L"\""));
    }
    std::string Settings() const {
        return ReadFileText(tmp.dir + L"\\Tessary-settings.txt");
    }
    // closes the frame and gives the exit code
    DWORD Close() {
        PostMessageW(frame, WM_CLOSE, 0, 0);
        frame = nullptr;
        return run->ExitCode();
    }
};

} // namespace

// -view, -zoom, -scroll and -manga-mode set the view the document is shown
// in; closing keeps that view in the document's history entry
TEST(StartOptions, ViewOptionsAreTheDocumentsView) {
    struct Case {
        const wchar_t* options;
        const char* key;
        const char* saved;
        const char* fixture = nullptr; // else a PDF
    } cases[] = {
        {L"-view facing", "DisplayMode", "facing"},
        {L"-view \"continuous book view\"", "DisplayMode", "continuous book view"},
        {L"-zoom 150%", "Zoom", "150"},
        {L"-zoom fitwidth", "Zoom", "fit width"},
        {L"-zoom 0.5", "Zoom", "100"},
        {L"-zoom 200 -scroll 30,400", "ScrollPos", "30 400"},
        // the position is the two numbers; what follows them does not void it
        {L"-zoom 200 -scroll 30,400px", "ScrollPos", "30 400"},
        // a comic book's page order: right to left in manga mode
        {L"-manga-mode 1", "DisplayR2L", "true", "comic/comic.cbz"},
        {L"-manga-mode TRUE", "DisplayR2L", "true", "comic/comic.cbz"},
        {L"-manga-mode yes", "DisplayR2L", "false", "comic/comic.cbz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8Temp(c.options));
        DocRun r(c.options, c.fixture);
        r.frame = r.run->WaitForFrame();
        ASSERT_NE(r.frame, nullptr);
        // the document loads while the window already answers: the view is
        // the document's once it shows
        ASSERT_TRUE(WaitUntil([&] { return !WindowText(FindToolbarEdit(r.frame, true)).empty(); }));
        EXPECT_EQ(r.Close(), 0u);
        EXPECT_EQ(RoundedNumbers(SavedStateOf(r.Settings(), r.doc, c.key)), c.saved) << r.Settings();
    }
}

// -restrict denies every permission: no full screen, and the settings file
// is neither written nor read
TEST(StartOptions, RestrictDeniesFullScreenAndTheSettingsFile) {
    DocRun r(L"-restrict -fullscreen");
    r.frame = r.run->WaitForFrame();
    ASSERT_NE(r.frame, nullptr);
    RECT rc{};
    GetWindowRect(r.frame, &rc);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_FALSE(EqualRect(&rc, &screen)) << "the frame covers the screen";
    EXPECT_EQ(r.Close(), 0u);
    EXPECT_FALSE(FileExists(r.tmp.dir + L"\\Tessary-settings.txt"));
}

// -dde and -reuse-instance hand their command or file to the viewer already
// running, even one of another data folder, which a plain second start would
// not look for
TEST(StartOptions, DdeAndReuseInstanceReachAnyRunningViewer) {
    DocRun first(L"");
    first.frame = first.run->WaitForFrame();
    ASSERT_NE(first.frame, nullptr);
    TempFolder other;
    std::wstring second = other.dir + L"\\second.pdf";
    WriteBytes(second, TextPdf({"second"}));
    // -dde sends its command text to the running viewer
    TessaryRun dde(TessaryExePath(), L"-appdata \"" + other.dir + L"\" -dde \"[GotoPage(\\\"" + first.doc + L"\\\", 5)]\"");
    EXPECT_EQ(dde.ExitCode(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return WindowText(FindToolbarEdit(first.frame, true)) == L"5"; }));
    TessaryRun forwarder(TessaryExePath(), L"-appdata \"" + other.dir + L"\" -reuse-instance \"" + second + L"\"");
    EXPECT_EQ(forwarder.ExitCode(), 1u) << "the second start hands over and ends";
    EXPECT_TRUE(WaitUntil([&] { return WindowTitle(first.frame) == L"second.pdf - Tessary"; }))
        << ToUtf8Temp(WindowTitle(first.frame).c_str());
    EXPECT_EQ(first.Close(), 0u);
}

namespace {

// what a host window was handed with WM_COPYDATA
struct HostCopyData {
    ULONG_PTR id;
    std::string data;
    HWND sender;
};
std::vector<HostCopyData> gHostCopyData;

// answers every WM_COPYDATA as taken
LRESULT CALLBACK HostWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        auto* cds = (COPYDATASTRUCT*)lp;
        gHostCopyData.push_back({cds->dwData, std::string((const char*)cds->lpData, cds->cbData), (HWND)wp});
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// a top-level window of this process for the viewer to embed itself in
struct HostWindow {
    HWND hwnd = nullptr;
    HostWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = HostWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TessaryTestPluginHost";
        RegisterClassW(&wc);
        hwnd = CreateWindowW(wc.lpszClassName, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20,
                             640, 520, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~HostWindow() {
        DestroyWindow(hwnd);
    }
    std::wstring HandleArg() const {
        return std::to_wstring((unsigned long long)(uintptr_t)hwnd);
    }
};

// the texts of the children of a window of another process
std::wstring ChildTexts(HWND hwnd) {
    std::wstring text;
    EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM lp) -> BOOL {
            *(std::wstring*)lp += WindowText(child) + L"\n";
            return TRUE;
        },
        (LPARAM)&text);
    return text;
}

} // namespace

// -plugin makes the frame a child of the host window, sized to it; the
// address's fragment chooses the page; no other file is opened from it; a
// handle that is no window is refused
TEST(StartOptions, PluginEmbedsTheFrameInTheHostWindow) {
    HostWindow host;
    ASSERT_NE(host.hwnd, nullptr);
    {
        DocRun r(L"-plugin \"file:///C:/docs/doc.pdf#page=3\" " + host.HandleArg());
        HWND embedded = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (embedded = FindWindowExW(host.hwnd, nullptr, L"TESSARY_FRAME", nullptr)); }));
        RECT client{}, frame{};
        GetClientRect(host.hwnd, &client);
        EXPECT_TRUE(WaitUntil([&] {
            GetClientRect(embedded, &frame);
            return frame.right == client.right && frame.bottom == client.bottom;
        })) << frame.right << "x" << frame.bottom;
        std::wstring page;
        EXPECT_TRUE(WaitUntil([&] { return (page = WindowText(FindToolbarEdit(embedded, true))) == L"3"; }))
            << ToUtf8Temp(page.c_str());
        EXPECT_FALSE(FindWindowOfProcess(r.run->pi.dwProcessId, L"TESSARY_FRAME")) << "a top-level frame too";

        // a page in a host's window opens no other file: the Open button
        // is disabled once the document shows, and the command does nothing
        HWND toolbar = FindChildOfClass(embedded, TOOLBARCLASSNAMEW);
        ASSERT_NE(toolbar, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return !SendMessageW(toolbar, TB_ISBUTTONENABLED, CmdOpenFile, 0); }))
            << "Open is enabled";
        PostMessageW(embedded, WM_COMMAND, CmdOpenFile, 0);
        // (an open dialog would be shown before the next command runs)
        PostMessageW(embedded, WM_COMMAND, CmdGoToNextPage, 0);
        EXPECT_TRUE(WaitUntil([&] { return WindowText(FindToolbarEdit(embedded, true)) == L"4"; }));
        EXPECT_FALSE(FindWindowOfProcess(r.run->pi.dwProcessId, L"#32770")) << "a dialog opened";
    }
    DocRun r(L"-plugin 12345");
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindWindowOfProcess(r.run->pi.dwProcessId, L"#32770")); }));
    std::wstring text;
    EXPECT_TRUE(WaitUntil([&] {
        return (text = ChildTexts(box)).find(L"-plugin argument is not a valid window handle (hwnd)") !=
               std::wstring::npos;
    })) << ToUtf8Temp(text.c_str());
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(r.run->ExitCode(), 1u);
}

// Embedded, the viewer hands the address of a web link the user clicks to
// its host window (WM_COPYDATA 0x4C5255 from the frame, the address with
// its terminating zero), up to 4096 bytes: longer ones are not sent.
TEST(StartOptions, APluginHandsTheWebLinksClickedToItsHost) {
    std::string fits = "https://example.com/" + std::string(4096 - 20, 'f');
    std::string tooLong = "https://example.com/" + std::string(4097 - 20, 't');
    std::string shortUrl = "https://example.com/short";
    // three links, one over each third of the page, top to bottom
    auto link = [](int y0, int y1, const std::string& url) {
        return "<</Type/Annot/Subtype/Link/Border[0 0 0]/Rect[0 " + std::to_string(y0) + " 612 " +
               std::to_string(y1) + "]/A<</S/URI/URI(" + url + ")>>>>";
    };
    std::string content = "BT /F1 24 Tf 72 700 Td (links) Tj ET";
    std::string pdf = "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                      "2 0 obj <</Type/Pages/Kids[10 0 R]/Count 1>> endobj\n"
                      "3 0 obj <</Type/Font/Subtype/Type1/BaseFont/Helvetica>> endobj\n"
                      "10 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 3 0 R>>>>"
                      "/Contents 11 0 R/Annots[" +
                      link(528, 792, tooLong) + link(264, 528, fits) + link(0, 264, shortUrl) +
                      "]>> endobj\n11 0 obj <</Length " + std::to_string(content.size()) + ">>\nstream\n" + content +
                      "\nendstream endobj\ntrailer <</Root 1 0 R>>\n%%EOF\n";
    HostWindow host;
    ASSERT_NE(host.hwnd, nullptr);
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\links.pdf";
    ASSERT_TRUE(WriteBytes(doc, pdf));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -view \"single page\" -zoom \"fit page\" -plugin " +
                                         host.HandleArg() + L" \"" + doc + L"\"");
    HWND embedded = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (embedded = FindWindowExW(host.hwnd, nullptr, L"TESSARY_FRAME", nullptr)); }));
    HWND canvas = FindWindowExW(embedded, nullptr, L"TESSARY_CANVAS", nullptr);
    ASSERT_NE(canvas, nullptr);
    // a click in the middle of a third of the page (which fills the canvas)
    auto click = [&](int third) {
        RECT rc{};
        GetClientRect(canvas, &rc);
        LPARAM lp = MAKELPARAM(rc.right / 2, rc.bottom * (2 * third + 1) / 6);
        PostMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, lp);
        PostMessageW(canvas, WM_LBUTTONUP, 0, lp);
    };
    auto sent = [](const std::string& url) { return url + std::string(1, '\0'); };
    auto count = [&](const std::string& url) {
        return std::count_if(gHostCopyData.begin(), gHostCopyData.end(),
                             [&](const HostCopyData& d) { return d.data == sent(url); });
    };
    // the short link, until the page's links are read
    gHostCopyData.clear();
    ASSERT_TRUE(WaitUntil([&] {
        if (gHostCopyData.empty()) {
            click(2);
        }
        return WaitUntil([&] { return !gHostCopyData.empty(); }, kClickAgainMs);
    }));
    EXPECT_EQ((ULONG_PTR)0x4C5255, gHostCopyData[0].id);
    EXPECT_EQ(sent(shortUrl), gHostCopyData[0].data);
    EXPECT_EQ(embedded, gHostCopyData[0].sender);
    // the address too long for the host is not sent; the clicks after it are
    // (a click above made again may still come first)
    gHostCopyData.clear();
    for (int third : {0, 1, 2}) {
        click(third);
    }
    ASSERT_TRUE(WaitUntil([&] {
        return gHostCopyData.size() >= 2 && gHostCopyData[gHostCopyData.size() - 2].data == sent(fits) &&
               gHostCopyData.back().data == sent(shortUrl);
    })) << gHostCopyData.size() << " addresses";
    EXPECT_EQ(1, count(fits));
    EXPECT_EQ(0, count(tooLong));
    EXPECT_EQ(gHostCopyData.size(), (size_t)(count(fits) + count(shortUrl)));
    PostMessageW(embedded, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// -print-dialog asks where to print; with -exit-on-print the program ends
// once it was answered, without ever showing the viewer
TEST(StartOptions, PrintDialogAsksAndExitOnPrintEndsWithoutTheViewer) {
    for (bool exitOnPrint : {false, true}) {
        SCOPED_TRACE(exitOnPrint ? "-exit-on-print" : "print dialog only");
        DocRun r(exitOnPrint ? L"-print-dialog -exit-on-print" : L"-print-dialog");
        DWORD pid = r.run->pi.dwProcessId;
        bool frameShown = false;
        HWND dlg = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            HWND frame = FindWindowOfProcess(pid, L"TESSARY_FRAME");
            frameShown |= frame && IsWindowVisible(frame);
            return (dlg = FindWindowOfProcess(pid, L"#32770")) != nullptr;
        })) << "no dialog came up";
        // cancelled: the answer is taken once the dialog is fully up
        EXPECT_TRUE(WaitUntil([&] {
            std::vector<HWND> dialogs = FindWindowsOfProcess(pid, L"#32770");
            for (HWND w : dialogs) {
                PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
            }
            return dialogs.empty();
        })) << "the dialog stays";
        if (exitOnPrint) {
            WaitUntil([&] {
                HWND frame = FindWindowOfProcess(pid, L"TESSARY_FRAME");
                frameShown |= frame && IsWindowVisible(frame);
                return !r.run->IsRunning();
            });
            EXPECT_EQ(r.run->ExitCode(), 1u);
            EXPECT_FALSE(frameShown);
        } else {
            r.frame = r.run->WaitForFrame();
            ASSERT_NE(r.frame, nullptr);
            EXPECT_TRUE(IsWindowVisible(r.frame));
            EXPECT_EQ(r.Close(), 0u);
        }
    }
}

// -delete-file removes a file at start; with -exit-when-done that is all
TEST(StartOptions, DeleteFileRemovesTheFileAndEnds) {
    TempFolder tmp;
    std::wstring victim = tmp.dir + L"\\old copy.exe";
    WriteBytes(victim, "old");
    for (const std::wstring& path : {victim, tmp.dir + L"\\missing.exe"}) {
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -delete-file \"" + path +
                                             L"\" -exit-when-done");
        EXPECT_EQ(run.ExitCode(), 0u);
        EXPECT_FALSE(FileExists(path));
        EXPECT_FALSE(FindWindowOfProcess(run.pi.dwProcessId, L"TESSARY_FRAME"));
    }
}

namespace {

std::wstring ProcessImagePath(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    WCHAR path[MAX_PATH] = {};
    DWORD n = MAX_PATH;
    if (h) {
        QueryFullProcessImageNameW(h, 0, path, &n);
        CloseHandle(h);
    }
    return path;
}

// the frame of the running program started from exe, or null
HWND FrameOfProgram(const std::wstring& exe) {
    HWND found = nullptr;
    for (HWND frame = FindWindowW(L"TESSARY_FRAME", nullptr); frame && !found;
         frame = FindWindowExW(nullptr, frame, L"TESSARY_FRAME", nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(frame, &pid);
        if (_wcsicmp(ProcessImagePath(pid).c_str(), exe.c_str()) == 0) {
            found = frame;
        }
    }
    return found;
}

DWORD FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0;
}

void CloseProgramFrame(HWND frame) {
    DWORD pid = 0;
    GetWindowThreadProcessId(frame, &pid);
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    if (h && WaitForSingleObject(h, kExitTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(h, 1);
    }
    if (h) {
        CloseHandle(h);
    }
}

} // namespace

// A downloaded update copies itself over the installed program, starts it,
// and the started program deletes the downloaded copy. Any other file it is
// pointed at stays as it is, and nothing is started. Either way the update
// ends as asked, leaving no window.
TEST(StartOptions, UpdateSelfToReplacesOnlyTheProgramWhichDeletesTheDownload) {
    for (bool isTessary : {true, false}) {
        SCOPED_TRACE(isTessary ? "Tessary" : "another file");
        TempFolder tmp;
        CreateDirectoryW((tmp.dir + L"\\installed").c_str(), nullptr);
        CreateDirectoryW((tmp.dir + L"\\download").c_str(), nullptr);
        std::wstring installed = tmp.dir + L"\\installed\\Tessary.exe";
        std::wstring downloaded = tmp.dir + L"\\download\\Tessary.exe";
        ASSERT_TRUE(CopyFileW(TessaryExePath().c_str(), downloaded.c_str(), FALSE));
        // an older Tessary differs from the download: here by a tail
        std::string old = isTessary ? ReadFileText(TessaryExePath()) + "older" : "the user's own file";
        WriteBytes(installed, old);

        TessaryRun update(downloaded, L"-sleep-ms 0 -exit-when-done -update-self-to \"" + installed + L"\"");
        EXPECT_EQ(update.ExitCode(), 1u);
        EXPECT_FALSE(FindWindowOfProcess(update.pi.dwProcessId, L"#32770"));
        if (!isTessary) {
            EXPECT_TRUE(ReadFileText(installed) == old) << "the file was overwritten";
            EXPECT_TRUE(FileExists(downloaded));
            EXPECT_EQ(FrameOfProgram(installed), nullptr);
            continue;
        }
        EXPECT_EQ(FileSize(installed), FileSize(downloaded));
        // the updated program runs and removes the download at its start;
        // the old program kept meanwhile is gone once the new one started
        EXPECT_TRUE(WaitUntil([&] { return !FileExists(downloaded); }, kStartTimeoutMs));
        EXPECT_FALSE(FileExists(installed + L".tessary-old"));
        HWND frame = nullptr;
        EXPECT_TRUE(WaitUntil([&] { return (frame = FrameOfProgram(installed)) != nullptr; }, kStartTimeoutMs));
        if (frame) {
            CloseProgramFrame(frame);
        }
    }
}

namespace {

// runs the program to its end with its standard output into a file; the
// exit code, and what it wrote in *out
DWORD RunCapturingOutput(const std::wstring& args, std::string* out) {
    TempFolder tmp;
    std::wstring outPath = tmp.dir + L"\\out.txt";
    DWORD code = RunWithOutputToFile(TessaryExePath(), args, outPath, kExitTimeoutMs);
    *out = ReadFileText(outPath);
    return code;
}

// the number after each occurrence of prefix in text, in order
std::vector<int> NumbersAfter(const std::string& text, const std::string& prefix) {
    std::vector<int> numbers;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        numbers.push_back(atoi(text.c_str() + at + prefix.size()));
    }
    return numbers;
}

} // namespace

// -bench loads (and renders the given pages of) a document, writes the
// timings to the output and ends without a window
TEST(StartOptions, BenchTimesTheDocumentAndEnds) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\bench.pdf";
    WriteBytes(doc, TextPdf({"one", "two", "three", "four", "five"}));
    std::string path = ToUtf8Temp(doc.c_str());
    // a help file is timed as the model that shows it
    std::wstring chm = ToWStrTemp(FixturePath("chm/basic.chm").c_str());
    std::string chmPath = FixturePath("chm/basic.chm");
    struct Case {
        std::wstring doc;
        const wchar_t* pages;
        std::vector<std::string> lines;
        std::vector<std::string> notLines;
        std::vector<int> rendered; // the pages rendered, in order
    } cases[] = {
        {doc, L"2-3", {"Starting: " + path, "page count: 5", "Finished"}, {}, {2, 3}},
        // each range in turn, a page as often as it is given
        {doc, L"5,2-3,3", {"Starting: " + path, "Finished"}, {}, {5, 2, 3, 3}},
        {doc, L"loadonly", {"Starting: " + path, "load: ", "Finished"}, {"pagerender"}, {}},
        {chm, L"", {"Starting: " + chmPath, "load: ", "Finished"}, {"not a supported document", "Error"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8Temp(c.doc.c_str()));
        std::string out;
        DWORD code =
            RunCapturingOutput(L"-appdata \"" + tmp.dir + L"\" -bench \"" + c.doc + L"\" " + c.pages, &out);
        EXPECT_EQ(code, 1u);
        for (const std::string& line : c.lines) {
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        }
        for (const std::string& line : c.notLines) {
            EXPECT_EQ(out.find(line), std::string::npos) << line << "\n" << out;
        }
        EXPECT_EQ(NumbersAfter(out, "pagerender "), c.rendered) << out;
    }
}

// -stress-test's cycle count is the number before the "x" of its last
// value: each cycle renders the document once more
TEST(StartOptions, StressTestRunsTheCyclesItsCountNames) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\stress.pdf";
    WriteBytes(doc, TextPdf({"one", "two"}));
    for (const wchar_t* cycles : {L"2x", L"2xz"}) {
        SCOPED_TRACE(ToUtf8Temp(cycles));
        std::string out;
        DWORD code = RunCapturingOutput(
            L"-appdata \"" + tmp.dir + L"\" -exit-when-done -stress-test \"" + doc + L"\" " + cycles, &out);
        EXPECT_EQ(code, 0u);
        EXPECT_NE(out.find("Stress test complete, rendered 2 files"), std::string::npos) << out;
    }
}

// -stress-test of one file with ranges renders every page of any range in
// ascending order, then each range's pages in the order given
TEST(StartOptions, StressTestRangesGiveTheirPagesSortedThenAsGiven) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\stress.pdf";
    WriteBytes(doc, TextPdf({"one", "two", "three", "four", "five", "six"}));
    std::string out;
    DWORD code = RunCapturingOutput(
        L"-appdata \"" + tmp.dir + L"\" -log -exit-when-done -stress-test \"" + doc + L"\" 5,2-3,3", &out);
    EXPECT_EQ(code, 0u);
    std::string log = ReadLogFile(tmp.dir);
    std::vector<int> pages;
    int slow = 0;
    const std::string prefix = "GoToNextPage: Page ";
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
        int page = 0, ms = 0;
        sscanf(log.c_str() + at + prefix.size(), "%d rendered in %d ms", &page, &ms);
        pages.push_back(page);
        slow += ms > 700 ? 1 : 0;
    }
    std::vector<int> want = {2, 3, 5, 5, 2, 3, 3};
    if (slow > 2 && pages.size() < want.size()) {
        // a busy machine: the program leaves a file after its third page
        // slower than 700 ms; the pages up to there came in this order
        want.resize(pages.size());
    }
    EXPECT_EQ(pages, want) << log;
}

namespace {

// where the forward-search mark tints the page: the pixels whose channel
// (16 red, 8 green, 0 blue) stands out from the other two
struct Tint {
    int count = 0;
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
};

Tint FindTint(const Capture& s, int channel) {
    Tint t;
    for (int y = 0; y < s.dy; y++) {
        for (int x = 0; x < s.dx; x++) {
            uint32_t p = s.At(x, y);
            int c = (p >> channel) & 0xFF;
            int o1 = (p >> ((channel + 8) % 24)) & 0xFF;
            int o2 = (p >> ((channel + 16) % 24)) & 0xFF;
            if (c > o1 + 40 && c > o2 + 40) {
                t.count++;
                t.left = std::min(t.left, x);
                t.right = std::max(t.right, x);
                t.top = std::min(t.top, y);
                t.bottom = std::max(t.bottom, y);
            }
        }
    }
    return t;
}

// a PDF whose synchronisation file puts line 4 of doc.tex at 100 points
// from the left and the bottom of page 3
struct SyncedDoc {
    TempFolder tmp;
    std::wstring pdf, tex;
    SyncedDoc() {
        pdf = tmp.dir + L"\\doc.pdf";
        tex = tmp.dir + L"\\doc.tex";
        WriteBytes(pdf, TextPdf({"alpha", "beta", "gamma"}));
        WriteBytes(tmp.dir + L"\\doc.pdfsync", "doc\nversion 1\nl 1 4\ns 1\ns 2\ns 3\np 1 6553600 6553600\n");
        WriteBytes(tex, "\\relax\n");
    }
    // Each run has a data folder of its own: a run the test ends leaves the
    // settings of the program's last save, whose session the next run would
    // restore, at whatever place that run had reached by then.
    std::wstring Args(const std::wstring& options) {
        std::wstring data = tmp.dir + L"\\run" + std::to_wstring(++runs);
        CreateDirectoryW(data.c_str(), nullptr);
        return L"-appdata \"" + data + L"\" -forward-search \"" + tex + L"\" 4 " + options + L" \"" + pdf + L"\"";
    }
    int runs = 0;
};

// the canvas of a frame once it shows page 3 with a mark of the channel
HWND CanvasWithMark(HWND frame, int channel, Tint* tint) {
    HWND canvas = FindWindowExW(frame, nullptr, L"TESSARY_CANVAS", nullptr);
    bool shown = WaitUntil([&] {
        *tint = FindTint(CaptureWindow(canvas), channel);
        return WindowText(FindToolbarEdit(frame, true)) == L"3" && tint->count > 20;
    });
    return shown ? canvas : nullptr;
}

void PostClick(HWND hwnd, int x, int y, bool twice) {
    LPARAM pos = MAKELPARAM(x, y);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, pos);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, pos);
    if (twice) {
        PostMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, pos);
        PostMessageW(hwnd, WM_LBUTTONUP, 0, pos);
    }
}

constexpr int kRed = 16, kGreen = 8, kBlue = 0;

} // namespace

// The forward-search options shape the mark: its colour, whether it fades,
// and a bar at a distance from the page's left edge instead of a box.
TEST(StartOptions, ForwardSearchMarkFollowsItsOptions) {
    SyncedDoc doc;
    {
        SCOPED_TRACE("a mark that fades");
        TessaryRun run(TessaryExePath(), doc.Args(L"-fwdsearch-color #0000ff"));
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        Tint tint;
        HWND canvas = CanvasWithMark(frame, kBlue, &tint);
        ASSERT_NE(canvas, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return FindTint(CaptureWindow(canvas), kBlue).count == 0; }));
    }
    {
        SCOPED_TRACE("a permanent mark, box");
        TessaryRun run(TessaryExePath(), doc.Args(L"-fwdsearch-color #ff0000 -fwdsearch-permanent 1"));
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        Tint tint;
        HWND canvas = CanvasWithMark(frame, kRed, &tint);
        ASSERT_NE(canvas, nullptr);
        // longer than a mark takes to fade
        EXPECT_FALSE(WaitUntil([&] { return FindTint(CaptureWindow(canvas), kRed).count == 0; }, 3000));
        // a click elsewhere on the canvas takes it away
        PostClick(canvas, 5, 5, false);
        EXPECT_TRUE(WaitUntil([&] { return FindTint(CaptureWindow(canvas), kRed).count == 0; }));
    }
    SCOPED_TRACE("a bar");
    TessaryRun run(TessaryExePath(),
                   doc.Args(L"-fwdsearch-color #00c000 -fwdsearch-permanent 1 -fwdsearch-offset 10 "
                            L"-fwdsearch-width 30"));
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    Tint bar;
    HWND canvas = CanvasWithMark(frame, kGreen, &bar);
    ASSERT_NE(canvas, nullptr);
    // the page's edges on the bar's middle row: where the canvas background ends
    Capture shot = CaptureWindow(canvas);
    int row = (bar.top + bar.bottom) / 2;
    uint32_t background = shot.At(1, row);
    int pageLeft = 0, pageRight = shot.dx - 1;
    while (pageLeft < shot.dx && shot.At(pageLeft, row) == background) {
        pageLeft++;
    }
    while (pageRight > 0 && shot.At(pageRight, row) == background) {
        pageRight--;
    }
    double zoom = (pageRight - pageLeft + 1) / 612.0;
    EXPECT_NEAR(bar.left, pageLeft + 10 * zoom, 3) << "page " << pageLeft << ".." << pageRight;
    EXPECT_NEAR(bar.right - bar.left + 1, 30 * zoom, 3);
}

// -inverse-search: a double click on the page runs that editor command
// for the source line under the point
TEST(StartOptions, InverseSearchRunsTheGivenEditorCommand) {
    SyncedDoc doc;
    std::wstring out = doc.tmp.dir + L"\\editor.txt";
    // the forward search's mark shows where line 4 is
    TessaryRun run(TessaryExePath(), doc.Args(L"-fwdsearch-permanent 1 -fwdsearch-color #ff0000 "
                                              L"-inverse-search \"cmd.exe /c echo %f:%l>\\\"" + out + L"\\\"\""));
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    Tint mark;
    HWND canvas = CanvasWithMark(frame, kRed, &mark);
    ASSERT_NE(canvas, nullptr);
    PostClick(canvas, (mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2, true);
    std::string written;
    EXPECT_TRUE(WaitUntil([&] { return !(written = ReadFileText(out)).empty(); })) << "the command did not run";
    EXPECT_EQ(Trimmed(written.substr(0, written.find('\n'))), std::string(ToUtf8Temp(doc.tex.c_str())) + ":4");
}

// Without an inverse-search command line, a double click runs the first
// text editor the registry names, with its own arguments for the source line:
// here a gvim whose "path" names a program that writes its arguments into
// the file named by its first, the source itself.
TEST(StartOptions, InverseSearchRunsAnInstalledEditorWhenNoCommandIsSet) {
    SyncedDoc doc;
    std::wstring editor = doc.tmp.dir + L"\\gvim.exe";
    ASSERT_TRUE(CopyFileW(HelperProgramPath(L"args_echo.exe").c_str(), editor.c_str(), FALSE));
    const wchar_t* key = L"Software\\Vim\\Gvim";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"path", REG_SZ, editor.c_str(),
                              (DWORD)((editor.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    TessaryRun run(TessaryExePath(), doc.Args(L"-fwdsearch-permanent 1 -fwdsearch-color #ff0000"));
    HWND frame = run.WaitForFrame();
    Tint mark;
    HWND canvas = frame ? CanvasWithMark(frame, kRed, &mark) : nullptr;
    if (canvas) {
        PostClick(canvas, (mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2, true);
    }
    // gvim's arguments: the quoted source, then +line
    std::string written;
    // (an empty file: the editor has opened it and not yet written)
    EXPECT_TRUE(WaitUntil([&] {
        written = ReadFileText(doc.tex);
        return !written.empty() && written != "\\relax\n";
    })) << "the editor did not run";
    EXPECT_EQ(written, "+4\n");
    RegDeleteKeyW(HKEY_CURRENT_USER, key);
    ASSERT_NE(canvas, nullptr);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// -bgcolor colours the frame's controls for this run; the settings file
// keeps its own value
TEST(StartOptions, BgColorColoursTheFrameForThisRunOnly) {
    for (bool coloured : {false, true}) {
        SCOPED_TRACE(coloured ? "-bgcolor #00c000" : "default");
        DocRun r(coloured ? L"-bgcolor #00c000" : L"");
        r.frame = r.run->WaitForFrame();
        ASSERT_NE(r.frame, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return WindowText(FindToolbarEdit(r.frame, true)) == L"1"; }));
        Tint green;
        bool shown = WaitUntil([&] {
            green = FindTint(CaptureWindow(r.frame), kGreen);
            return green.count > 1000;
        }, coloured ? kConditionTimeoutMs : 2000);
        EXPECT_EQ(shown, coloured) << green.count << " green pixels";
        EXPECT_EQ(r.Close(), 0u);
        EXPECT_NE(r.Settings().find("MainWindowBackground = #80fff200"), std::string::npos);
    }
}

namespace {

// a copy of the program in a folder of its own, where a policy file can go
// beside it, and a PDF of six pages there
struct ProgramCopy {
    TempFolder tmp;
    std::wstring exe = tmp.dir + L"\\Tessary.exe";
    std::wstring doc = tmp.dir + L"\\doc.pdf";
    bool made = CopyFileW(TessaryExePath().c_str(), exe.c_str(), FALSE) && WriteBytes(doc, TextPdf(kSixPages));
};

} // namespace

// An administrator's policy file beside the program grants only the
// permissions it names; without the file everything is allowed, and
// -restrict denies everything whatever the file grants.
TEST(StartOptions, APolicyFileBesideTheProgramGrantsOnlyWhatItNames) {
    ProgramCopy copy;
    ASSERT_TRUE(copy.made);
    const std::wstring policyFile = copy.tmp.dir + L"\\tessaryrestrict.ini";
    const struct {
        const char* name;
        // null: no policy file
        const char* policies;
        const wchar_t* options;
        bool savesSettings;
        bool fullScreen;
    } cases[] = {
        {"no policy file", nullptr, L"", true, true},
        {"settings only", "[Policies]\nSavePreferences = 1\nFullscreenAccess = 0\n", L"", true, false},
        {"full screen only", "[Policies]\r\nFullscreenAccess = 1\r\n", L"", false, true},
        {"no [Policies] section", "FullscreenAccess = 1\nSavePreferences = 1\n", L"", false, false},
        {"-restrict over a file granting all",
         "[Policies]\nInternetAccess=1\nDiskAccess=1\nSavePreferences=1\nRegistryAccess=1\nPrinterAccess=1\n"
         "CopySelection=1\nFullscreenAccess=1\n",
         L"-restrict ", false, false},
    };
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(policyFile.c_str());
        if (c.policies) {
            ASSERT_TRUE(WriteBytes(policyFile, c.policies));
        }
        std::wstring data = copy.tmp.dir + L"\\data" + std::to_wstring(n++);
        TessaryRun run(copy.exe, L"-appdata \"" + data + L"\" " + c.options + L"-fullscreen \"" + copy.doc + L"\"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        RECT rc{};
        auto coversScreen = [&] {
            GetWindowRect(frame, &rc);
            return EqualRect(&rc, &screen) != 0;
        };
        // a frame that is to cover the screen may still be on its way there
        EXPECT_EQ(c.fullScreen ? WaitUntil(coversScreen) : coversScreen(), c.fullScreen)
            << rc.left << "," << rc.top << " " << rc.right << "x" << rc.bottom;
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
        EXPECT_EQ(FileExists(data + L"\\Tessary-settings.txt"), c.savesSettings);
    }
}

// A selection handler of the settings sends the selection to a web address:
// its command is made only where the policies grant both the Internet and
// copying the selection. Read back from the command palette of the run,
// filtered by the handler's name, with a found text selected.
TEST(StartOptions, SelectionHandlersNeedTheInternetAndCopyingGranted) {
    ProgramCopy copy;
    ASSERT_TRUE(copy.made);
    const struct {
        const char* name;
        const char* granted;
        bool listed;
    } cases[] = {
        {"both", "InternetAccess = 1\nCopySelection = 1\n", true},
        {"no copying", "InternetAccess = 1\nCopySelection = 0\n", false},
        {"no Internet", "CopySelection = 1\n", false},
    };
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(copy.tmp.dir + L"\\tessaryrestrict.ini",
                               std::string("[Policies]\nDiskAccess = 1\nSavePreferences = 1\n") + c.granted));
        std::wstring data = copy.tmp.dir + L"\\data" + std::to_wstring(n++);
        CreateDirectoryW(data.c_str(), nullptr);
        ASSERT_TRUE(WriteBytes(data + L"\\Tessary-settings.txt",
                               "SelectionHandlers [\n\t[\n\t\tURL = https://words.example/?q=${selection}\n"
                               "\t\tName = Zyxwords Lookup\n\t]\n]\n"));
        TessaryRun run(copy.exe, L"-appdata \"" + data + L"\" \"" + copy.doc + L"\"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return WindowText(FindToolbarEdit(frame, true)) == L"1"; }));
        // a found text is the selection, whatever the policies say of copying
        SendMessageW(FindToolbarEdit(frame, false), WM_SETTEXT, 0, (LPARAM)L"three");
        PostMessageW(frame, WM_COMMAND, CmdFindNext, 0);
        ASSERT_TRUE(WaitUntil([&] { return WindowText(FindToolbarEdit(frame, true)) == L"3"; }));
        PostMessageW(frame, WM_COMMAND, CmdCommandPalette, 0);
        // (the palette makes its box and list after its own window)
        HWND edit = nullptr;
        HWND list = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            HWND palette = FindWindowOfProcess(run.pi.dwProcessId, L"TESSARY_COMMAND_PALETTE");
            edit = palette ? FindChildOfClass(palette, L"Edit") : nullptr;
            list = palette ? FindChildOfClass(palette, L"ListBox") : nullptr;
            return edit && list && SendMessageW(list, LB_GETCOUNT, 0, 0) > 0;
        }));
        // the list filters as the box's text changes
        auto rowsFor = [&](const wchar_t* text) {
            SendMessageW(edit, WM_SETTEXT, 0, (LPARAM)text);
            return (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
        };
        EXPECT_GT(rowsFor(L">Select"), 0) << "the palette lists no command";
        EXPECT_EQ(rowsFor(L">Zyxwords"), c.listed ? 1 : 0);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}
