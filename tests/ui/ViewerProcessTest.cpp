// The real Tessary.exe started with a document on its command line: its
// frame must show the page, answer a password prompt, and close cleanly.
#include <gtest/gtest.h>

#include "../base/TempFolder.h"
#include "../view/PdfMaker.h"
#include "TestFixtures.h"
#include "UiTestUtil.h"
#include "ViewerProcess.h"
#include "ui/canvas/Canvas.h"
#include "ui/dialogs/Dialogs.h"
#include "core/SettingsFile.h"
#include "base/WindowPlacement.h"
#include "ui/frame/Frame.h"
#include "ui/commands/Commands.h"

#include <commctrl.h>
#include <cstdlib>

namespace {
RECT ClientRectOnScreen(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    MapWindowPoints(hwnd, nullptr, (POINT*)&rc, 2);
    return rc;
}

// a white page in the middle with dark text in its top quarter, and the
// same (not white) canvas background at both sides
bool LooksLikeAPage(const Capture& c) {
    if (c.dx < 200 || c.dy < 200) {
        return false;
    }
    int mid = c.dx / 2;
    int whiteRows = 0;
    for (int y = 0; y < c.dy; y++) {
        whiteRows += Brightness(c.At(mid, y)) > 240;
    }
    int dark = 0;
    for (int y = 0; y < c.dy / 4; y++) {
        for (int x = 0; x < c.dx; x++) {
            dark += Brightness(c.At(x, y)) < 80;
        }
    }
    unsigned side = c.At(1, c.dy / 2);
    return whiteRows > c.dy / 2 && dark > 50 && side != 0xFFFFFFu && c.At(c.dx - 2, c.dy / 2) == side;
}

} // namespace

TEST(ViewerProcess, ShowsTheFirstPageOfAPdfGivenOnTheCommandLine) {
    std::vector<PdfPageLines> pages = {{"TESSARY VIEWER TEST PAGE ONE", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
                                       {"second page"}};
    std::string doc = TempPdfPath("tessary-ui-process.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), pages));
    ViewerProcess viewer(doc);
    ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);

    wchar_t title[256] = {};
    GetWindowTextW(frame, title, 256);
    EXPECT_EQ(0, wcsncmp(title, L"tessary-ui-process.pdf - Tessary", 32)) << title;

    HWND canvas = FindWindowExW(frame, nullptr, kCanvasClassName, nullptr);
    ASSERT_NE(nullptr, canvas);
    // The frame may still be moving into its place when the page is first
    // painted: the screen is checked until it shows the page or time runs out.
    Capture c;
    bool pageShown = PumpUntil([&] {
        c = CaptureScreenRect(ClientRectOnScreen(canvas));
        return LooksLikeAPage(c);
    });
    SaveCaptureBmp(c, "tessary-ui-process.bmp");
    EXPECT_TRUE(pageShown) << "see tessary-ui-process.bmp";

    PostMessageW(frame, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(viewer.WaitForExit(&exitCode));
    EXPECT_EQ(0u, exitCode);
    DeleteFileA(doc.c_str());
}

// Closing the last document when asked to quit ends the program, and the
// log's close lines name the frame by its handle in hex.
TEST(ViewerProcess, ClosingTheLastDocumentToQuitEndsTheProgramAndLogsTheFrame) {
    std::string doc = TempPdfPath("tessary-ui-process-quit.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"quit"}}));
    ViewerProcess viewer(doc, {}, L"-log");
    ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);
    PostMessageW(frame, WM_COMMAND, CmdCloseCurrentDocument, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(viewer.WaitForExit(&exitCode));
    EXPECT_EQ(0u, exitCode);
    std::string log = viewer.ReadLog();
    char hwnd[64];
    snprintf(hwnd, sizeof(hwnd), "hwndFrame: 0x%x, quitIfLast: 1", (unsigned)(uintptr_t)frame);
    for (const char* line : {"CloseCurrentTab: tab: 0x", "CloseTab: tab: 0x", "CloseWindow: win: 0x"}) {
        size_t at = log.find(line);
        ASSERT_NE(std::string::npos, at) << line << "\n" << log;
        std::string rest = log.substr(at, log.find('\n', at) - at);
        EXPECT_NE(std::string::npos, rest.find(hwnd)) << rest;
    }
    EXPECT_NE(std::string::npos, log.find("Calling PostQuitMessage() in CloseWindow() because closing lastWindow"));
    DeleteFileA(doc.c_str());
}

TEST(ViewerProcess, OpensAPasswordProtectedPdfThroughThePrompt) {
    std::string doc = FixturePath("encrypted-aes.pdf");
    ASSERT_FALSE(doc.empty());
    DialogAnswerer answer(L"Enter password", [](HWND dlg) {
        SetDlgItemTextW(dlg, kIdPasswordEdit, L"user");
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    ViewerProcess viewer(doc);
    ASSERT_TRUE(viewer.started);
    HWND frame = viewer.WaitForPaintedFrame();
    EXPECT_TRUE(answer.Join());
    ASSERT_NE(nullptr, frame);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(viewer.WaitForExit(&exitCode));
}

TEST(ViewerProcess, ASecondStartHandsItsFileToTheRunningInstance) {
    std::string doc1 = TempPdfPath("tessary-ui-first.pdf");
    std::string doc2 = TempPdfPath("tessary-ui-second.pdf");
    ASSERT_TRUE(WriteTextPdf(doc1.c_str(), {{"FIRST"}}));
    ASSERT_TRUE(WriteTextPdf(doc2.c_str(), {{"SECOND"}}));
    ViewerProcess first(doc1);
    ASSERT_TRUE(first.started);
    HWND frame = first.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);

    // the same program with the same data folder: it forwards and ends
    ViewerProcess second(doc2, first.dataDir.dir);
    ASSERT_TRUE(second.started);
    DWORD exitCode = 0;
    EXPECT_TRUE(second.WaitForExit(&exitCode));
    EXPECT_EQ(1u, exitCode);

    wchar_t title[256] = {};
    bool shown = PumpUntil([&] {
        GetWindowTextW(frame, title, 256);
        return wcsncmp(title, L"tessary-ui-second.pdf - Tessary", 31) == 0;
    });
    EXPECT_TRUE(shown) << title;

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(first.WaitForExit(&exitCode));
    DeleteFileA(doc1.c_str());
    DeleteFileA(doc2.c_str());
}

TEST(ViewerProcess, AFileThatDoesNotOpenLeavesAFrameSayingSo) {
    std::string doc = TempPdfPath("tessary-ui-process-broken.pdf");
    FILE* f = fopen(doc.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fputs("not a PDF at all", f);
    fclose(f);
    ViewerProcess viewer(doc);
    ASSERT_TRUE(viewer.started);
    HWND frame = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (frame = FindProcessWindow(viewer.pi.dwProcessId, kFrameClassName)); }));
    HWND canvas = FindWindowExW(frame, nullptr, kCanvasClassName, nullptr);
    ASSERT_NE(nullptr, canvas);
    // the warning over the frame's start page
    EXPECT_TRUE(PumpUntil([&] { return CanvasShowsNotice(canvas, ("Error loading " + doc).c_str()); }));
    SaveCaptureBmp(CaptureScreenRect(ClientRectOnScreen(canvas)), "tessary-ui-process-broken.bmp");
    PostMessageW(frame, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(viewer.WaitForExit(&exitCode));
    EXPECT_EQ(0u, exitCode);
    DeleteFileA(doc.c_str());
}

TEST(ViewerProcess, PrintToAnUnknownPrinterFailsQuietlyWithoutAWindow) {
    std::string pdf = TempPdfPath("tessary-print-to.pdf");
    ASSERT_TRUE(WriteTextPdf(pdf.c_str(), {{"page"}}));
    ViewerProcess viewer(pdf, {}, L"-log -silent -print-to \"No Such Printer\" -print-settings 1,fit");
    ASSERT_TRUE(viewer.started);
    DWORD code = 0;
    ASSERT_TRUE(viewer.WaitForExit(&code));
    // the exit code counts the files that failed; no message box held it
    EXPECT_EQ(code, 1u);
    std::string log = viewer.ReadLog();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.find("Printer with given name doesn't exist"), std::string::npos) << log;
    DeleteFileA(pdf.c_str());
}

// -stress-test with -exit-when-done ends by itself: with success once every
// document was rendered, with a failure for a folder that is not there
TEST(ViewerProcess, StressTestOfAFolderEndsWithItsResultInTheExitCodeAndLog) {
    TempFolder docs;
    ASSERT_TRUE(WriteTextPdf(docs.Utf8(L"a.pdf").c_str(), {{"one"}, {"two"}}));
    ASSERT_TRUE(WriteTextPdf(docs.Utf8(L"b.pdf").c_str(), {{"only"}}));
    std::string folder = docs.Utf8();
    struct Case {
        std::string path;
        DWORD exitCode;
        std::vector<std::string> logLines;
    } cases[] = {
        {folder, 0, {": " + folder + "\\a.pdf", ": " + folder + "\\b.pdf", "Stress test complete, rendered 2 files in"}},
        {folder + "\\gone", 1, {"Path '" + folder + "\\gone' doesn't exist"}},
    };
    for (const Case& c : cases) {
        ViewerProcess viewer(c.path, {}, L"-log -exit-when-done -stress-test");
        ASSERT_TRUE(viewer.started);
        DWORD code = 99;
        ASSERT_TRUE(viewer.WaitForExit(&code)) << c.path;
        EXPECT_EQ(code, c.exitCode) << c.path;
        std::string log = viewer.ReadLog();
        for (const std::string& line : c.logLines) {
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        }
    }
}

TEST(ViewerProcess, FirstFrameComesUpInItsSavedStateAndPlace) {
    Rect saved = PlaceInWorkArea(700, 500);
    std::string doc = TempPdfPath("tessary-ui-frame-state.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"STATE"}}));
    enum class Shown { Normal, Maximized, FullScreen };
    struct Case {
        const char* name;
        std::string settings;
        Shown want;
    };
    // a restored session's frame comes back in its saved state; a maximized
    // one keeps its saved place for when it is restored
    auto session = [&](int state) {
        return "SessionData [\n[\nTabStates [\n[\nFilePath = " + doc + "\n]\n]\nWindowState = " +
               std::to_string(state) + "\nWindowPos = " + SettingsRectText(saved) + "\n]\n]\n";
    };
    Case cases[] = {
        {"last window normal", "WindowState = 1\nWindowPos = " + SettingsRectText(saved) + "\n", Shown::Normal},
        {"restored session, normal", session(1), Shown::Normal},
        {"restored session, maximized", session(2), Shown::Maximized},
        // full screen, saved for the last window or for the document itself,
        // is entered again, covering the monitor
        {"last window in full screen", "WindowState = 3\n", Shown::FullScreen},
        {"document in full screen",
         "WindowState = 1\nFileStates [\n[\nFilePath = " + doc + "\nWindowState = 3\n]\n]\n", Shown::FullScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dataDir;
        ASSERT_TRUE(WriteSettingsFile(dataDir.dir, c.settings));
        ViewerProcess viewer(doc, dataDir.dir);
        ASSERT_TRUE(viewer.started);
        HWND frame = viewer.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame);
        if (c.want == Shown::FullScreen) {
            MONITORINFO mi{sizeof(mi)};
            GetMonitorInfoW(MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &mi);
            EXPECT_TRUE(PumpUntil([&] {
                return (GetWindowLongW(frame, GWL_STYLE) & WS_CAPTION) == 0 &&
                       WindowRect(frame) == ToRect(mi.rcMonitor);
            })) << "the frame is not in full screen";
        } else {
            EXPECT_EQ(c.want == Shown::Maximized, IsZoomed(frame) != 0);
            if (c.want == Shown::Maximized) {
                ShowWindow(frame, SW_RESTORE);
                PumpUntil([&] { return !IsZoomed(frame); });
            }
            EXPECT_EQ(saved, WindowRect(frame));
        }

        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(viewer.WaitForExit(&exitCode));
    }
    DeleteFileA(doc.c_str());
}

namespace {

std::string Utf8(const wchar_t* s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    std::string res(n > 0 ? n - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, -1, res.data(), n, nullptr, nullptr);
    return res;
}

struct FindChildData {
    const wchar_t* cls;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectChildOfClass(HWND hwnd, LPARAM lp) {
    auto* d = (FindChildData*)lp;
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (_wcsicmp(cls, d->cls) == 0) {
        d->found.push_back(hwnd);
    }
    return TRUE;
}

// the texts of the frame's descendants of a window class
std::vector<std::string> ChildTextsOfClass(HWND frame, const wchar_t* cls) {
    FindChildData d{cls, {}};
    EnumChildWindows(frame, CollectChildOfClass, (LPARAM)&d);
    std::vector<std::string> res;
    for (HWND h : d.found) {
        wchar_t buf[256] = {};
        GetWindowTextW(h, buf, 256);
        res.push_back(Utf8(buf));
    }
    return res;
}

// A toolbar button's text in another process: the toolbar writes it into
// memory of its own process, which is then read back.
std::string RemoteToolbarButtonText(HANDLE process, HWND frame, int cmd) {
    FindChildData d{TOOLBARCLASSNAMEW, {}};
    EnumChildWindows(frame, CollectChildOfClass, (LPARAM)&d);
    if (d.found.empty()) {
        return {};
    }
    constexpr SIZE_T kBytes = 512;
    void* remote = VirtualAllocEx(process, nullptr, kBytes, MEM_COMMIT, PAGE_READWRITE);
    if (!remote) {
        return {};
    }
    wchar_t buf[kBytes / sizeof(wchar_t)] = {};
    LRESULT n = SendMessageW(d.found[0], TB_GETBUTTONTEXTW, cmd, (LPARAM)remote);
    SIZE_T read = 0;
    if (n > 0 && n < (LRESULT)(kBytes / sizeof(wchar_t))) {
        ReadProcessMemory(process, remote, buf, (n + 1) * sizeof(wchar_t), &read);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return Utf8(buf);
}

// The menu bar of another process cannot be read under Wine (its menus live
// in the process that made them): LanguageSwitchTest reads the menus of a
// frame switched to the same languages.
TEST(ViewerProcess, StartsInTheLanguageGivenOnTheCommandLine) {
    std::string doc = TempPdfPath("tessary-ui-lang.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"one"}, {"two"}}));
    struct Case {
        const wchar_t* args;
        const char* pageLabel;
        const char* openButton; // the start of its text
        bool mirrored;
        const char* savedLang; // UiLanguage after the run (French before it)
        const char* logLine;   // "" when none is looked for
    } cases[] = {
        {L"-lang de", "Seite:", "\xc3\x96" "ffnen", false, "de", ""},
        {L"-lang ar", "\xd8\xa7\xd9\x84\xd8\xb5\xd9\x81\xd8\xad\xd8\xa9:", "\xd9\x81\xd8\xaa\xd8\xad", true, "ar",
         ""},
        // an unknown code shows English for this run, and the language the
        // user chose is kept for the next
        {L"-log -lang xx", "Page:", "Open", false, "fr", "SetCurrentLangByCode: unknown lang code: 'xx'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.args));
        TempFolder dataDir;
        ASSERT_TRUE(WriteSettingsFile(dataDir.dir, "UiLanguage = fr\n"));
        ViewerProcess viewer(doc, dataDir.dir, c.args);
        ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
        HWND frame = viewer.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame);

        std::vector<std::string> labels = ChildTextsOfClass(frame, L"Static");
        EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), c.pageLabel));
        std::string open = RemoteToolbarButtonText(viewer.pi.hProcess, frame, CmdOpenFile);
        EXPECT_EQ(0u, open.find(c.openButton)) << open;
        EXPECT_EQ(c.mirrored, (GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0);

        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(viewer.WaitForExit(&exitCode));
        std::string settings = ReadSettingsFile(dataDir.dir);
        EXPECT_NE(std::string::npos, settings.find(std::string("UiLanguage = ") + c.savedLang)) << settings;
        std::string log = ReadViewerLog(dataDir.dir);
        EXPECT_NE(std::string::npos, log.find(c.logLine)) << log;
    }
    DeleteFileA(doc.c_str());
}

} // namespace
