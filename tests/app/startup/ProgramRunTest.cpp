// Runs the built Tessary.exe the way a user starts it and checks what the
// run leaves behind: its window, its exit code, its settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "../../base/HelperPrograms.h"
#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "app/dde/DdeServer.h"
#include "base/DdeClient.h"
#include "core/TessaryVersion.h"
#include "ui/commands/Commands.h"
#include "base/StrConv.h"

namespace {

// a one-page PDF (its missing cross-reference table is rebuilt on load)
void WriteOnePagePdf(const std::wstring& path) {
    WriteBytes(path, TextPdf({""}));
}

} // namespace

TEST(ProgramRun, NoArgumentsShowsAWindowAndWritesItsSettings) {
    TempFolder tmp;
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\\data\"");
    ASSERT_TRUE(run.started);
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(FileExists(tmp.dir + L"\\data\\Tessary-settings.txt"));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

TEST(ProgramRun, WithAFileShowsIt) {
    TempFolder tmp;
    WriteOnePagePdf(tmp.dir + L"\\my doc.pdf");
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" \"" + tmp.dir + L"\\my doc.pdf\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(WindowTitle(frame), L"my doc.pdf - Tessary");
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// The saved session brings the document back on the next start; with
// RememberOpenedFiles off the session is written empty and the next start
// shows no document.
TEST(ProgramRun, TheSessionIsRestoredOnTheNextStart) {
    for (bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "remembered" : "not remembered");
        TempFolder tmp;
        WriteOnePagePdf(tmp.dir + L"\\kept.pdf");
        if (!remember) {
            ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt", "RememberOpenedFiles = false\n"));
        }
        std::wstring appdata = L"-appdata \"" + tmp.dir + L"\" ";
        {
            TessaryRun run(TessaryExePath(), appdata + L"\"" + tmp.dir + L"\\kept.pdf\"");
            HWND frame = run.WaitForFrame();
            ASSERT_NE(frame, nullptr);
            PostMessageW(frame, WM_CLOSE, 0, 0);
            EXPECT_EQ(run.ExitCode(), 0u);
        }
        std::string saved = ReadFileText(tmp.dir + L"\\Tessary-settings.txt");
        size_t session = saved.find("SessionData [");
        ASSERT_NE(session, std::string::npos) << saved;
        // an empty session closes before any tab's path
        bool hasTab = saved.find("FilePath", session) < saved.find("]", session);
        EXPECT_EQ(hasTab, remember) << saved.substr(session);
        // no file given: the saved session brings the document back
        TessaryRun run(TessaryExePath(), appdata);
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(WindowTitle(frame), remember ? L"kept.pdf - Tessary" : L"Tessary");
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}

TEST(ProgramRun, BadFlagsAreFilesThatFailToOpen) {
    TempFolder tmp;
    const struct {
        const wchar_t* args;
        // a frame stays and says what failed; the message loop then gives
        // the exit code
        bool showsFrame;
        DWORD exitCode;
    } cases[] = {
        // unknown and incomplete options become documents, which fail to open
        {L"-no-such-option", true, 0},
        {L"-page", true, 0},
        {L"-zoom 50 missing.pdf -forward-search", true, 0},
        // without the message loop: 1 plus one per failed document
        {L"-print-dialog -exit-when-done missing.pdf other.pdf", false, 3},
        // -x extracts an installer's files; this executable carries none
        {L"-x", false, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args);
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" " + c.args);
        ASSERT_TRUE(run.started);
        if (c.showsFrame) {
            HWND frame = run.WaitForFrame();
            ASSERT_NE(frame, nullptr);
            PostMessageW(frame, WM_CLOSE, 0, 0);
        }
        EXPECT_EQ(run.ExitCode(), c.exitCode);
    }
}

namespace {

// a copy of the program in the folder dir (made), as on a USB stick; its
// path, empty when it could not be made
std::wstring CopyOfTheProgramIn(const std::wstring& dir) {
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring exe = dir + L"\\Tessary.exe";
    return CopyFileW(TessaryExePath().c_str(), exe.c_str(), FALSE) ? exe : std::wstring();
}

} // namespace

// A new frame comes up maximized, and the document loaded into it places
// it as its saved state says; a first document that does not open leaves
// the frame maximized.
TEST(ProgramRun, AFrameWhoseFirstDocumentFailsStaysMaximized) {
    TempFolder tmp;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    std::string settings = "WindowState = 1\r\nWindowPos = " + std::to_string(work.left + 60) + " " +
                           std::to_string(work.top + 50) + " 640 480\r\n";
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt", settings));
    std::wstring broken = tmp.dir + L"\\broken.pdf";
    ASSERT_TRUE(WriteBytes(broken, "this is not a PDF document"));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + broken + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ReadLogFile(tmp.dir).find("ShowErrorLoading: ") != std::string::npos; }));
    EXPECT_TRUE(WaitUntil([&] { return IsZoomed(frame) != 0; })) << "the frame stays at the saved normal size";
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

TEST(ProgramRun, PortableCopyKeepsItsSettingsNextToItself) {
    TempFolder tmp;
    std::wstring usb = tmp.dir + L"\\usb";
    std::wstring exe = CopyOfTheProgramIn(usb);
    ASSERT_FALSE(exe.empty());
    TessaryRun run(exe, L"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(FileExists(usb + L"\\Tessary-settings.txt"));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// -appdata naming a file is refused: the program keeps its data in its own
// folder, and the file stays as it was.
TEST(ProgramRun, AnAppdataFolderThatIsAFileIsRefused) {
    TempFolder tmp;
    std::wstring usb = tmp.dir + L"\\usb";
    std::wstring exe = CopyOfTheProgramIn(usb);
    ASSERT_FALSE(exe.empty());
    std::wstring doc = tmp.dir + L"\\docA.pdf";
    const std::string bytes = TextPdf({"docA"});
    ASSERT_TRUE(WriteBytes(doc, bytes));
    TessaryRun run(exe, L"-appdata \"" + doc + L"\" \"" + doc + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return FileExists(usb + L"\\Tessary-settings.txt"); }));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
    EXPECT_EQ(ReadFileText(doc), bytes);
    EXPECT_NE(ReadFileText(usb + L"\\Tessary-settings.txt").find("docA.pdf"), std::string::npos);
}

// A copy under Program Files is an installed program, never a portable one:
// it keeps its settings in the user's local application data, not beside
// itself.
TEST(ProgramRun, ACopyUnderProgramFilesKeepsItsSettingsInTheUsersData) {
    WCHAR programFiles[MAX_PATH] = {}, localData[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, programFiles), S_OK);
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, localData), S_OK);
    std::wstring dir = std::wstring(programFiles) + L"\\Tessary portable test";
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring exe = dir + L"\\Tessary.exe";
    ASSERT_TRUE(CopyFileW(TessaryExePath().c_str(), exe.c_str(), FALSE));
    std::wstring userSettings = std::wstring(localData) + L"\\Tessary\\Tessary-settings.txt";
    DeleteFileW(userSettings.c_str());
    {
        TessaryRun run(exe, L"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
    EXPECT_TRUE(FileExists(userSettings));
    EXPECT_FALSE(FileExists(dir + L"\\Tessary-settings.txt"));
    DeleteFileW(userSettings.c_str());
    DeleteFileW(exe.c_str());
    RemoveDirectoryW(dir.c_str());
}

namespace {

// a visible frame window of the process
bool ShowsAFrame(DWORD pid) {
    HWND frame = FindWindowOfProcess(pid, L"TESSARY_FRAME");
    return frame && IsWindowVisible(frame);
}

} // namespace

TEST(ProgramRun, PrintToDefaultPrinterNeverShowsTheViewer) {
    TempFolder tmp;
    WriteOnePagePdf(tmp.dir + L"\\print me.pdf");
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -print-to-default \"" + tmp.dir +
                                         L"\\print me.pdf\"");
    ASSERT_TRUE(run.started);
    // Without a default printer the print dialog asks for one: it is
    // cancelled. Until the program ends no viewer window may show.
    bool frameShown = false;
    bool ended = WaitUntil(
        [&] {
            frameShown |= ShowsAFrame(run.pi.dwProcessId);
            if (HWND dlg = FindWindowOfProcess(run.pi.dwProcessId, L"#32770")) {
                PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
            }
            return !run.IsRunning();
        },
        kExitTimeoutMs);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(frameShown);
}

TEST(ProgramRun, CrashOnOpenCrashesWhenADocumentOpens) {
    // Wine's own crash dialog would wait for a click: the crash is only
    // logged by its debugger
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    DWORD zero = 0;
    RegSetValueExW(key, L"ShowCrashDialog", 0, REG_DWORD, (const BYTE*)&zero, sizeof(zero));
    RegCloseKey(key);

    TempFolder tmp;
    WriteOnePagePdf(tmp.dir + L"\\doc.pdf");
    {
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log -crash-on-open \"" + tmp.dir +
                                             L"\\doc.pdf\"");
        ASSERT_TRUE(run.started);
        DWORD code = run.ExitCode();
        EXPECT_NE(code, 0u);
        EXPECT_NE(code, (DWORD)-1) << "still running";
        EXPECT_NE(ReadLogFile(tmp.dir).find("LoadDocument: about to call CrashMe()"), std::string::npos);
    }
    // without a document nothing crashes
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\\empty\" -crash-on-open");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// The file's version resource, the start-up log and the About window all
// name the version of the sources (the update check's address and the
// setup program's title are compared with it by their own tests).
TEST(ProgramRun, EveryPlaceNamesTheProgramsVersion) {
    std::wstring exe = TessaryExePath();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, data.data()));
    for (const WCHAR* key : {L"ProductVersion", L"FileVersion"}) {
        WCHAR* value = nullptr;
        UINT len = 0;
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
        ASSERT_TRUE(VerQueryValueW(data.data(), path.c_str(), (void**)&value, &len));
        EXPECT_EQ(std::string(ToUtf8Temp(value)), kTessaryVersion) << ToUtf8Temp(key);
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", (void**)&fixed, &len));
    std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                          std::to_string(LOWORD(fixed->dwFileVersionMS));
    EXPECT_EQ(numbers, kTessaryVersion);

    // (ended by the test: a run with -log opens its log when it exits)
    TempFolder tmp;
    TessaryRun run(exe, L"-appdata \"" + tmp.dir + L"\" -log");
    std::string want = std::string("  ver ") + kTessaryVersion + ",";
    EXPECT_TRUE(WaitUntil([&] { return ReadLogFile(tmp.dir).find(want) != std::string::npos; })) << want;

    // the About window, opened from the frame, copies its text
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    PostMessageW(frame, WM_COMMAND, CmdHelpAbout, 0);
    HWND about = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (about = FindWindowOfProcess(run.pi.dwProcessId, L"TESSARY_ABOUT")); }));
    DWORD emptied = EmptyClipboardForCopy();
    PostMessageW(about, WM_COMMAND, CmdCopySelection, 0);
    std::string copied;
    std::string title = std::string("Tessary v") + kTessaryVersion + " 64-bit\r\n";
    EXPECT_TRUE(WaitUntil([&] { return (copied = CopiedTextSince(emptied)).rfind(title, 0) == 0; })) << copied;
}

TEST(ProgramRun, RenderToolExitCodeSaysWhetherThePageRendered) {
    TempFolder tmp;
    std::wstring doc = L" \"" + tmp.dir + L"\\one.pdf\"";
    WriteOnePagePdf(tmp.dir + L"\\one.pdf");
    const struct {
        const wchar_t* args;
        DWORD exitCode;
    } cases[] = {
        {L"-render 1", 0},
        {L"-render 2", 1},
        {L"-render 0", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args);
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" " + c.args + doc);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.ExitCode(), c.exitCode);
        EXPECT_FALSE(FindWindowOfProcess(run.pi.dwProcessId, L"TESSARY_FRAME"));
    }
}

// Watching the settings file and the update and history checks wait until
// the first page is on screen; with no document they still run. (Ended by
// the test: a run with -log opens its log when it exits.)
TEST(ProgramRun, HousekeepingRunsOnceTheFirstPageIsShown) {
    const std::string housekeeping = "Startup: housekeeping after the first page";
    const std::string firstPaint = "Canvas: first page painted";
    for (bool withDocument : {true, false}) {
        SCOPED_TRACE(withDocument ? "with a document" : "start page");
        TempFolder tmp;
        std::wstring args = L"-appdata \"" + tmp.dir + L"\" -log";
        if (withDocument) {
            WriteOnePagePdf(tmp.dir + L"\\doc.pdf");
            args += L" \"" + tmp.dir + L"\\doc.pdf\"";
        }
        TessaryRun run(TessaryExePath(), args);
        ASSERT_NE(run.WaitForFrame(), nullptr);
        std::string log;
        EXPECT_TRUE(WaitUntil([&] {
            log = ReadLogFile(tmp.dir);
            return log.find(housekeeping) != std::string::npos;
        }));
        if (withDocument) {
            size_t painted = log.find(firstPaint);
            ASSERT_NE(painted, std::string::npos);
            EXPECT_LT(painted, log.find(housekeeping));
        }
    }
}

namespace {

// the log once it tells that the first page was painted (else as it was)
std::string LogOnceFirstPagePainted(const std::wstring& dataDir) {
    std::string log;
    bool painted = WaitUntil([&] {
        log = ReadLogFile(dataDir);
        return log.find("Canvas: first page painted") != std::string::npos;
    });
    EXPECT_TRUE(painted) << log;
    return log;
}

// A document opened while the frame was made, with its page boxes, and taken
// by its load: the open's line comes from the UI thread before the frame is
// made.
// The line of the early open, empty when there is none.
std::string ExpectOpenedEarly(const std::string& log) {
    size_t opening = log.find("EarlyOpen: opening");
    EXPECT_NE(opening, std::string::npos) << log;
    if (opening == std::string::npos) {
        return "";
    }
    EXPECT_LT(opening, log.find("CreateToolbar:")) << log;
    size_t taken = log.find("takes the engine opened early");
    EXPECT_NE(taken, std::string::npos) << log;
    // its page boxes come with it: a load that takes it on the UI thread
    // does not read them there (a comic's whole archive)
    EXPECT_LT(log.find("DisplayModel::ReadPageBoxes"), taken) << log;
    return log.substr(opening, log.find('\n', opening) - opening);
}

} // namespace

// The document named on the command line starts opening as the program
// starts, before its frame is made (the frame's making costs as much as the
// open of a long document), and is opened once: the load takes that engine,
// and the name the early open gave the file, also when the command line
// names it by a way round.
TEST(ProgramRun, TheCommandLineDocumentOpensOnceWhileTheFrameIsMade) {
    for (const wchar_t* given : {L"doc.pdf", L"sub\\..\\doc.pdf"}) {
        TempFolder tmp;
        WriteBytes(tmp.dir + L"\\doc.pdf", TextPdf({"one", "two"}));
        CreateDirectoryW((tmp.dir + L"\\sub").c_str(), nullptr);
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + tmp.dir + L"\\" + given + L"\"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        std::string log = LogOnceFirstPagePainted(tmp.dir);
        ExpectOpenedEarly(log);
        int opens = 0;
        for (size_t at = log.find("EngineMupdf::Load: file read"); at != std::string::npos;
             at = log.find("EngineMupdf::Load: file read", at + 1)) {
            opens++;
        }
        EXPECT_EQ(opens, 1) << log;
        EXPECT_EQ(WindowText(FindToolbarEdit(frame, true)), L"1");
        // the document's tab is named for the file itself
        EXPECT_NE(WindowText(frame).find(L"doc.pdf"), std::wstring::npos) << WindowText(frame);
        EXPECT_EQ(WindowText(frame).find(L".."), std::wstring::npos) << WindowText(frame);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}

// A command-line document that fails to open is not opened once more by its
// load: a PostScript file's converter is started once (a hanging one holds
// the load for its whole time-out each time it is started).
TEST(ProgramRun, ACommandLineDocumentThatFailsToOpenIsTriedOnce) {
    TempFolder tmp;
    std::wstring ps = tmp.dir + L"\\fails.ps";
    ASSERT_TRUE(WriteBytes(ps, "%!PS-Adobe-3.0\nFAKE-GS-FAIL\n"));
    std::wstring starts = tmp.dir + L"\\converter-starts.txt";
    // the stand-in Ghostscript, found on the PATH the program inherits
    std::vector<WCHAR> oldPath(32768);
    GetEnvironmentVariableW(L"PATH", oldPath.data(), (DWORD)oldPath.size());
    SetEnvironmentVariableW(L"PATH", (HelperProgramPath(L"gs") + L";" + oldPath.data()).c_str());
    SetEnvironmentVariableW(L"FAKE_GS_STARTS", starts.c_str());
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + ps + L"\"");
    SetEnvironmentVariableW(L"PATH", oldPath.data());
    SetEnvironmentVariableW(L"FAKE_GS_STARTS", nullptr);
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ReadLogFile(tmp.dir).find("ShowErrorLoading: ") != std::string::npos; }))
        << ReadLogFile(tmp.dir);
    EXPECT_EQ(ReadFileText(starts), "started\n");
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

namespace {

// the page renders for the view in a log (thumbnails apart), in order
std::vector<std::string> ViewRenders(const std::string& log) {
    std::vector<std::string> renders;
    const std::string mark = "RenderThread: page ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        std::string line = log.substr(at, log.find('\n', at) - at);
        if (line.find("(thumbnail)") == std::string::npos) {
            // "page N at zoom Z": the time after it differs between runs
            renders.push_back(line.substr(mark.size(), line.find(',') - mark.size()));
        }
    }
    return renders;
}

// the program's frame at the moment it becomes visible: polled closely
HWND WaitForFrameFirstSeen(TessaryRun& run) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kStartTimeoutMs && run.IsRunning()) {
        HWND frame = FindWindowOfProcess(run.pi.dwProcessId, L"TESSARY_FRAME");
        if (frame && IsWindowVisible(frame)) {
            return frame;
        }
        Sleep(1);
    }
    return nullptr;
}

} // namespace

// A document with an outline opens with the outline and the thumbnails
// beside its page: the canvas is sized for both before its first page is
// rendered, so no page is rendered twice before it is first shown.
// The frame made for the command line's document is first seen with the
// document's tab in it (its title names the document), never empty and
// then filled: watched from the moment it becomes visible.
TEST(ProgramRun, TheFrameIsFirstSeenWithItsDocumentsTab) {
    TempFolder tmp;
    WriteBytes(tmp.dir + L"\\seen.pdf", TextPdf({"one"}));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" \"" + tmp.dir + L"\\seen.pdf\"");
    ASSERT_TRUE(run.started);
    // polled closely: an empty frame showed for 100-300 ms
    HWND frame = WaitForFrameFirstSeen(run);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(WindowTitle(frame), L"seen.pdf - Tessary");
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

namespace {

// a child's rectangle in its frame's client coordinates; empty if hidden
RECT ChildRectInFrame(HWND frame, const WCHAR* cls) {
    RECT r{};
    HWND child = FindWindowExW(frame, nullptr, cls, nullptr);
    if (child && IsWindowVisible(child)) {
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, frame, (POINT*)&r, 2);
    }
    return r;
}

// the page area fills the frame below the toolbar, right of the panes
std::string Rects(HWND frame) {
    RECT client, canvas = ChildRectInFrame(frame, L"TESSARY_CANVAS");
    RECT toolbar = ChildRectInFrame(frame, L"ReBarWindow32");
    GetClientRect(frame, &client);
    char buf[256];
    snprintf(buf, sizeof(buf), "client %ld,%ld-%ld,%ld toolbar %ld,%ld-%ld,%ld canvas %ld,%ld-%ld,%ld", client.left,
             client.top, client.right, client.bottom, toolbar.left, toolbar.top, toolbar.right, toolbar.bottom,
             canvas.left, canvas.top, canvas.right, canvas.bottom);
    return buf;
}

bool CanvasFillsBelowToolbar(HWND frame) {
    RECT client, canvas = ChildRectInFrame(frame, L"TESSARY_CANVAS");
    RECT toolbar = ChildRectInFrame(frame, L"ReBarWindow32");
    GetClientRect(frame, &client);
    return toolbar.bottom > toolbar.top && canvas.top == toolbar.bottom && canvas.right == client.right &&
           canvas.bottom == client.bottom && canvas.left < canvas.right;
}

} // namespace

// The frame is laid out once before it is first seen, with the bars and
// panes it is seen with, and its showing lays out nothing again; its bars
// are set once, for the document it shows (not first for a loading tab
// nobody sees); after that
// a resize and a bar toggled by the user's command each lay it out anew.
TEST(ProgramRun, TheFrameIsLaidOutOnceBeforeItIsFirstSeen) {
    TempFolder tmp;
    WriteBytes(tmp.dir + L"\\laid.pdf", TextPdf({"one", "two"}));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + tmp.dir + L"\\laid.pdf\"");
    ASSERT_TRUE(run.started);
    HWND frame = WaitForFrameFirstSeen(run);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(CanvasFillsBelowToolbar(frame)) << "the frame was first seen not laid out: " << Rects(frame);
    std::string log;
    ASSERT_TRUE(WaitUntil([&] {
        log = ReadLogFile(tmp.dir);
        return log.find("startup: first page painted") != std::string::npos;
    })) << log;
    // a document that opened while the frame was made goes into its tab
    // before the show, and lays out its panes then: the frame's making is
    // what ends at the first of the two
    std::string made = log.substr(0, std::min(log.find("startup: frame: showing"), log.find("startup: document: into")));
    size_t showing = log.find("startup: frame: showing");
    std::string shown = log.substr(showing, log.find("startup: frame: shown") - showing);
    EXPECT_EQ(CountOf(made, "startup: frame: relayout"), 1u) << log;
    EXPECT_EQ(CountOf(shown, "startup: frame: relayout"), 0u) << log;
    std::string installed = log.substr(0, log.find("' into its tab in"));
    EXPECT_EQ(CountOf(installed, "MainWindowUpdateBarsForCurrentTab:"), 1u) << log;

    if (IsZoomed(frame)) {
        PostMessageW(frame, WM_SYSCOMMAND, SC_RESTORE, 0);
        ASSERT_TRUE(WaitUntil([&] { return !IsZoomed(frame); }));
    }
    RECT wr;
    GetWindowRect(frame, &wr);
    // a user's drag of the frame's corner ends in this move
    SetWindowPos(frame, nullptr, 0, 0, wr.right - wr.left - 90, wr.bottom - wr.top - 70,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitUntil([&] { return CanvasFillsBelowToolbar(frame); })) << "not laid out after a resize";
    RECT before = ChildRectInFrame(frame, L"TESSARY_CANVAS");
    PostMessageW(frame, WM_COMMAND, CmdToggleToolbar, 0);
    EXPECT_TRUE(WaitUntil([&] {
        RECT r = ChildRectInFrame(frame, L"TESSARY_CANVAS");
        return !IsWindowVisible(FindWindowExW(frame, nullptr, L"ReBarWindow32", nullptr)) && r.top < before.top &&
               r.bottom == before.bottom;
    })) << "the page area did not take the toolbar's room";
    PostMessageW(frame, WM_COMMAND, CmdToggleToolbar, 0);
    EXPECT_TRUE(WaitUntil([&] { return CanvasFillsBelowToolbar(frame); })) << "not laid out with the toolbar back";
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

TEST(ProgramRun, PanesAreLaidOutBeforeTheFirstPageRenders) {
    TempFolder tmp;
    std::string outline = "4 0 obj <</Type/Outlines/First 5 0 R/Last 5 0 R/Count 1>> endobj\n"
                          "5 0 obj <</Title(One)/Parent 4 0 R/Dest[10 0 R/Fit]>> endobj\n";
    WriteBytes(tmp.dir + L"\\outlined.pdf", TextPdf({"one", "two", "three"}, "/Outlines 4 0 R", outline));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + tmp.dir + L"\\outlined.pdf\"");
    ASSERT_NE(run.WaitForFrame(), nullptr);
    std::string log;
    ASSERT_TRUE(WaitUntil([&] {
        log = ReadLogFile(tmp.dir);
        return log.find("Canvas: first page painted") != std::string::npos;
    }));
    std::string beforePaint = log.substr(0, log.find("Canvas: first page painted"));
    // the thumbnail of page 1 may well be rendered before the first paint
    // on a busy machine: only the view's renders count
    int renders = 0;
    for (const std::string& r : ViewRenders(beforePaint)) {
        renders += r.rfind("1 at zoom ", 0) == 0;
    }
    EXPECT_EQ(renders, 1) << beforePaint;
}

// From the start until the thumbnails beside them are drawn, every page of
// the first screen is rendered once, at the zoom it is shown at: no render
// for a layout the side panes or a second selection of the tab replace.
// Both ways a document comes up at start: named on the command line, and
// restored with the session of the run before.
TEST(ProgramRun, EachPageOfTheFirstScreenIsRenderedOnce) {
    TempFolder tmp;
    std::string outline = "4 0 obj <</Type/Outlines/First 5 0 R/Last 5 0 R/Count 1>> endobj\n"
                          "5 0 obj <</Title(One)/Parent 4 0 R/Dest[10 0 R/Fit]>> endobj\n";
    WriteBytes(tmp.dir + L"\\outlined.pdf", TextPdf({"one", "two", "three"}, "/Outlines 4 0 R", outline));
    std::wstring appdata = L"-appdata \"" + tmp.dir + L"\" -log";
    for (bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "restored session" : "command line");
        DeleteFileW((tmp.dir + L"\\tessary-log.txt").c_str());
        TessaryRun run(TessaryExePath(), restored ? appdata : appdata + L" \"" + tmp.dir + L"\\outlined.pdf\"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        std::string log;
        // the thumbnails render after the pages they stand beside
        ASSERT_TRUE(WaitUntil([&] {
            log = ReadLogFile(tmp.dir);
            return log.find("Canvas: first page painted") != std::string::npos &&
                   log.find("RenderThread: page 3 at zoom 0") != std::string::npos &&
                   log.find("(thumbnail)") != std::string::npos;
        })) << log;
        std::vector<std::string> renders = ViewRenders(log);
        ASSERT_FALSE(renders.empty()) << log;
        for (size_t i = 0; i < renders.size(); i++) {
            int page = atoi(renders[i].c_str());
            for (size_t j = i + 1; j < renders.size(); j++) {
                EXPECT_NE(atoi(renders[j].c_str()), page) << renders[i] << " then " << renders[j];
            }
            EXPECT_EQ(renders[i].find("aborted"), std::string::npos) << renders[i];
        }
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}

namespace {

// a window below the frame (any level) whose text starts with prefix
bool HasChildTextStartingWith(HWND frame, const std::wstring& prefix) {
    for (const std::wstring& text : ChildWindowTexts(frame)) {
        if (text.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Enough pages for a load of seconds, during which a test acts. The load
// starts while the window is made, so it must last well past that on a busy
// machine (30,000 pages once ended before the window was up).
constexpr int kLargeDocPages = 100000;
// a 100,000-page load under Wine on a busy machine
constexpr DWORD kLargeDocLoadMs = 150000;

// How the window went through a load it was asked for: the slowest answer
// to WM_NULL, whether it said "Loading ..." meanwhile, and where the page
// area and the thumbnails pane were then.
struct LoadWatch {
    HWND frame;
    AnswerGauge gauge;
    WindowAnswer slowest;
    bool loadingShown = false;
    RECT pageAreaWhileLoading{};
    RECT thumbsWhileLoading{};

    explicit LoadWatch(HWND frame) : frame(frame), gauge(frame) {}

    bool WaitFor(const std::function<bool()>& done) {
        return WaitUntil(
            [&] {
                slowest = Slower(slowest, gauge.Ask(frame));
                RECT pageArea = ChildRectInFrame(frame, L"TESSARY_CANVAS");
                RECT thumbs = ChildRectInFrame(frame, L"TESSARY_THUMBS");
                if (HasChildTextStartingWith(frame, L"Loading ")) {
                    loadingShown = true;
                    pageAreaWhileLoading = pageArea;
                    thumbsWhileLoading = thumbs;
                }
                return done();
            },
            kLargeDocLoadMs);
    }
};

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

} // namespace

// A document of 100,000 pages given on the command line opens on a loading
// thread: its tab names it at once and says it loads, the window answers all
// through the load, and the document then shows. It shows in the page area
// it loaded in: the thumbnails pane, shown by default, takes its room while
// the document loads, so the pages are laid out and rendered once, for the
// page area they are shown in.
TEST(ProgramRun, ALargeDocumentLoadsWhileTheWindowAnswers) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\large.pdf";
    ASSERT_TRUE(WriteBytes(doc, ManyPagesPdf(kLargeDocPages)));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" \"" + doc + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(WindowTitle(frame), L"large.pdf - Tessary");
    LoadWatch watch(frame);
    bool shown = watch.WaitFor([&] { return WindowText(FindToolbarEdit(frame, true)) == L"1"; });
    EXPECT_TRUE(shown) << "the document never showed";
    EXPECT_TRUE(watch.loadingShown) << "no \"Loading ...\" while it loaded";
    EXPECT_LT(watch.slowest.blamedMs, kFrozenWindowMs) << "the window kept its user waiting: " << watch.slowest.Describe();
    printf("the slowest answer: %s\n", watch.slowest.Describe().c_str());
    EXPECT_FALSE(HasChildTextStartingWith(frame, L"Loading ")) << "the notice stays after the load";
    EXPECT_LT(watch.thumbsWhileLoading.left, watch.thumbsWhileLoading.right) << "no thumbnails pane while it loaded";
    RECT pageArea = ChildRectInFrame(frame, L"TESSARY_CANVAS");
    EXPECT_TRUE(EqualRect(&watch.pageAreaWhileLoading, &pageArea))
        << "page area while loading " << RectText(watch.pageAreaWhileLoading) << ", with the document "
        << RectText(pageArea);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// Closing the tab of a document that still loads, or its window while
// another frame stays, cancels the load: nothing shows the document later,
// and the program goes on and ends cleanly.
TEST(ProgramRun, ClosingALoadingDocumentCancelsItsLoad) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\large.pdf";
    ASSERT_TRUE(WriteBytes(doc, ManyPagesPdf(kLargeDocPages)));
    for (bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "window closed" : "tab closed");
        std::wstring data = tmp.dir + (closeWindow ? L"\\w" : L"\\t");
        TessaryRun run(TessaryExePath(), L"-appdata \"" + data + L"\" -log \"" + doc + L"\"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(WindowTitle(frame), L"large.pdf - Tessary");
        HWND stays = frame;
        if (closeWindow) {
            // Both at once: the UI thread makes the new window before it
            // closes this one, and the close is queued ahead of the load's
            // arrival however long making a window takes on a busy machine.
            PostMessageW(frame, WM_COMMAND, CmdNewWindow, 0);
            PostMessageW(frame, WM_CLOSE, 0, 0);
            auto frames = [&] { return FindWindowsOfProcess(run.pi.dwProcessId, L"TESSARY_FRAME"); };
            ASSERT_TRUE(WaitUntil([&] { return frames().size() == 1 && frames()[0] != frame; }));
            stays = frames()[0];
        } else {
            PostMessageW(frame, WM_COMMAND, CmdClose, 0);
            EXPECT_TRUE(WaitUntil([&] { return WindowTitle(frame) == L"Tessary"; }));
        }
        // the loading thread ends, and its document is shown nowhere
        std::string log;
        EXPECT_TRUE(WaitUntil(
            [&] {
                log = ReadLogFile(data);
                return log.find("its load was cancelled") != std::string::npos;
            },
            kLargeDocLoadMs))
            << log;
        EXPECT_TRUE(run.IsRunning());
        WindowAnswer answer = AnswerGauge(stays).Ask(stays);
        EXPECT_LT(answer.blamedMs, kFrozenWindowMs) << answer.Describe();
        EXPECT_NE(WindowTitle(stays), L"large.pdf - Tessary");
        EXPECT_NE(WindowText(FindToolbarEdit(stays, true)), L"1");
        PostMessageW(stays, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}

namespace {

std::string Utf8Of(const std::wstring& s) {
    return ToUtf8Temp(s.c_str());
}

// where the log first tells of the file name being opened (npos: never)
size_t OpenedAt(const std::string& log, const std::string& name) {
    const std::string mark = "CreateControllerForEngineOrFile: '";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        std::string line = log.substr(at, log.find('\n', at) - at);
        if (line.find("\\" + name + "'") != std::string::npos) {
            return at;
        }
    }
    return std::string::npos;
}

// a settings file's saved session: one window with these files at these
// pages, the tab shown numbered from 1
std::string SessionSettings(const std::vector<std::pair<std::wstring, int>>& tabs, int shown) {
    std::string text = "SessionData [\n[\nTabStates [\n";
    for (auto& [path, page] : tabs) {
        text += "[\nFilePath = " + Utf8Of(path) + "\nPageNo = " + std::to_string(page) + "\n]\n";
    }
    return text + "]\nTabIndex = " + std::to_string(shown) + "\n]\n]\n";
}

} // namespace

// A saved session whose shown tab holds 100,000 pages: both tabs come at
// once with their names, the shown one says it loads, the window answers
// all through, and each document comes up at its saved page; the shown tab
// loads before the one restored before it.
TEST(ProgramRun, ARestoredSessionLoadsWhileTheWindowAnswers) {
    TempFolder tmp;
    std::wstring large = tmp.dir + L"\\large.pdf";
    std::wstring small = tmp.dir + L"\\small.pdf";
    ASSERT_TRUE(WriteBytes(large, ManyPagesPdf(kLargeDocPages)));
    ASSERT_TRUE(WriteBytes(small, TextPdf({"one", "two", "three"})));
    std::string settings = SessionSettings({{small, 2}, {large, 4321}}, 2);
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt", settings));

    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(WindowTitle(frame), L"large.pdf - Tessary");
    bool loadingShown = false;
    AnswerGauge gauge(frame);
    WindowAnswer slowest;
    HWND pageBox = FindToolbarEdit(frame, true);
    bool shown = WaitUntil(
        [&] {
            slowest = Slower(slowest, gauge.Ask(frame));
            loadingShown |= HasChildTextStartingWith(frame, L"Loading ");
            return WindowText(pageBox) == L"4321";
        },
        kLargeDocLoadMs);
    EXPECT_TRUE(shown) << "the saved page never showed: " << Utf8Of(WindowText(pageBox));
    EXPECT_TRUE(loadingShown) << "no \"Loading ...\" while it loaded";
    EXPECT_LT(slowest.blamedMs, kFrozenWindowMs) << "the window kept its user waiting: " << slowest.Describe();
    printf("the slowest answer: %s\n", slowest.Describe().c_str());
    EXPECT_EQ(WindowTitle(frame), L"large.pdf - Tessary");

    // the other tab comes next, at its own saved page
    std::string log;
    EXPECT_TRUE(WaitUntil([&] {
        log = ReadLogFile(tmp.dir);
        return OpenedAt(log, "small.pdf") != std::string::npos;
    })) << log;
    EXPECT_LT(OpenedAt(log, "large.pdf"), OpenedAt(log, "small.pdf")) << log;
    PostMessageW(frame, WM_COMMAND, CmdPrevTab, 0);
    EXPECT_TRUE(WaitUntil([&] { return WindowTitle(frame) == L"small.pdf - Tessary"; })) << Utf8Of(WindowTitle(frame));
    EXPECT_TRUE(WaitUntil([&] { return WindowText(pageBox) == L"2"; })) << Utf8Of(WindowText(pageBox));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// A second start opens the document of the restored session's shown tab
// while its frame is made, as a first start does the command line's, and
// opens it once: its load takes that engine. The frame is first shown with
// that tab in it, not empty (the home page painted and then replaced).
TEST(ProgramRun, TheRestoredShownDocumentOpensOnceWhileTheFrameIsMade) {
    TempFolder tmp;
    std::wstring first = tmp.dir + L"\\first.pdf";
    std::wstring shown = tmp.dir + L"\\shown.pdf";
    ASSERT_TRUE(WriteBytes(first, TextPdf({"one", "two"})));
    ASSERT_TRUE(WriteBytes(shown, TextPdf({"one", "two", "three"})));
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt", SessionSettings({{first, 1}, {shown, 3}}, 2)));

    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return WindowText(FindToolbarEdit(frame, true)) == L"3"; }));
    std::string log = LogOnceFirstPagePainted(tmp.dir);
    // the start's steps are written right after the line of the first paint
    EXPECT_TRUE(WaitUntil([&] {
        log = ReadLogFile(tmp.dir);
        return log.find("startup: first page painted") != std::string::npos;
    })) << log;
    std::string openingLine = ExpectOpenedEarly(log);
    EXPECT_NE(openingLine.find("\\shown.pdf'"), std::string::npos) << openingLine;
    size_t tabAdded = log.find("startup: load: tab added");
    ASSERT_NE(tabAdded, std::string::npos) << log;
    EXPECT_LT(tabAdded, log.find("startup: frame: showing")) << log;
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// The restored tab's document, opened while the frame is made, arrives laid
// out and placed in the tab's saved view, once: a second placement after
// the first page drew the shown frame's scroll bars and toolbar again (the
// screen changed a further 60-100 ms after the page).
TEST(ProgramRun, ARestoredTabIsPlacedInItsSavedViewOnce) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\restored.pdf";
    ASSERT_TRUE(WriteBytes(doc, TextPdf({"one", "two", "three"})));
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt", SessionSettings({{doc, 2}}, 1)));

    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return WindowText(FindToolbarEdit(frame, true)) == L"2"; }));
    // the start's own steps are over when its housekeeping runs
    std::string log;
    ASSERT_TRUE(WaitUntil([&] {
        log = ReadLogFile(tmp.dir);
        return log.find("Startup: housekeeping after the first page") != std::string::npos;
    })) << log;
    const std::string placed = "DisplayModel::AfterPlace: placed at page ";
    size_t first = log.find(placed);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(atoi(log.c_str() + first + placed.size()), 2) << log.substr(first, 60);
    EXPECT_EQ(log.find(placed, first + 1), std::string::npos) << "placed twice:\n" << log;
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// A file of the command line that a restored tab already shows is not
// opened again: the page given for it applies once the tab's document,
// which loads after the start, is in.
TEST(ProgramRun, APageGivenForARestoredTabActsOnceItsDocumentIsIn) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\restored.pdf";
    ASSERT_TRUE(WriteBytes(doc, TextPdf({"one", "two", "three"})));
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt", SessionSettings({{doc, 2}}, 1)));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -page 3 \"" + doc + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    HWND pageBox = FindToolbarEdit(frame, true);
    EXPECT_TRUE(WaitUntil([&] { return WindowText(pageBox) == L"3"; })) << Utf8Of(WindowText(pageBox));
    EXPECT_EQ(WindowTitle(frame), L"restored.pdf - Tessary");
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

namespace {

// the index of the tab the frame's tab strip shows selected, -1 when none;
// and the number of tabs
int SelectedTab(HWND frame, int* count) {
    HWND strip = nullptr;
    EnumChildWindows(
        frame,
        [](HWND hwnd, LPARAM found) {
            WCHAR cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (_wcsicmp(cls, WC_TABCONTROLW) != 0) {
                return TRUE;
            }
            *(HWND*)found = hwnd;
            return FALSE;
        },
        (LPARAM)&strip);
    *count = strip ? (int)SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0) : 0;
    return strip ? (int)SendMessageW(strip, TCM_GETCURSEL, 0, 0) : -1;
}

} // namespace

// A document given on the command line is the tab shown when a saved
// session with other tabs comes back: selected in the tab strip and shown
// in the frame, also once the restored documents are in, whether it is a
// new tab or one the session had but did not show.
TEST(ProgramRun, TheCommandLineDocumentIsShownOverARestoredSession) {
    TempFolder tmp;
    std::wstring first = tmp.dir + L"\\first.pdf";
    std::wstring second = tmp.dir + L"\\second.pdf";
    std::wstring given = tmp.dir + L"\\given.pdf";
    ASSERT_TRUE(WriteBytes(first, TextPdf({"first"})));
    ASSERT_TRUE(WriteBytes(second, TextPdf({"second"})));
    ASSERT_TRUE(WriteBytes(given, TextPdf({"given", "two"})));
    // the home tab comes first, then the session's tabs
    const struct {
        const wchar_t* name;
        std::wstring path;
        int tabs;
        int selected;
    } cases[] = {
        {L"given.pdf", given, 4, 3},
        {L"first.pdf", first, 3, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(Utf8Of(c.name));
        // the session shows its second tab
        ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt", SessionSettings({{first, 1}, {second, 1}}, 2)));
        DeleteFileW((tmp.dir + L"\\tessary-log.txt").c_str());
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + c.path + L"\"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        std::wstring title = std::wstring(c.name) + L" - Tessary";
        // every document is in: nothing comes after to take the tab's place
        std::string log;
        EXPECT_TRUE(WaitUntil([&] {
            log = ReadLogFile(tmp.dir);
            return OpenedAt(log, "first.pdf") != std::string::npos && OpenedAt(log, "second.pdf") != std::string::npos &&
                   OpenedAt(log, Utf8Of(c.name)) != std::string::npos;
        })) << log;
        int count = 0;
        int selected = -1;
        EXPECT_TRUE(WaitUntil([&] {
            selected = SelectedTab(frame, &count);
            return count == c.tabs && WindowTitle(frame) == title;
        })) << Utf8Of(WindowTitle(frame)) << ", " << count << " tabs";
        EXPECT_EQ(c.selected, selected);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}

namespace {

// how often the log says a document went into its tab
int DocumentsInstalled(const std::wstring& dataDir) {
    std::string log = ReadLogFile(dataDir);
    int n = 0;
    for (size_t at = log.find("' into its tab in "); at != std::string::npos; at = log.find("' into its tab in ", at + 1)) {
        n++;
    }
    return n;
}

} // namespace

// Reload on a document of 100,000 pages (the command, or another program's
// request): the window answers while the file is read again, says it loads, and the document comes back at the page it
// was at. A reload of the file once it is damaged keeps the document shown
// and says what failed.
TEST(ProgramRun, ALargeDocumentReloadsWhileTheWindowAnswers) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\large.pdf";
    ASSERT_TRUE(WriteBytes(doc, ManyPagesPdf(kLargeDocPages)));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log -page 4321 \"" + doc + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    HWND pageBox = FindToolbarEdit(frame, true);
    ASSERT_TRUE(WaitUntil([&] { return WindowText(pageBox) == L"4321"; }, kLargeDocLoadMs))
        << Utf8Of(WindowText(pageBox));
    ASSERT_TRUE(WaitUntil([&] { return DocumentsInstalled(tmp.dir) == 1; }));

    // the Reload command, and another program's Open with a refresh
    std::wstring ddeRefresh = L"[Open(\"" + doc + L"\", 0, 0, 1)]";
    const struct {
        const char* what;
        std::function<void()> ask;
    } reloads[] = {
        {"Reload command", [&] { PostMessageW(frame, WM_COMMAND, CmdReloadDocument, 0); }},
        {"DDE refresh", [&] { EXPECT_TRUE(DDEExecute(kDdeServerName, kDdeTopicName, ddeRefresh.c_str())); }},
    };
    int installed = 1;
    for (auto& r : reloads) {
        SCOPED_TRACE(r.what);
        LoadWatch watch(frame);
        // another thread asks, as another program would: the answer to a
        // DDE command comes from the window's thread
        std::thread asking(r.ask);
        bool reloaded = watch.WaitFor([&] { return DocumentsInstalled(tmp.dir) == installed + 1; });
        asking.join();
        installed++;
        EXPECT_TRUE(reloaded) << "the document never came back";
        EXPECT_TRUE(watch.loadingShown) << "no \"Loading ...\" while it reloaded";
        EXPECT_LT(watch.slowest.blamedMs, kFrozenWindowMs) << "the window kept its user waiting: " << watch.slowest.Describe();
        EXPECT_EQ(WindowText(pageBox), L"4321");
        EXPECT_EQ(WindowTitle(frame), L"large.pdf - Tessary");
    }
    LoadWatch watch(frame);

    // the file is moved away: the user's reload says it failed, and the
    // pages stay (a reload the file watcher started meanwhile refuses the
    // command, which is given again until one fails)
    ASSERT_TRUE(MoveFileW(doc.c_str(), (doc + L".moved").c_str()));
    EXPECT_TRUE(WaitUntil([&] {
        PostMessageW(frame, WM_COMMAND, CmdReloadDocument, 0);
        return ReadLogFile(tmp.dir).find("could not be opened again, the document shown stays") != std::string::npos;
    })) << ReadLogFile(tmp.dir);
    EXPECT_EQ(WindowText(pageBox), L"4321");
    EXPECT_LT(watch.gauge.Ask(frame).blamedMs, kFrozenWindowMs);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// The next file of the folder, one of 100,000 pages, goes into the tab
// shown: the window answers while it loads, the tab says it loads, and the
// document then shows at its first page.
TEST(ProgramRun, TheNextFileInTheFolderLoadsWhileTheWindowAnswers) {
    TempFolder tmp;
    std::wstring first = tmp.dir + L"\\a.pdf";
    ASSERT_TRUE(WriteBytes(first, TextPdf({"one", "two", "three"})));
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\b.pdf", ManyPagesPdf(kLargeDocPages)));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\\data\" -page 2 \"" + first + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    HWND pageBox = FindToolbarEdit(frame, true);
    ASSERT_TRUE(WaitUntil([&] { return WindowText(pageBox) == L"2"; })) << Utf8Of(WindowText(pageBox));

    PostMessageW(frame, WM_COMMAND, CmdOpenNextFileInFolder, 0);
    LoadWatch watch(frame);
    bool shown = watch.WaitFor([&] {
        return WindowTitle(frame) == L"b.pdf - Tessary" && WindowText(pageBox) == L"1";
    });
    EXPECT_TRUE(shown) << Utf8Of(WindowTitle(frame)) << " at page " << Utf8Of(WindowText(pageBox));
    EXPECT_TRUE(watch.loadingShown) << "no \"Loading ...\" while it loaded";
    EXPECT_LT(watch.slowest.blamedMs, kFrozenWindowMs) << "the window kept its user waiting: " << watch.slowest.Describe();
    EXPECT_FALSE(HasChildTextStartingWith(frame, L"Loading ")) << "the notice stays after the load";
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// A second start of the same program and data folder while the first runs:
// without a file it asks the first for a new window and ends, unless it is
// asked for a window of its own; and with tabs off and reuse off it starts
// beside the first without taking the saved session, which is the first's.
TEST(ProgramRun, ASecondStartWithoutAFileAndTheRunningInstance) {
    TempFolder tmp;
    WriteOnePagePdf(tmp.dir + L"\\kept.pdf");
    std::wstring appdata = L"-appdata \"" + tmp.dir + L"\" ";
    TessaryRun first(TessaryExePath(), appdata);
    HWND firstFrame = first.WaitForFrame();
    ASSERT_NE(firstFrame, nullptr);
    DWORD firstPid = first.pi.dwProcessId;
    {
        TessaryRun second(TessaryExePath(), appdata);
        EXPECT_EQ(second.ExitCode(), 1u) << "the second start hands over and ends";
        EXPECT_TRUE(WaitUntil([&] { return FindWindowsOfProcess(firstPid, L"TESSARY_FRAME").size() == 2; }))
            << "the running instance opens a new window";
        for (HWND frame : FindWindowsOfProcess(firstPid, L"TESSARY_FRAME")) {
            if (frame != firstFrame) {
                PostMessageW(frame, WM_CLOSE, 0, 0);
            }
        }
        EXPECT_TRUE(WaitUntil([&] { return FindWindowsOfProcess(firstPid, L"TESSARY_FRAME").size() == 1; }));
    }
    {
        TessaryRun second(TessaryExePath(), appdata + L"-new-window");
        HWND frame = second.WaitForFrame();
        ASSERT_NE(frame, nullptr) << "-new-window without a file starts a viewer of its own";
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(second.ExitCode(), 0u);
    }
    // the saved session of the first, with tabs and reuse off
    std::string doc = ToUtf8Temp((tmp.dir + L"\\kept.pdf").c_str());
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt",
                           "ReuseInstance = false\nUseTabs = false\nRestoreSession = true\n"
                           "SessionData [\n\t[\n\t\tTabStates [\n\t\t\t[\n\t\t\t\tFilePath = " +
                               doc + "\n\t\t\t]\n\t\t]\n\t]\n]\n"));
    {
        TessaryRun second(TessaryExePath(), appdata + L"-log");
        HWND frame = second.WaitForFrame();
        ASSERT_NE(frame, nullptr) << "with reuse and tabs off a second viewer starts";
        EXPECT_EQ(WindowTitle(frame), L"Tessary") << "the session stays the first's";
        EXPECT_NE(ReadLogFile(tmp.dir).find("not restoring a session because the same exe is already running"),
                  std::string::npos);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(second.ExitCode(), 0u);
    }
    PostMessageW(firstFrame, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.ExitCode(), 0u);
}

// A viewer the registry names (here a Foxit Reader whose uninstall entry
// points at a program that writes its arguments into a file) is found at
// start-up and handed the document and its current page.
TEST(ProgramRun, AViewerFoundInTheRegistryOpensTheDocumentAtItsPage) {
    TempFolder tmp;
    std::wstring viewer = tmp.dir + L"\\FoxitReader.exe";
    ASSERT_TRUE(CopyFileW(HelperProgramPath(L"args_echo.exe").c_str(), viewer.c_str(), FALSE));
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Foxit Reader";
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"DisplayIcon", REG_SZ, viewer.c_str(),
                              (DWORD)((viewer.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    std::wstring out = tmp.dir + L"\\viewer-args.txt";
    // the viewer inherits it from the program, which inherits it from here
    SetEnvironmentVariableW(L"TESSARY_ARGS_ECHO_OUT", out.c_str());
    std::wstring doc = tmp.dir + L"\\doc.pdf";
    WriteBytes(doc, TextPdf({"one", "two", "three"}));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -page 2 \"" + doc + L"\"");
    SetEnvironmentVariableW(L"TESSARY_ARGS_ECHO_OUT", nullptr);
    HWND frame = run.WaitForFrame();
    bool onPage2 = frame && WaitUntil([&] { return WindowText(FindToolbarEdit(frame, true)) == L"2"; });
    if (onPage2) {
        PostMessageW(frame, WM_COMMAND, CmdOpenWithFoxIt, 0);
    }
    // the viewer's arguments: the document, then "/A page=2"
    std::string written;
    EXPECT_TRUE(WaitUntil([&] { return !(written = ReadFileText(out)).empty(); })) << "the viewer did not run";
    EXPECT_EQ(written, std::string(ToUtf8Temp(doc.c_str())) + "\n/A\npage=2\n");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
    ASSERT_TRUE(onPage2);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// The program's file name chooses the store installer before any option is
// read; this build carries no installer, so that run ends with 1 and never
// shows the viewer. A plain "install" in the name without an installer
// inside starts the viewer.
TEST(ProgramRun, TheFileNameChoosesTheStoreInstaller) {
    TempFolder tmp;
    const struct {
        const wchar_t* name;
        bool viewer;
    } cases[] = {
        {L"Tessary-Install-Store.exe", false},
        {L"Tessary-install.exe", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(ToUtf8Temp(c.name));
        std::wstring exe = tmp.dir + L"\\" + c.name;
        ASSERT_TRUE(CopyFileW(TessaryExePath().c_str(), exe.c_str(), FALSE));
        TessaryRun run(exe, L"-appdata \"" + tmp.dir + L"\"");
        ASSERT_TRUE(run.started);
        if (!c.viewer) {
            bool frameSeen = false;
            WaitUntil([&] {
                frameSeen |= ShowsAFrame(run.pi.dwProcessId);
                return !run.IsRunning();
            });
            EXPECT_EQ(run.ExitCode(), 1u);
            EXPECT_FALSE(frameSeen);
            continue;
        }
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}

// The automatic update check at start: due only when checks are on and a
// check (the user's first one by hand) was made more than a day ago; a due
// check asks the update address (a placeholder no one answers here) and
// notes when it did.
TEST(ProgramRun, TheAutomaticUpdateCheckRunsADayAfterTheLastCheck) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    unsigned long long twoDaysAgo =
        (((unsigned long long)now.dwHighDateTime << 32) | now.dwLowDateTime) - 2ULL * 86400 * 10000000;
    // each word as the program writes it, a signed number: a low word past
    // 2^31 written unsigned reads as the largest int and is saved changed
    std::string twoDaysAgoText =
        std::to_string((int)(twoDaysAgo >> 32)) + " " + std::to_string((int)(unsigned)(twoDaysAgo & 0xffffffff));
    const struct {
        const char* name;
        std::string settings;
        bool checks;
    } cases[] = {
        {"never checked", "CheckForUpdates = true\nTimeOfLastUpdateCheck = 0 0\n", false},
        {"checks off", "CheckForUpdates = false\nTimeOfLastUpdateCheck = " + twoDaysAgoText + "\n", false},
        {"checked two days ago", "CheckForUpdates = true\nTimeOfLastUpdateCheck = " + twoDaysAgoText + "\n", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt", c.settings));
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        std::string log;
        EXPECT_TRUE(WaitUntil([&] {
            log = ReadLogFile(tmp.dir);
            bool housekeeping = log.find("Startup: housekeeping after the first page") != std::string::npos;
            return housekeeping && (!c.checks || log.find("UpdateCheckFinish") != std::string::npos);
        })) << log;
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
        log = ReadLogFile(tmp.dir);
        EXPECT_EQ(log.find("update-check.txt?v=1.2&") != std::string::npos, c.checks) << log;
        std::string saved = ReadFileText(tmp.dir + L"\\Tessary-settings.txt");
        bool stillOld = saved.find("TimeOfLastUpdateCheck = " + twoDaysAgoText) != std::string::npos ||
                        saved.find("TimeOfLastUpdateCheck = 0 0") != std::string::npos;
        EXPECT_EQ(stillOld, !c.checks) << saved;
    }
}
