#include "app/devtools/StressTest.h"

#include "ui/frame/StressTesting.h"
#include "app/devtools/ToolOutput.h"
#include "core/GlobalPrefs.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/Timing.h"
#include "base/WindowPlacement.h"
#include "view/DisplayModel.h"
#include "view/RenderCache.h"
#include "ui/canvas/Canvas.h"
#include "ui/find/Find.h"
#include "ui/frame/Frame.h"
#include "ui/notifications/Notifications.h"
#include "ui/panels/Sidebar.h"

#include <stdlib.h>

#include <atomic>

int gStressPageTimeoutMs = kStressPageTimeoutMs;

// the files every stress test of the process opened, for the progress lines
static std::atomic<int> gStressFilesOpened{0};

// Frame and canvas timers use small ids; each stress test takes its own
// from here, so that several can run in one process.
constexpr UINT_PTR kFirstStressTimerId = 101;
static UINT_PTR gNextStressTimerId = kFirstStressTimerId;

// one in ten ticks of a page change the view
constexpr int kStressViewChangeMaxDraw = 3276;
constexpr int kStressViewChanges = 12;
// a resized side never ends up this narrow
constexpr int kStressMinSideDx = 299;

static i64 SystemTimeNow() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return ((i64)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

static void ShowStressNotification(MainWindow* win, const char* groupId, const char* msg, bool warning) {
    NotificationCreateArgs args;
    args.hwndParent = win->hwndCanvas;
    args.groupId = groupId;
    args.warning = warning;
    args.msg = msg;
    ShowNotification(args);
}

// A run that cannot test anything says so where a developer looks (the
// output, the log and the window) and, when it was to end by itself, ends
// the program with a failure rather than the exit code of a finished run.
void ReportStressTestFailure(MainWindow* win, bool exitWhenDone, const char* msg) {
    PrintAndLog("%s\n", msg);
    ShowStressNotification(win, kNotifGroupStressTestSummary, msg, true);
    if (exitWhenDone) {
        PostQuitMessage(kStressTestFailedExitCode);
    }
}

StressTest::StressTest(MainWindow* win, bool exitWhenDone, u32 seed, StressTestTally* tally)
    : win(win), hwndFrame(win->hwndFrame), exitWhenDone(exitWhenDone), rnd(seed), tally(tally) {
    timerId = gNextStressTimerId++;
}

StressTest::~StressTest() {
    KillTimer(hwndFrame, timerId);
    if (provider) {
        provider->Release();
    }
    delete pageRanges;
    delete fileRanges;
    str::Free(path);
}

void StressTest::Start(TestFileProvider* p, int nCycles) {
    provider = p;
    cycles = nCycles > 0 ? nCycles : 1;
    startTime = SystemTimeNow();
    SetTimer(hwndFrame, timerId, kStressTimerPeriodMs, nullptr);
}

i64 StressTest::SecsSinceStart() const {
    // file times count 100 ns
    return (SystemTimeNow() - startTime) / 10000000;
}

// The document of path in the window; false when it did not load there.
static bool LoadIntoWindow(MainWindow* win, const char* path) {
    // a failed load leaves the previous document in place
    DocController* prevCtrl = win->ctrl;
    LoadArgs args(path, win);
    args.replaceCurrentTab = true;
    args.noPlaceWindow = true;
    MainWindow* loadedIn = LoadDocument(&args);
    if (!loadedIn) {
        return false;
    }
    if (loadedIn != win) {
        CloseWindow(loadedIn, false, false);
        return false;
    }
    return win->ctrl && win->ctrl != prevCtrl;
}

bool StressTest::OpenFile() {
    for (;;) {
        if (maxFiles > 0 && filesCount >= maxFiles) {
            return false;
        }
        char* path = provider->NextFile();
        if (!path) {
            cycles--;
            if (cycles <= 0) {
                return false;
            }
            provider->Restart();
            // file ranges pick files of each pass through the list
            fileIndex = 0;
            continue;
        }
        fileIndex++;
        bool ok = false;
        if (!IsInStressRanges(fileRanges, fileIndex)) {
            // not one of the files to test
        } else if (IsStressTestSkippedFile(path)) {
            logf("Skipping blacklisted file: %s\n", path);
        } else {
            PrintAndLog("%d: %s\n", ++gStressFilesOpened, path);
            ok = LoadIntoWindow(win, path) && StartFile(path);
        }
        str::Free(path);
        if (ok) {
            return true;
        }
    }
}

// The loaded document's first page at fit page, its pages to render and
// its search page; false when it has no page to render.
bool StressTest::StartFile(const char* path) {
    DocController* ctrl = win->ctrl;
    ctrl->SetDisplayMode(DisplayMode::Continuous, false);
    ctrl->SetZoomVirtual(kZoomFitPage, nullptr);
    ctrl->GoToPage(1, false);
    GlobalPrefs* prefs = gGlobalPrefs;
    bool showFavorites = prefs && prefs->ShowFavorites;
    if (win->tocVisible || showFavorites) {
        SetSidebarVisibility(win, win->tocVisible, showFavorites);
    }
    pagesToRender = StressPagesToRender(pageRanges, ctrl->PageCount(), rnd);
    if (pagesToRender.Size() == 0) {
        return false;
    }
    searchPage = pagesToRender[(size_t)rnd.Next() % pagesToRender.Size()];
    currentPage = pagesToRender[0];
    pagesToRender.RemoveAt(0);
    ctrl->GoToPage(currentPage, false);
    renderStart = TimeStampNow();
    slowCount = 0;
    loadedToc = false;
    filesCount++;
    if (tally) {
        tally->filesOpened.Append(path);
    }
    if (searchPage == 1) {
        StartSearch();
    }
    char* secs = FormatSecs(SecsSinceStart());
    char* msg = str::Format("File %d (left: %d): %s, time: %s", filesCount, provider->GetFilesLeft(), path, secs);
    ShowStressNotification(win, kNotifGroupStressTestSummary, msg, false);
    str::Free(msg);
    str::Free(secs);
    return true;
}

void StressTest::StartSearch() {
    if (!win->hwndFindEdit) {
        return;
    }
    SetWindowTextW(win->hwndFindEdit, ToWStrTemp(kStressSearchText));
    FindTextFromFindBox(win, true, false);
}

// the outline and the properties, as the panes and the properties window ask
void StressTest::RequestDocumentInfo() {
    DocController* ctrl = win->ctrl;
    ctrl->GetToc();
    for (int i = 0; gAllDocumentProperties[i]; i++) {
        if (gAllDocumentProperties[i] != kPropFontList) {
            str::Free(ctrl->GetProperty(gAllDocumentProperties[i]));
        }
    }
}

void StressTest::ChangeViewAtRandom() {
    DocController* ctrl = win->ctrl;
    int change = rnd.Next() % kStressViewChanges;
    switch (change) {
        case 0:
            ctrl->SetZoomVirtual(kZoomFitPage, nullptr);
            break;
        case 1:
            ctrl->SetZoomVirtual(kZoomFitWidth, nullptr);
            break;
        case 2:
            ctrl->SetZoomVirtual(kZoomFitContent, nullptr);
            break;
        case 3:
            ctrl->SetZoomVirtual(100.f, nullptr);
            break;
        case 10:
            ctrl->SetZoomVirtual(ctrl->GetNextZoomStep(kZoomMax), nullptr);
            break;
        case 11:
            ctrl->SetZoomVirtual(ctrl->GetNextZoomStep(kZoomMin), nullptr);
            break;
        default:
            // 4 .. 9: SinglePage .. ContinuousBookView
            ctrl->SetDisplayMode((DisplayMode)(change - 3), false);
            break;
    }
}

// a side changed by -23 .. 16; one that gets too narrow grows instead
static int ResizedSide(int side, StressRandom& rnd) {
    int d = rnd.Next() % 40 - 23;
    int res = side + d;
    if (res <= kStressMinSideDx) {
        res += 3 * abs(d);
    }
    return res;
}

// the frame is told of a new size; the window itself keeps its size
void StressTest::ResizeAtRandom() {
    Rect rc = ClientRect(hwndFrame);
    int dx = ResizedSide(rc.dx, rnd);
    int dy = ResizedSide(rc.dy, rnd);
    SendMessageW(hwndFrame, WM_SIZE, SIZE_RESTORED, MAKELONG(dx, dy));
}

void StressTest::SelectTextAtRandom() {
    DisplayModel* dm = win->AsFixed();
    if (!dm) {
        return;
    }
    int pageNo = dm->ValidPageNo(currentPage) ? currentPage : 1;
    if (!dm->ValidPageNo(pageNo) || !dm->textSelection) {
        return;
    }
    double x = rnd.Next() % 640;
    double y = rnd.Next() % 480;
    if (!dm->textSelection->IsOverGlyph(pageNo, x, y)) {
        return;
    }
    dm->textSelection->StartAt(pageNo, x, y);
    double x2 = rnd.Next() % 640;
    double y2 = rnd.Next() % 480;
    dm->textSelection->SelectUpToPoint(pageNo, x2, y2);
}

bool StressTest::GoToNextPage() {
    int ms = (int)ElapsedMs(renderStart);
    char* msg = str::Format("Page %d rendered in %d ms", currentPage, ms);
    // the notification shows only the last page: the log keeps them all
    logf("StressTest::GoToNextPage: %s\n", msg);
    ShowStressNotification(win, kNotifGroupStressTestBenchmark, msg, false);
    str::Free(msg);
    if (ms > kStressSlowPageMs) {
        slowCount++;
    }
    if (slowCount > kStressMaxSlowPages || pagesToRender.Size() == 0) {
        if (OpenFile()) {
            return true;
        }
        Finished(true);
        return false;
    }
    if (!loadedToc) {
        RequestDocumentInfo();
        loadedToc = true;
    }
    if (rnd.Next() <= kStressViewChangeMaxDraw) {
        ChangeViewAtRandom();
    }
    currentPage = pagesToRender[0];
    pagesToRender.RemoveAt(0);
    win->ctrl->GoToPage(currentPage, false);
    renderStart = TimeStampNow();
    if (currentPage == searchPage) {
        StartSearch();
    }
    if (rnd.Next() % 3 == 1) {
        ResizeAtRandom();
    }
    return true;
}

void StressTest::Finished(bool success) {
    win->stressTest = nullptr;
    KillTimer(hwndFrame, timerId);
    if (success && filesCount == 0) {
        // nothing was tested: that is no success to announce
        char* msg = str::Format("Stress test found no document to test in '%s'", path ? path : "");
        ReportStressTestFailure(win, exitWhenDone, msg);
        str::Free(msg);
        delete this;
        return;
    }
    if (success) {
        char* secs = FormatSecs(SecsSinceStart());
        char* msg = str::Format("Stress test complete, rendered %d files in %s", filesCount, secs);
        PrintAndLog("%s\n", msg);
        ShowStressNotification(win, kNotifGroupStressTestSummary, msg, false);
        str::Free(msg);
        str::Free(secs);
        if (tally) {
            tally->completed = true;
        }
    }
    bool quit = exitWhenDone && gWindows.len == 1 && CanCloseWhilePrinting(win);
    CloseWindow(win, quit, false);
    delete this;
}

bool StressTest::OnTimer(UINT_PTR timerIdGot) {
    if (timerIdGot != timerId) {
        logf("OnStressTestTimer: timer %d is not the stress test's %d\n", (int)timerIdGot, (int)timerId);
        ReportIf(timerId != timerIdGot);
        return false;
    }
    KillTimer(hwndFrame, timerId);
    if (DisplayModel* dm = win->IsDocLoaded() ? win->AsFixed() : nullptr) {
        bool inCache = gRenderCache->Exists(dm, currentPage, dm->GetRotation());
        bool late = ElapsedMs(renderStart) > gStressPageTimeoutMs;
        if (inCache || late) {
            if (tally) {
                (inCache ? tally->pagesRendered : tally->pagesTimedOut)++;
            }
            if (!GoToNextPage()) {
                return true;
            }
        }
        SelectTextAtRandom();
    } else if (win->IsDocLoaded()) {
        // a help file shows its pages in a browser: nothing to wait for
        if (!GoToNextPage()) {
            return true;
        }
    } else if (!OpenFile()) {
        Finished(true);
        return true;
    }
    SetTimer(hwndFrame, timerId, kStressTimerPeriodMs, nullptr);
    return true;
}

bool OnStressTestTimer(MainWindow* win, UINT_PTR timerId) {
    if (!win || !win->stressTest) {
        return false;
    }
    return win->stressTest->OnTimer(timerId);
}
