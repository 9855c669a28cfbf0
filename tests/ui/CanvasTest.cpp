// The fixed-page canvas in a real frame: timers and repaints, wheel scrolling
// and zooming, dragging, lost mouse capture, gestures, annotation resizing
// and the page stand-ins painted while the render thread is busy, without
// the paint ever waiting for one.
#include <gtest/gtest.h>

#include "base/DynamicFunctions.h"

#include "../view/FakeEngine.h"
#include "../view/PdfMaker.h"
#include "CanvasInputTestUtil.h"
#include "PrintTestUtil.h"
#include "HeldLocks.h"
#include "RtlTestUtil.h"
#include "UiTestUtil.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/BaseUtil.h"
#include "base/Dpi.h"
#include "base/FontCache.h"
#include "base/RenderedBitmap.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "engines/EngineMupdf.h"
#include "engines/MupdfAllocator.h"
#include "engines/PageListCache.h"
#include "view/Annotations.h"
#include "view/DisplayModel.h"
#include "view/RenderCache.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/canvas/CanvasPaint.h"
#include "base/WindowPlacement.h"
#include "ui/canvas/PreviewCache.h"
#include "ui/commands/Commands.h"
#include "ui/frame/Frame.h"
#include "ui/thumbnails/ThumbnailsPanel.h"
#include "ui/notifications/Notifications.h"

#include <atomic>
#include <set>

namespace {

// Ends the test program when a step does not come back: a wheel loop that
// never ends must fail the run, not hang it.
class Watchdog {
  public:
    explicit Watchdog(DWORD ms) : ms(ms) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~Watchdog() {
        SetEvent(done);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(done);
    }

  private:
    static DWORD WINAPI Run(void* p) {
        auto* self = (Watchdog*)p;
        if (WaitForSingleObject(self->done, self->ms) == WAIT_TIMEOUT) {
            fprintf(stderr, "Watchdog: a canvas step did not return\n");
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        return 0;
    }
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    DWORD ms;
};

i64 gFakeNow = 1;
i64 FakeClock() {
    return gFakeNow;
}
void AdvanceFakeClock(int ms) {
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    gFakeNow += freq.QuadPart * ms / 1000;
}

WPARAM WheelWp(int delta, WORD keys = 0) {
    return MAKEWPARAM(keys, (WORD)(short)delta);
}

LPARAM PointLp(int x, int y) {
    return MAKELPARAM((WORD)(short)x, (WORD)(short)y);
}

// full renders (those of the render thread) wait for the gate; the small
// stand-ins are made at once
class BusyRenderThreadEngine : public FakeEngine {
  public:
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    BusyRenderThreadEngine() : FakeEngine(3, SizeF(612, 792)) {
    }
    ~BusyRenderThreadEngine() override {
        CloseHandle(gate);
    }
    RenderedBitmap* RenderPage(RenderPageArgs& args) override {
        if (args.zoom > kPreviewMaxZoom) {
            WaitForSingleObject(gate, kFakeGateTimeoutMs);
        }
        return FakeEngine::RenderPage(args);
    }
};

// Opens gate and gives back the test's engine reference when the test ends
// (before the windows close), however it ends.
struct GateOpener {
    FakeEngine* engine;
    HANDLE gate;
    GateOpener(FakeEngine* engine, HANDLE gate) : engine(engine), gate(gate) {
        engine->AddRef();
    }
    ~GateOpener() {
        SetEvent(gate);
        engine->Release();
    }
};

// Asks for a stand-in until the cache holds it, or until a render of it was
// started and has ended (a failed page); what the cache then holds.
RenderedBitmap* RenderPreviewNow(EngineBase* engine, int pageNo, int rotation) {
    int before = PreviewRenderCountForTests();
    RenderedBitmap* bmp = nullptr;
    // (a stand-in the canvas asked for before, of another page, may end
    // first: only a second finished render without the page means none)
    PumpUntil([&] {
        bmp = GetPagePreview(engine, pageNo, rotation, UITaskFunc());
        return bmp || (PreviewRenderCountForTests() > before + 1 && !PreviewRenderPendingForTests());
    });
    return bmp;
}

// nothing is queued or rendered, and no stand-in is awaited
bool RendersAndStandInsDone() {
    EnterCriticalSection(gRenderCache->requestAccess);
    bool idle = gRenderCache->requestCount == 0 && !gRenderCache->curReq;
    LeaveCriticalSection(gRenderCache->requestAccess);
    return idle && !PreviewRenderPendingForTests();
}

// On a busy machine a gated stand-in may wait longer than its usual limit
// before the test opens the gate: a paint after that limit would abort it.
struct PatientStandIns {
    PatientStandIns() {
        gPreviewTimeLimitMs = kUiWaitMs;
    }
    ~PatientStandIns() {
        gPreviewTimeLimitMs = kPreviewTimeLimitMs;
    }
};

std::string MakeMixedHeightPdf(const std::vector<int>& heights);

class CanvasTest : public testing::Test {
  protected:
    std::vector<std::string> files;
    bool savedScrollbarInSinglePage = false;

    void SetUp() override {
        savedScrollbarInSinglePage = ViewSettings()->ScrollbarInSinglePage;
        gDeltaPerLine = WHEEL_DELTA / 3;
    }

    void TearDown() override {
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        for (const std::string& f : files) {
            DeleteFileA(f.c_str());
        }
        ViewSettings()->ScrollbarInSinglePage = savedScrollbarInSinglePage;
        SetWheelClockForTests(nullptr);
        UpdateDeltaPerLine();
    }

    MainWindow* LoadPdf(const char* name, int nPages, MainWindow* win = nullptr) {
        std::vector<PdfPageLines> pages;
        for (int i = 1; i <= nPages; i++) {
            pages.push_back({"Page " + std::to_string(i), "Some text on the page"});
        }
        std::string path = TempPdfPath(name);
        EXPECT_TRUE(WriteTextPdf(path.c_str(), pages));
        files.push_back(path);
        return LoadPath(path, win);
    }

    // a window over a PDF whose pages are 612 points wide and of the given heights
    MainWindow* LoadPdfOfHeights(const char* name, const std::vector<int>& heights) {
        std::string path = TempPdfPath(name);
        EXPECT_TRUE(WritePdf(path.c_str(), MakeMixedHeightPdf(heights)));
        files.push_back(path);
        return LoadPath(path, nullptr);
    }

    // a window over engine (which takes one reference); the file on disk
    // only names the document
    MainWindow* LoadWithEngine(const char* name, EngineBase* engine) {
        std::string path = TempPdfPath(name);
        EXPECT_TRUE(WriteTextPdf(path.c_str(), {{"one"}, {"two"}, {"three"}}));
        files.push_back(path);
        LoadArgs args(path.c_str(), nullptr);
        args.engine = engine;
        return LoadDocument(&args);
    }

    // the same at 100%, above the stand-ins' zoom whatever size an earlier
    // test left the frame at
    MainWindow* LoadWithEngineAtFullSize(const char* name, EngineBase* engine) {
        float defaultZoom = gGlobalPrefs->defaultZoomFloat;
        gGlobalPrefs->defaultZoomFloat = 100.f;
        MainWindow* win = LoadWithEngine(name, engine);
        gGlobalPrefs->defaultZoomFloat = defaultZoom;
        return win;
    }

    static void SetZoom(MainWindow* win, float zoom) {
        SmartZoom(win, zoom, nullptr, false);
    }
};

} // namespace

TEST(CanvasTimers, EveryTimerHasItsOwnId) {
    std::set<UINT_PTR> ids;
    for (UINT_PTR id : kCanvasTimerIds) {
        EXPECT_TRUE(ids.insert(id).second) << "timer id " << id << " used twice";
        EXPECT_LT(id, kFirstNonCanvasTimerId);
    }
    EXPECT_EQ(std::size(kCanvasTimerIds), ids.size());
}

TEST_F(CanvasTest, DelayedRepaintsCoalesceAndStartAgainAfterEachKill) {
    // a frame without a document: no render result asks for a repaint of
    // its own in between
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    uitask::DrainQueue();
    ScheduleRepaint(win, 250);
    ScheduleRepaint(win, 250);
    uitask::DrainQueue();
    UINT_PTR first = win->delayedRepaintTimer;
    EXPECT_EQ(kRepaintTimerId, first);
    // the timer fires: the next request starts a new one
    SendMessageW(win->hwndCanvas, WM_TIMER, kRepaintTimerId, 0);
    EXPECT_EQ(0u, win->delayedRepaintTimer);
    ScheduleRepaint(win, 250);
    uitask::DrainQueue();
    EXPECT_EQ(kRepaintTimerId, win->delayedRepaintTimer);
    // killed from outside the tick: forgotten as well
    KillRepaintTimer(win);
    EXPECT_EQ(0u, win->delayedRepaintTimer);
    ScheduleRepaint(win, 250);
    uitask::DrainQueue();
    EXPECT_EQ(kRepaintTimerId, win->delayedRepaintTimer);
}

TEST_F(CanvasTest, WheelZoomStepsWithinAGestureAndRestartsAfterAPause) {
    MainWindow* win = LoadPdf("tessary-canvas-zoom.pdf", 2);
    ASSERT_NE(nullptr, win);
    SetZoom(win, 100);
    SetWheelClockForTests(FakeClock);
    AdvanceFakeClock(1000);
    struct Step {
        int delta;
        int afterMs;
        float zoom;
    };
    const Step steps[] = {
        {WHEEL_DELTA, 0, 110},             // a new gesture from 100 %
        {WHEEL_DELTA, 50, 120},            // within 150 ms: from the same start
        {WHEEL_DELTA, 149, 130},
        {WHEEL_DELTA, 150, 143},           // a pause of 150 ms: from 130 %
        {30, 10, 130 * 1.4f},              // a touchpad's fine delta counts as itself
        {-WHEEL_DELTA, 200, 182 / 1.1f},   // zooming out divides
    };
    for (const Step& s : steps) {
        AdvanceFakeClock(s.afterMs);
        SendMessageW(win->hwndCanvas, WM_MOUSEWHEEL, WheelWp(s.delta, MK_CONTROL), 0);
        EXPECT_NEAR(s.zoom, win->ctrl->GetZoomVirtual(true), 0.6f) << "delta " << s.delta << " after " << s.afterMs;
    }
}

TEST_F(CanvasTest, WheelZoomInAnotherWindowStartsFromThatWindowsZoom) {
    MainWindow* a = LoadPdf("tessary-canvas-zoom-a.pdf", 1);
    ASSERT_NE(nullptr, a);
    MainWindow* b = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(b, LoadPdf("tessary-canvas-zoom-b.pdf", 1, b));
    SetZoom(a, 100);
    SetZoom(b, 200);
    SetWheelClockForTests(FakeClock);
    AdvanceFakeClock(1000);
    SendMessageW(a->hwndCanvas, WM_MOUSEWHEEL, WheelWp(WHEEL_DELTA, MK_CONTROL), 0);
    EXPECT_NEAR(110, a->ctrl->GetZoomVirtual(true), 0.6f);
    AdvanceFakeClock(10);
    SendMessageW(b->hwndCanvas, WM_MOUSEWHEEL, WheelWp(WHEEL_DELTA, MK_CONTROL), 0);
    EXPECT_NEAR(220, b->ctrl->GetZoomVirtual(true), 0.6f);
}

TEST_F(CanvasTest, WheelTurnsPagesWhereThePageDoesNotScroll) {
    MainWindow* win = LoadPdf("tessary-canvas-turn.pdf", 4);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    struct Case {
        const char* name;
        DisplayMode mode;
        float zoom;
        bool scrollbarInSinglePage;
        // notches down that still leave page 1, and the page one more shows
        int notchesOnPage1;
    };
    const Case cases[] = {
        {"single page, scroll bar counts pages", DisplayMode::SinglePage, kZoomFitPage, true, 0},
        {"continuous, fit content", DisplayMode::Continuous, kZoomFitContent, false, 2},
    };
    for (const Case& c : cases) {
        ViewSettings()->ScrollbarInSinglePage = c.scrollbarInSinglePage;
        win->ctrl->SetDisplayMode(c.mode, false);
        SetZoom(win, c.zoom);
        // fitting the content lays out again once its boxes are read, which
        // waits for a render to let go of the document
        EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
        win->ctrl->GoToPage(1, false);
        win->wheelAccumDelta = 0;
        for (int i = 0; i < c.notchesOnPage1; i++) {
            SendMessageW(win->hwndCanvas, WM_MOUSEWHEEL, WheelWp(-WHEEL_DELTA), 0);
            EXPECT_EQ(1, dm->CurrentPageNo()) << c.name << ", notch " << i + 1;
        }
        SendMessageW(win->hwndCanvas, WM_MOUSEWHEEL, WheelWp(-WHEEL_DELTA), 0);
        EXPECT_EQ(2, dm->CurrentPageNo()) << c.name;
    }

    // a single page that scrolls: at its end the wheel shows the next
    // page, and back up the previous one from its bottom. The frame is made
    // wider than high, so that the page at its width is higher than the
    // canvas whatever size the tests before left frames at.
    ShowWindow(win->hwndFrame, SW_RESTORE);
    MoveWindow(win->hwndFrame, 0, 0, 1000, 640, TRUE);
    ViewSettings()->ScrollbarInSinglePage = false;
    win->ctrl->SetDisplayMode(DisplayMode::SinglePage, false);
    SetZoom(win, kZoomFitWidth);
    win->ctrl->GoToPage(1, false);
    ASSERT_TRUE(dm->NeedVScroll());
    SendMessageW(win->hwndCanvas, WM_VSCROLL, SB_BOTTOM, 0);
    win->wheelAccumDelta = 0;
    SendMessageW(win->hwndCanvas, WM_MOUSEWHEEL, WheelWp(-WHEEL_DELTA), 0);
    EXPECT_EQ(2, dm->CurrentPageNo());
    EXPECT_EQ(0, dm->GetScrollY());
    SendMessageW(win->hwndCanvas, WM_MOUSEWHEEL, WheelWp(WHEEL_DELTA), 0);
    EXPECT_EQ(1, dm->CurrentPageNo());
    EXPECT_GT(dm->GetScrollY(), 0);
}

TEST_F(CanvasTest, WheelsWithNoOrScreenLinesPerNotchEnd) {
    MainWindow* win = LoadPdf("tessary-canvas-lines.pdf", 3);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    win->ctrl->SetDisplayMode(DisplayMode::Continuous, false);
    SetZoom(win, 400);
    ASSERT_TRUE(dm->NeedHScroll() && dm->NeedVScroll());
    Watchdog watchdog(60000);

    gDeltaPerLine = 0;
    Rect before = dm->GetViewPort();
    SendMessageW(win->hwndCanvas, WM_MOUSEHWHEEL, WheelWp(WHEEL_DELTA), 0);
    SendMessageW(win->hwndCanvas, WM_MOUSEWHEEL, WheelWp(-WHEEL_DELTA), 0);
    EXPECT_EQ(before, dm->GetViewPort());

    // a screen per notch: one page of scrolling per notch, both ways
    gDeltaPerLine = -1;
    int pageDx = dm->GetViewPort().dx;
    SendMessageW(win->hwndCanvas, WM_MOUSEHWHEEL, WheelWp(WHEEL_DELTA), 0);
    int x = dm->GetViewPort().x;
    EXPECT_GT(x, before.x);
    EXPECT_LE(x - before.x, pageDx);
    SendMessageW(win->hwndCanvas, WM_MOUSEWHEEL, WheelWp(-WHEEL_DELTA), 0);
    EXPECT_GT(dm->GetViewPort().y, before.y);
    SendMessageW(win->hwndCanvas, WM_MOUSEHWHEEL, WheelWp(-WHEEL_DELTA), 0);
    EXPECT_EQ(before.x, dm->GetViewPort().x);
}

TEST_F(CanvasTest, DraggingScrollsAndALostCaptureEndsTheDrag) {
    MainWindow* win = LoadPdf("tessary-canvas-drag.pdf", 3);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    win->ctrl->SetDisplayMode(DisplayMode::Continuous, false);
    SetZoom(win, 200);
    int y0 = dm->GetScrollY();

    SendMessageW(win->hwndCanvas, WM_RBUTTONDOWN, MK_RBUTTON, PointLp(100, 300));
    EXPECT_EQ(MouseAction::Dragging, win->mouseAction);
    EXPECT_EQ(win->hwndCanvas, GetCapture());
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_RBUTTON, PointLp(100, 240));
    EXPECT_EQ(y0 + 60, dm->GetScrollY());

    // another window takes the mouse: the drag is over, and later moves
    // and the release neither scroll nor open a menu
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetCapture(other);
    EXPECT_EQ(MouseAction::None, win->mouseAction);
    ReleaseCapture();
    DestroyWindow(other);
    int y1 = dm->GetScrollY();
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_RBUTTON, PointLp(100, 100));
    EXPECT_EQ(y1, dm->GetScrollY());

    // a left drag with Shift held (no selection) scrolls the same way
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, PointLp(100, 300));
    EXPECT_EQ(MouseAction::Dragging, win->mouseAction);
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, PointLp(100, 250));
    // released 20 pixels further up than the last move: the release moves
    // the document like any move (20 more), not by another rule
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, PointLp(100, 230));
    EXPECT_EQ(y1 + 70, dm->GetScrollY());
    EXPECT_EQ(MouseAction::None, win->mouseAction);
    EXPECT_NE(win->hwndCanvas, GetCapture());
}

// A left or right click while auto-scrolling only ends the scrolling: no
// drag follows the pointer, and the right click opens no context menu.
TEST_F(CanvasTest, AClickDuringAutoScrollOnlyEndsIt) {
    MainWindow* win = LoadPdf("tessary-canvas-auto-end.pdf", 3);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    win->ctrl->SetDisplayMode(DisplayMode::Continuous, false);
    SetZoom(win, 200);
    ContextMenuCatcher menus;
    struct {
        const char* name;
        UINT down, up;
        WPARAM button;
    } presses[] = {
        {"left", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON},
        {"right", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        SendMessageW(win->hwndCanvas, WM_MBUTTONDOWN, MK_MBUTTON, PointLp(200, 200));
        SendMessageW(win->hwndCanvas, WM_MBUTTONUP, 0, PointLp(200, 200));
        ASSERT_EQ(MouseAction::Scrolling, win->mouseAction);
        SendMessageW(win->hwndCanvas, press.down, press.button, PointLp(200, 300));
        EXPECT_EQ(MouseAction::None, win->mouseAction);
        EXPECT_NE(win->hwndCanvas, GetCapture());
        int y = dm->GetScrollY();
        SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, press.button, PointLp(200, 200));
        SendMessageW(win->hwndCanvas, press.up, 0, PointLp(200, 200));
        EXPECT_EQ(y, dm->GetScrollY()) << "the press started a drag";
        EXPECT_EQ(0, menus.menu.count);
        EXPECT_FALSE(KillTimer(win->hwndCanvas, kAutoScrollTimerId)) << "auto-scroll still ticks";
    }
}

TEST_F(CanvasTest, MiddleClickAutoScrollsUntilClickedAgainOrFocusGoes) {
    MainWindow* win = LoadPdf("tessary-canvas-auto.pdf", 3);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    win->ctrl->SetDisplayMode(DisplayMode::Continuous, false);
    SetZoom(win, 200);
    int y0 = dm->GetScrollY();

    SendMessageW(win->hwndCanvas, WM_MBUTTONDOWN, MK_MBUTTON, PointLp(200, 200));
    SendMessageW(win->hwndCanvas, WM_MBUTTONUP, 0, PointLp(200, 200));
    EXPECT_EQ(MouseAction::Scrolling, win->mouseAction);
    // 35 pixels below the click: 3 pixels per tick (truncated)
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, PointLp(200, 235));
    EXPECT_EQ(3, win->yScrollSpeed);
    SendMessageW(win->hwndCanvas, WM_TIMER, kAutoScrollTimerId, 0);
    SendMessageW(win->hwndCanvas, WM_TIMER, kAutoScrollTimerId, 0);
    EXPECT_EQ(y0 + 6, dm->GetScrollY());
    SendMessageW(win->hwndCanvas, WM_MBUTTONDOWN, MK_MBUTTON, PointLp(200, 235));
    EXPECT_EQ(MouseAction::None, win->mouseAction);

    SendMessageW(win->hwndCanvas, WM_MBUTTONDOWN, MK_MBUTTON, PointLp(200, 200));
    EXPECT_EQ(MouseAction::Scrolling, win->mouseAction);
    SendMessageW(win->hwndFrame, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(MouseAction::None, win->mouseAction);
    // the timer is gone: a stray tick scrolls nothing
    EXPECT_FALSE(KillTimer(win->hwndCanvas, kAutoScrollTimerId));
    int y1 = dm->GetScrollY();
    SendMessageW(win->hwndCanvas, WM_TIMER, kAutoScrollTimerId, 0);
    EXPECT_EQ(y1, dm->GetScrollY());
}

TEST_F(CanvasTest, ContextMenuPointComesFromTheKeyboardOnlyForMinusOne) {
    MainWindow* win = LoadPdf("tessary-canvas-menu.pdf", 1);
    ASSERT_NE(nullptr, win);
    static Point shownAt;
    static int shown;
    shown = 0;
    auto prev = gCanvasContextMenuHandler;
    gCanvasContextMenuHandler = [](MainWindow*, int x, int y) {
        shownAt = Point(x, y);
        shown++;
    };
    POINT origin = {0, 0};
    ClientToScreen(win->hwndCanvas, &origin);
    // a screen point is converted, also one with a -1 coordinate
    SendMessageW(win->hwndCanvas, WM_CONTEXTMENU, (WPARAM)win->hwndCanvas, PointLp(origin.x + 30, origin.y + 40));
    EXPECT_EQ(Point(30, 40), shownAt);
    SendMessageW(win->hwndCanvas, WM_CONTEXTMENU, (WPARAM)win->hwndCanvas, PointLp(-1, origin.y + 40));
    EXPECT_EQ(40, shownAt.y);
    EXPECT_EQ(0, shownAt.x) << "left of the canvas is clamped to 0";
    EXPECT_EQ(2, shown);
    gCanvasContextMenuHandler = prev;
}

// The system leaves rotation (and one-finger panning across) out unless a
// window asks: every canvas asks for all gestures, which the system then
// hands it.
TEST_F(CanvasTest, EveryCanvasAsksForAllGestures) {
    static std::vector<std::pair<HWND, DWORD>> asked;
    asked.clear();
    FnSetGestureConfig prev = DynSetGestureConfig;
    DynSetGestureConfig = [](HWND hwnd, DWORD, UINT n, PGESTURECONFIG gc, UINT) -> BOOL {
        for (UINT i = 0; i < n; i++) {
            if (gc[i].dwID == 0) {
                asked.push_back({hwnd, gc[i].dwWant});
            }
        }
        return TRUE;
    };
    MainWindow* win = LoadPdf("tessary-canvas-gestures.pdf", 1);
    DynSetGestureConfig = prev;
    ASSERT_NE(nullptr, win);
    std::pair<HWND, DWORD> all = {win->hwndCanvas, (DWORD)GC_ALLGESTURES};
    EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), all));
}

TEST_F(CanvasTest, GestureZoomNeedsAKnownStartDistance) {
    MainWindow* win = LoadPdf("tessary-canvas-touch.pdf", 1);
    ASSERT_NE(nullptr, win);
    SetZoom(win, 100);
    GESTUREINFO gi = {};
    gi.cbSize = sizeof(gi);
    gi.dwID = GID_ZOOM;
    // a pinch that starts at distance 0 must not divide by it
    gi.dwFlags = GF_BEGIN;
    gi.ullArguments = 0;
    OnGestureInfo(win, gi);
    gi.dwFlags = 0;
    gi.ullArguments = 200;
    OnGestureInfo(win, gi);
    EXPECT_NEAR(100, win->ctrl->GetZoomVirtual(true), 0.1f);
    // from 200 to 300: 150 %
    gi.ullArguments = 300;
    OnGestureInfo(win, gi);
    EXPECT_NEAR(150, win->ctrl->GetZoomVirtual(true), 0.6f);
}

// a gesture as the canvas reads it from the system
static void Gesture(MainWindow* win, DWORD id, DWORD flags, Point at, u64 arg = 0) {
    GESTUREINFO gi = {};
    gi.cbSize = sizeof(gi);
    gi.dwID = id;
    gi.dwFlags = flags;
    gi.ptsLocation = {(SHORT)at.x, (SHORT)at.y};
    gi.ullArguments = arg;
    OnGestureInfo(win, gi);
}

// The other gestures as the canvas gets them (this screen has no touch
// input): a pan moves the document, a fast flick where the page cannot
// scroll sideways turns the page, a rotation past 45 degrees turns the
// pages by 90, a two-finger tap toggles full screen and a press-and-tap
// toggles the zoom.
TEST_F(CanvasTest, GesturesPanFlickRotateAndTap) {
    MainWindow* win = LoadPdf("tessary-canvas-gestures.pdf", 3);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    SetZoom(win, 100);
    auto gesture = [&](DWORD id, DWORD flags, Point at, u64 arg = 0) { Gesture(win, id, flags, at, arg); };
    int y0 = dm->GetScrollY();
    gesture(GID_PAN, GF_BEGIN, Point(300, 400));
    gesture(GID_PAN, 0, Point(300, 340));
    EXPECT_EQ(y0 + 60, dm->GetScrollY()) << "a pan moves the document with the finger";
    gesture(GID_PAN, GF_END, Point(300, 340));

    // the whole page width shows: a flick to the left goes to the next page
    SetZoom(win, kZoomFitPage);
    ASSERT_FALSE(dm->NeedHScroll());
    int page = win->ctrl->CurrentPageNo();
    gesture(GID_PAN, GF_BEGIN, Point(400, 300));
    gesture(GID_PAN, GF_INERTIA, Point(340, 300));
    EXPECT_EQ(page + 1, win->ctrl->CurrentPageNo());

    // arg 0 is a half turn clockwise in the gesture's measure (+180): half
    // turns and quarter turns
    int rotation = dm->GetRotation();
    gesture(GID_ROTATE, GF_BEGIN, Point(300, 300), 0);
    gesture(GID_ROTATE, GF_END, Point(300, 300), 65535 * 3 / 8);
    EXPECT_EQ((rotation + 90) % 360, dm->GetRotation()) << "a quarter turn clockwise";

    // only a shown frame goes full screen, where the policies allow it
    GrantAllPermissions grant;
    ShowWindow(win->hwndFrame, SW_SHOW);
    gesture(GID_TWOFINGERTAP, GF_BEGIN | GF_END, Point(300, 300));
    EXPECT_TRUE(PumpUntil([&] { return win->isFullScreen; }));
    gesture(GID_TWOFINGERTAP, GF_BEGIN | GF_END, Point(300, 300));
    EXPECT_TRUE(PumpUntil([&] { return !win->isFullScreen; }));

    float before = win->ctrl->GetZoomVirtual(false);
    gesture(GID_PRESSANDTAP, GF_BEGIN, Point(300, 300));
    EXPECT_NE(before, win->ctrl->GetZoomVirtual(false));
}

// What the gestures test above leaves: a flick to the right where the page
// cannot scroll sideways goes back a page and shows its right end; a
// rotation turns by its angle only when it ends (past 120 degrees either way
// a half turn, past 45 a quarter turn, within 45 nothing); a gesture whose
// information cannot be read is only closed; without the gesture calls the
// message is left to the system.
namespace {
int gGestureClosed = 0;
GESTUREINFO gGestureRead = {};
BOOL WINAPI ReadNoGesture(HGESTUREINFO, PGESTUREINFO) {
    return FALSE;
}
BOOL WINAPI ReadTheGesture(HGESTUREINFO, PGESTUREINFO gi) {
    *gi = gGestureRead;
    return TRUE;
}
BOOL WINAPI CountGestureClose(HGESTUREINFO) {
    gGestureClosed++;
    return TRUE;
}
// the gesture's argument for a rotation by degrees (clockwise positive)
u64 RotationArg(double degrees) {
    return (u64)((360 - degrees) / 720 * 65535 + 0.5);
}
} // namespace

TEST_F(CanvasTest, GestureFlickBackRotationAnglesAndUnreadableGestures) {
    MainWindow* win = LoadPdf("tessary-canvas-gesture-edges.pdf", 3);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    auto gesture = [&](DWORD id, DWORD flags, Point at, u64 arg = 0) { Gesture(win, id, flags, at, arg); };
    SetZoom(win, kZoomFitPage);
    ASSERT_FALSE(dm->NeedHScroll());
    win->ctrl->GoToPage(2, false);
    gesture(GID_PAN, GF_BEGIN, Point(340, 300));
    gesture(GID_PAN, GF_INERTIA, Point(400, 300));
    EXPECT_EQ(1, win->ctrl->CurrentPageNo());
    EXPECT_EQ(dm->GetCanvasSize().dx - dm->GetViewPort().dx, dm->GetViewPort().x);
    // the pan ended with the flick: moving on pans nothing
    int y = dm->GetViewPort().y;
    gesture(GID_PAN, 0, Point(400, 200));
    EXPECT_EQ(y, dm->GetViewPort().y);

    struct Case {
        double degrees;
        DWORD flags;
        int turn;
    } cases[] = {
        {150, GF_END, 180}, {-150, GF_END, 180}, {60, GF_END, 90},  {-60, GF_END, 270},
        {30, GF_END, 0},    {-30, GF_END, 0},    {60, GF_BEGIN, 0}, {60, GF_END | GF_INERTIA, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, flags " << c.flags);
        dm->RotateBy(-dm->GetRotation());
        gesture(GID_ROTATE, c.flags, Point(300, 300), RotationArg(c.degrees));
        EXPECT_EQ(c.turn, dm->GetRotation());
    }

    // through the canvas's message: read, handled, closed; unreadable: only
    // closed; no gesture calls: neither read nor closed
    FnGetGestureInfo read = DynGetGestureInfo;
    FnCloseGestureInfoHandle close = DynCloseGestureInfoHandle;
    DynCloseGestureInfoHandle = CountGestureClose;
    gGestureRead = {};
    gGestureRead.cbSize = sizeof(GESTUREINFO);
    gGestureRead.dwID = GID_ROTATE;
    gGestureRead.dwFlags = GF_END;
    gGestureRead.ullArguments = RotationArg(60);
    struct Api {
        FnGetGestureInfo read;
        int closed;
        int turn;
    } apis[] = {{ReadTheGesture, 1, 90}, {ReadNoGesture, 1, 0}, {nullptr, 0, 0}};
    for (const Api& a : apis) {
        dm->RotateBy(-dm->GetRotation());
        gGestureClosed = 0;
        DynGetGestureInfo = a.read;
        EXPECT_EQ(0, SendMessageW(win->hwndCanvas, WM_GESTURE, 0, 0x1234));
        EXPECT_EQ(a.closed, gGestureClosed);
        EXPECT_EQ(a.turn, dm->GetRotation());
    }
    DynGetGestureInfo = read;
    DynCloseGestureInfoHandle = close;
}

TEST_F(CanvasTest, ResizingKeepsTheMinimumSizeAtTheOppositeCorner) {
    MainWindow* win = LoadPdf("tessary-canvas-resize.pdf", 1);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    SetZoom(win, 100);
    for (int rotation : {0, 90}) {
        dm->RotateBy(rotation);
        RectF orig(100, 100, 50, 40);
        Rect s = dm->CvtToScreen(1, orig);
        // the screen top-left handle dragged far past the opposite corner
        Point start(s.x, s.y);
        RectF r = ResizedAnnotationRect(dm, 1, orig, 1, start, Point(s.x + 500, s.y + 500));
        EXPECT_NEAR(kMinAnnotationSize, r.dx, 1.5f) << "rotation " << rotation;
        EXPECT_NEAR(kMinAnnotationSize, r.dy, 1.5f) << "rotation " << rotation;
        // the screen's bottom-right corner stays where it was
        Rect after = dm->CvtToScreen(1, r);
        EXPECT_NEAR(s.x + s.dx, after.x + after.dx, 2) << "rotation " << rotation;
        EXPECT_NEAR(s.y + s.dy, after.y + after.dy, 2) << "rotation " << rotation;
        // a right-edge drag on screen widens what is on screen
        RectF wider = ResizedAnnotationRect(dm, 1, orig, 4, start, Point(s.x + 20, s.y));
        Rect w = dm->CvtToScreen(1, wider);
        EXPECT_NEAR(s.dx + 20, w.dx, 2) << "rotation " << rotation;
        EXPECT_NEAR(s.dy, w.dy, 2) << "rotation " << rotation;
    }
}

TEST_F(CanvasTest, PreviewCacheBelongsToOneLiveEngine) {
    // (a stand-in that takes over its time limit on a busy machine is given
    // up, and this test would find none)
    PatientStandIns patient;
    MainWindow* win = LoadPdf("tessary-canvas-preview.pdf", 2);
    ASSERT_NE(nullptr, win);
    EngineBase* first = win->AsFixed()->GetEngine();
    // the canvas may have asked for this one already for a stand-in while
    // the render thread was busy (with the thumbnails panel, say)
    RenderedBitmap* bmp = RenderPreviewNow(first, 1, 0);
    ASSERT_NE(nullptr, bmp);
    int renders = PreviewRenderCountForTests();
    // capped: a US Letter page at most 0.45 of its size
    EXPECT_LE(bmp->GetSize().dx, kPreviewMaxDx);
    EXPECT_LE(bmp->GetSize().dy, kPreviewMaxDy);
    EXPECT_EQ(bmp, GetPagePreview(first, 1, 0, UITaskFunc()));
    RenderedBitmap* turned = RenderPreviewNow(first, 1, 90);
    ASSERT_NE(nullptr, turned);
    EXPECT_GT(turned->GetSize().dx, turned->GetSize().dy) << "rotation is part of the key";
    EXPECT_EQ(renders + 1, PreviewRenderCountForTests());
    EXPECT_EQ(first, PreviewCacheEngineForTests());

    // the document closes: the cache lets go of its engine
    CloseCurrentTab(win, false);
    EXPECT_EQ(nullptr, PreviewCacheEngineForTests());
    MainWindow* again = LoadPdf("tessary-canvas-preview2.pdf", 2, win);
    ASSERT_NE(nullptr, again);
    // the canvas asks for stand-ins of the pages it shows until their renders
    // are in: counted from then on, only the one asked for here renders
    ASSERT_TRUE(PumpUntil(RendersAndStandInsDone));
    // whatever address the new engine got, its page 1 is rendered anew (the
    // turned one, which only the first engine had and the canvas never asks for)
    renders = PreviewRenderCountForTests();
    ASSERT_NE(nullptr, RenderPreviewNow(again->AsFixed()->GetEngine(), 1, 90));
    EXPECT_EQ(renders + 1, PreviewRenderCountForTests());
}

TEST_F(CanvasTest, FailedPreviewIsRememberedAndTheRestOfThePageShowsWhy) {
    auto* engine = new FakeEngine(2, SizeF(612, 792));
    engine->failRenders = true;
    EXPECT_EQ(nullptr, RenderPreviewNow(engine, 1, 0));
    int renders = PreviewRenderCountForTests();
    EXPECT_EQ(nullptr, GetPagePreview(engine, 1, 0, UITaskFunc()));
    EXPECT_EQ(renders, PreviewRenderCountForTests()) << "a failed stand-in is not tried on every paint";
    ForgetPagePreviews(engine);
    EXPECT_EQ(nullptr, PreviewCacheEngineForTests());
    engine->Release();
}

TEST_F(CanvasTest, StandInThatDoesNotComeBackIsAbortedAndCountsAsFailed) {
    auto* engine = new FakeEngine(2, SizeF(612, 792));
    engine->gateRenders = true;
    int renders = PreviewRenderCountForTests();
    // nobody waits for it; a paint after the time limit gives up on it
    auto askedUntilAborted = [&] {
        EXPECT_EQ(nullptr, GetPagePreview(engine, 2, 0, UITaskFunc()));
        return engine->abortedRenders > 0;
    };
    ASSERT_TRUE(PumpUntil(askedUntilAborted, kPreviewTimeLimitMs + kUiWaitMs));
    EXPECT_FALSE(PreviewRenderPendingForTests());
    EXPECT_EQ(nullptr, GetPagePreview(engine, 2, 0, UITaskFunc()));
    EXPECT_EQ(renders + 1, PreviewRenderCountForTests()) << "an aborted stand-in counts as failed";
    ForgetPagePreviews(engine);
    SetEvent(engine->renderGate);
    // the preview thread lets go of the engine once its render ended
    PumpUntil([&] { return engine->refCount == 1; });
    EXPECT_EQ(1, engine->refCount);
    engine->Release();
}

// A stand-in of a page whose document another thread keeps for good (as a
// render given up on keeps its locks) is given up at its time limit, and
// the preview thread is then free for the stand-ins of another document.
TEST_F(CanvasTest, AStandInOfAKeptDocumentLeavesThePreviewThreadToOthers) {
    MainWindow* win = LoadPdf("tessary-canvas-kept.pdf", 2);
    ASSERT_NE(nullptr, win);
    auto* kept = AsEngineMupdf(win->AsFixed()->GetEngine());
    ASSERT_NE(nullptr, kept);
    // the window's own pages and stand-ins are done: nothing else asks
    ASSERT_TRUE(PumpUntil(RendersAndStandInsDone));
    std::atomic<bool> letGo{false};
    HeldLocks held({&kept->pagesLock, kept->docLock}, [&] { return letGo.load(); });
    // a rotation the canvas never asked for: its stand-in is rendered anew
    int renders = PreviewRenderCountForTests();
    ASSERT_TRUE(PumpUntil([&] {
        GetPagePreview(kept, 2, 90, UITaskFunc());
        return PreviewRenderCountForTests() > renders && !PreviewRenderPendingForTests();
    })) << "the stand-in was not given up";

    auto* other = new FakeEngine(1, SizeF(612, 792));
    EXPECT_NE(nullptr, RenderPreviewNow(other, 1, 0));
    EXPECT_FALSE(held.Released()) << "the preview thread waited for the kept document";
    ForgetPagePreviews(other);
    letGo = true;
    PumpUntil([&] { return held.Released(); });
    other->Release();
}

// A page that cannot be rendered, and of which no stand-in can be made
// either, shows its background with a line of text saying so.
TEST_F(CanvasTest, APageThatCannotBeRenderedSaysSo) {
    auto* engine = new FakeEngine(1, SizeF(612, 792));
    engine->failRenders = true;
    MainWindow* win = LoadWithEngine("tessary-canvas-failed.pdf", engine);
    ASSERT_NE(nullptr, win);
    ShowWindow(win->hwndFrame, SW_SHOW);
    RECT rc;
    GetWindowRect(win->hwndCanvas, &rc);
    Capture c;
    int dark = 0;
    auto saysSo = [&] {
        InvalidateRect(win->hwndCanvas, nullptr, FALSE);
        UpdateWindow(win->hwndCanvas);
        PageInfo* pi = win->AsFixed()->GetPageInfo(1);
        Rect page = pi->pageOnScreen.Intersect(ClientRect(win->hwndCanvas));
        c = CaptureScreenRect(rc);
        dark = 0;
        for (int y = page.y; y < page.y + page.dy && y < c.dy; y++) {
            for (int x = page.x; x < page.x + page.dx && x < c.dx; x++) {
                unsigned px = c.At(x, y);
                dark += ((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF) < 200;
            }
        }
        return !page.IsEmpty() && dark > 20;
    };
    bool shown = PumpUntil(saysSo);
    SaveCaptureBmp(c, "tessary-canvas-failed.bmp");
    EXPECT_TRUE(shown) << "no text on the failed page, see tessary-canvas-failed.bmp";
}

namespace {

// the page's own render waits for the gate; a stand-in of it cannot be made
class NoStandInEngine : public FakeEngine {
  public:
    NoStandInEngine() : FakeEngine(3, SizeF(612, 792)) {
        gateRenders = true;
        gateAboveZoom = kPreviewMaxZoom;
    }
    RenderedBitmap* RenderPage(RenderPageArgs& args) override {
        return args.zoom <= kPreviewMaxZoom ? nullptr : FakeEngine::RenderPage(args);
    }
};

} // namespace

// A page whose bitmap is still on its way and of which no stand-in can be
// made shows nothing during a short wait, and "Please wait - rendering..."
// once it has waited for a second, without anything else asking the canvas
// to paint; the page itself takes the text's place when it comes.
TEST_F(CanvasTest, APageRenderingForASecondWithoutAStandInSaysPleaseWait) {
    auto* engine = new NoStandInEngine();
    GateOpener opener(engine, engine->renderGate);
    DWORD asked = GetTickCount();
    MainWindow* win = LoadWithEngineAtFullSize("tessary-canvas-wait.pdf", engine);
    ASSERT_NE(nullptr, win);
    ShowWindow(win->hwndFrame, SW_SHOW);

    // the text as it reads drawn alone in the canvas's font, centred in the
    // page's visible part
    PageInfo* pi = win->AsFixed()->GetPageInfo(1);
    Rect bounds = pi->pageOnScreen.Intersect(ClientRect(win->hwndCanvas));
    ASSERT_FALSE(bounds.IsEmpty());
    HDC screenDc = GetDC(nullptr);
    HFONT font = CreateSimpleFont(screenDc, "MS Shell Dlg", 14);
    ReleaseDC(nullptr, screenDc);
    Ink want = InkOf(DrawTextPlain(font, L"Please wait - rendering...", bounds.dx, bounds.dy,
                                   DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX),
                     0xffffff);
    ASSERT_GT(want.Count(), 50);

    POINT o = CanvasToScreen(win, Point(bounds.x, bounds.y));
    Capture c;
    Ink shown;
    DWORD textAfter = 0;
    bool saysSo = PumpUntil([&] {
        c = CaptureScreenRect({o.x, o.y, o.x + bounds.dx, o.y + bounds.dy});
        shown = c.px.empty() ? Ink() : InkOf(c, c.At(1, 1));
        textAfter = GetTickCount() - asked;
        // (until the canvas first paints, the screen there shows whatever
        // was there before)
        return std::abs(want.dx - shown.dx) <= 2 && std::abs(want.dy - shown.dy) <= 2 &&
               InkDifference(shown, want, false) * 4 < want.Count();
    }, kFakeGateTimeoutMs / 2);
    SaveCaptureBmp(c, "tessary-canvas-wait.bmp");
    ASSERT_TRUE(saysSo) << "the waiting page does not say so, see tessary-canvas-wait.bmp";
    EXPECT_GE(textAfter, (DWORD)kShortRenderWaitMs) << "text shown within the short wait";
    EXPECT_FALSE(GetPropW(win->hwndFrame, kPagePaintedProp));

    SetEvent(engine->renderGate);
    EXPECT_TRUE(PumpUntil([&] {
        c = CaptureScreenRect({o.x, o.y, o.x + bounds.dx, o.y + bounds.dy});
        int x = bounds.dx / 2;
        int y = bounds.dy / 2;
        // the fake engine's page 1: blue 20
        return !c.px.empty() && std::abs((int)(c.At(x, y) & 0xFF) - 20) <= 3;
    })) << "the page did not replace the text";
}

// The stand-ins' thread ends once it has had nothing to do for a while (a
// thread costs about a megabyte under Wine), and the next page that needs a
// stand-in gets one from a thread started anew.
TEST_F(CanvasTest, StandInsShowWhileTheRenderThreadIsBusy) {
    PatientStandIns patient;
    auto* engine = new BusyRenderThreadEngine();
    GateOpener opener(engine, engine->gate);
    MainWindow* win = LoadWithEngine("tessary-canvas-standin.pdf", engine);
    ASSERT_NE(nullptr, win);
    // at a zoom above the stand-ins' the page's real render waits for the
    // gate, whatever size an earlier test left the frame at
    win->ctrl->SetZoomVirtual(100.f, nullptr);
    RECT rc;
    GetWindowRect(win->hwndCanvas, &rc);
    // the fake engine's colours: blue tells the page (20 for page 1), green
    // the zoom (0.45 * 40 for a stand-in, about 40 for a full render); the
    // stand-in comes with the repaint that follows its render
    Capture c;
    auto showsStandInOf = [&](int pageNo) {
        InvalidateRect(win->hwndCanvas, nullptr, FALSE);
        UpdateWindow(win->hwndCanvas);
        PageInfo* pi = win->AsFixed()->GetPageInfo(pageNo);
        Rect page = pi->pageOnScreen.Intersect(ClientRect(win->hwndCanvas));
        c = CaptureScreenRect(rc);
        int x = page.x + page.dx / 2;
        int y = page.y + page.dy / 2;
        if (page.IsEmpty() || c.dx <= x || c.dy <= y) {
            return false;
        }
        unsigned px = c.At(x, y);
        int blue = px & 0xFF;
        int green = (px >> 8) & 0xFF;
        return std::abs(blue - 20 * pageNo) <= 3 && std::abs(green - 18) <= 3;
    };
    bool shown = PumpUntil([&] { return showsStandInOf(1); });
    SaveCaptureBmp(c, "tessary-canvas-standin.bmp");
    EXPECT_TRUE(shown) << "see tessary-canvas-standin.bmp";
    EXPECT_FALSE(GetPropW(win->hwndFrame, kPagePaintedProp)) << "the real bitmap is still rendering";

    EXPECT_TRUE(PumpUntil([] { return !PreviewThreadRunsForTests(); }, kPreviewThreadIdleMs + kUiWaitMs))
        << "the stand-ins' thread stays while nothing asks for a stand-in";
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToNextPage, 0);
    shown = PumpUntil([&] { return showsStandInOf(2); });
    SaveCaptureBmp(c, "tessary-canvas-standin2.bmp");
    EXPECT_TRUE(shown) << "no stand-in for the next page, see tessary-canvas-standin2.bmp";
}

namespace {

// The out-of-date cue at the top right of page 1 of win: the program's cue
// bitmap, a clock on a light square, drawn over a page's old bitmap while
// its new one renders.
struct OutdatedCue {
    POINT o{};
    int n = 0;
    unsigned corner = 0;
    unsigned middle = 0;
    Capture c;

    // false (with a test failure) when the cue cannot be placed or loaded
    bool Place(MainWindow* win) {
        PageInfo* pi = win->AsFixed()->GetPageInfo(1);
        Rect bounds = pi->pageOnScreen.Intersect(ClientRect(win->hwndCanvas));
        EXPECT_FALSE(bounds.IsEmpty());
        n = DpiScale(win->hwndFrame, 16);
        int w = std::min(bounds.dx, 2 * n);
        int h = std::min(bounds.dy, 2 * n);
        Point cue(bounds.x + bounds.dx - std::min((n + w) / 2, w), bounds.y + (h - n >= -1 ? (h - n) / 2 : 0));
        o = CanvasToScreen(win, cue);
        // the cue as the resource holds it, at the test screen's 96 dpi
        EXPECT_EQ(16, n);
        HBITMAP resCue =
            (HBITMAP)LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(2010), IMAGE_BITMAP, 0, 0, 0);
        EXPECT_NE(nullptr, resCue) << "no cue bitmap among the resources";
        if (bounds.IsEmpty() || n != 16 || !resCue) {
            return false;
        }
        HDC screenDc = GetDC(nullptr);
        HDC cueDc = CreateCompatibleDC(screenDc);
        HGDIOBJ prevCue = SelectObject(cueDc, resCue);
        Capture want = CaptureDcRect(cueDc, {0, 0, n, n});
        SelectObject(cueDc, prevCue);
        DeleteDC(cueDc);
        ReleaseDC(nullptr, screenDc);
        DeleteObject(resCue);
        corner = want.At(1, 1);
        middle = want.At(n / 2, n / 2 - 2);
        EXPECT_NE(corner, middle);
        return corner != middle;
    }
    // what the canvas shows there now, painted first
    void Look(MainWindow* win) {
        UpdateWindow(win->hwndCanvas);
        c = CaptureScreenRect({o.x, o.y, o.x + n, o.y + n});
    }
    bool Shown() const {
        return c.dx == n && c.At(1, 1) == corner && c.At(n / 2, n / 2 - 2) == middle;
    }
    bool Gone() const {
        return !c.px.empty() && c.At(n / 2, n / 2 - 2) != middle;
    }
    // pumps until the cue shows (or is gone), at most ms
    bool WaitUntil(MainWindow* win, bool shown, DWORD ms = kUiWaitMs) {
        return PumpUntil([&] {
            Look(win);
            return shown ? Shown() : Gone();
        }, ms);
    }
};

// an engine of three pages whose renders wait at its gate, open for now;
// stand-ins are not held
FakeEngine* OpenGatedEngine(bool ignoreAbort) {
    auto* engine = new FakeEngine(3, SizeF(612, 792));
    engine->gateRenders = true;
    engine->gateAboveZoom = kPreviewMaxZoom;
    engine->ignoreAbort = ignoreAbort;
    return engine;
}

} // namespace

// Pages rendered again (here: in inverted colours) show their old bitmaps
// until the new ones come, marked by the out-of-date cue.
TEST_F(CanvasTest, AnOutdatedPageShowsTheOutOfDateCue) {
    // a gated render that still ends when it is aborted: the re-render
    // cancels the renders in flight, and on a busy machine one of them may
    // already wait at the closed gate
    FakeEngine* engine = OpenGatedEngine(false);
    GateOpener opener(engine, engine->renderGate);
    SetEvent(engine->renderGate);
    MainWindow* win = LoadWithEngineAtFullSize("tessary-canvas-outdated.pdf", engine);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr; }));

    // the next renders wait
    ResetEvent(engine->renderGate);
    gDontSaveSettings = true;
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdInvertColors, 0);
    OutdatedCue cue;
    ASSERT_TRUE(cue.Place(win));
    // well inside the gate's own time-out
    bool shown = cue.WaitUntil(win, true, kFakeGateTimeoutMs / 2);
    SaveCaptureBmp(cue.c, "tessary-canvas-outdated.bmp");
    EXPECT_TRUE(shown) << std::hex << (cue.c.px.empty() ? 0 : cue.c.At(1, 1)) << " "
                       << (cue.c.px.empty() ? 0 : cue.c.At(cue.n / 2, cue.n / 2));

    // the new bitmap takes its place, without the cue
    SetEvent(engine->renderGate);
    EXPECT_TRUE(cue.WaitUntil(win, false));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdInvertColors, 0);
    gDontSaveSettings = false;
}

// A re-render (new colours, a new annotation) while a render of the page
// goes on without looking at its abort (a slow page on a busy machine): the
// window answers at once, and once that render ends, the page drawn anew
// is shown. A re-render that waited for it and gave up left the page's old
// bitmap on screen, its new one never painted.
TEST_F(CanvasTest, ARerenderBehindARenderThatIgnoresItsAbortShowsTheNewPage) {
    FakeEngine* engine = OpenGatedEngine(true);
    GateOpener opener(engine, engine->renderGate);
    SetEvent(engine->renderGate);
    MainWindow* win = LoadWithEngineAtFullSize("tessary-canvas-rerender-stuck.pdf", engine);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr; }));
    ASSERT_TRUE(PumpUntil([] { return RenderThreadIdle(); }));

    // the page's render in the new colours spins at the closed gate
    ResetEvent(engine->renderGate);
    gDontSaveSettings = true;
    int started = engine->renderCount;
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdInvertColors, 0);
    ASSERT_TRUE(PumpUntil([&] { return engine->renderCount > started && engine->rendersRunning > 0; }));
    // and the page is rendered again in the first colours meanwhile
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdInvertColors, 0);
    OutdatedCue cue;
    ASSERT_TRUE(cue.Place(win));
    EXPECT_TRUE(cue.WaitUntil(win, true, kFakeGateTimeoutMs / 2));
    SetEvent(engine->renderGate);
    bool gone = cue.WaitUntil(win, false, kFakeGateTimeoutMs / 2);
    SaveCaptureBmp(cue.c, "tessary-canvas-rerender-stuck.bmp");
    EXPECT_TRUE(gone) << "the page drawn anew was never shown, see tessary-canvas-rerender-stuck.bmp";
    gDontSaveSettings = false;
}

TEST_F(CanvasTest, PaintDoesNotWaitForAStandInThatNeverComes) {
    // the one preview thread may still be busy with an earlier test's page
    ASSERT_TRUE(PumpUntil([] { return !PreviewRenderPendingForTests(); }));
    // this test's stand-in must still be running when the page's render
    // starts, however long the render thread takes to get there
    PatientStandIns patient;
    // every render, the stand-ins' too, waits for the gate
    auto* engine = new FakeEngine(3, SizeF(612, 792));
    engine->gateRenders = true;
    GateOpener opener(engine, engine->renderGate);
    // opened above the stand-ins' zoom, whatever size an earlier test left
    // the frame at: the page needs a stand-in
    MainWindow* win = LoadWithEngineAtFullSize("tessary-canvas-blocked.pdf", engine);
    ASSERT_NE(nullptr, win);
    {
        // a paint that waited for the stand-in would never come back; the
        // page asks for one once it has waited longer than a short wait
        Watchdog watchdog(kFakeGateTimeoutMs / 2);
        PumpUntil([&] {
            InvalidateRect(win->hwndCanvas, nullptr, FALSE);
            UpdateWindow(win->hwndCanvas);
            return PreviewRenderPendingForTests();
        }, kFakeGateTimeoutMs / 4);
    }
    // the paints came back with the stand-in's render still in the engine
    EXPECT_TRUE(PreviewRenderPendingForTests());
    // Both the stand-in's render and the page's reach the engine and stay
    // there, held by the gate. On a loaded machine the frame may still settle
    // its size afterwards, which aborts a render and asks again at the new
    // size: so renders are counted, not required to run at one moment.
    ASSERT_TRUE(PumpUntil([&] { return engine->renderCount >= 2 && engine->rendersRunning >= 1; }))
        << "the page's render and its stand-in's: " << engine->renderCount << " started, " << engine->rendersRunning
        << " running, " << engine->abortedRenders << " aborted, stand-in pending: " << PreviewRenderPendingForTests();
    EXPECT_FALSE(GetPropW(win->hwndFrame, kPagePaintedProp));

    // once the engine answers, the repaints that follow show the page
    SetEvent(engine->renderGate);
    EXPECT_TRUE(PumpUntil([&] { return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr; }))
        << engine->renderCount << " renders started, " << engine->abortedRenders << " aborted, "
        << engine->rendersRunning << " running";
    EXPECT_TRUE(PumpUntil([] { return !PreviewRenderPendingForTests(); }));
    // The thumbnails panel of this document (made in memory: no path) keeps
    // its pictures. A panel that took it for a new document on every tick
    // asked for them without end, and on a busy machine that flood pushed
    // the page's own render out of the queue: the page stayed blank.
    ThumbsPanelState thumbs;
    EXPECT_TRUE(PumpUntil([&] { return GetThumbsPanelState(win, &thumbs) && thumbs.bitmaps > 0; }))
        << "thumbnails: " << thumbs.count << ", with a picture: " << thumbs.bitmaps;
}

// A stand-in's render needs the document as much as the page's own: one
// made for a page that renders within a short wait would only hold the page
// back. Such a page shows its background until its bitmap comes.
TEST_F(CanvasTest, APageWithinAShortWaitGetsNoStandIn) {
    ASSERT_TRUE(PumpUntil([] { return !PreviewRenderPendingForTests(); }));
    // the page's renders wait for the gate, stand-ins would not
    auto* engine = new FakeEngine(3, SizeF(612, 792));
    engine->gateRenders = true;
    engine->gateAboveZoom = kPreviewMaxZoom;
    GateOpener opener(engine, engine->renderGate);
    int renders = PreviewRenderCountForTests();
    MainWindow* win = LoadWithEngineAtFullSize("tessary-canvas-quick.pdf", engine);
    ASSERT_NE(nullptr, win);
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
    UpdateWindow(win->hwndCanvas);
    EXPECT_FALSE(GetPropW(win->hwndFrame, kPagePaintedProp));
    EXPECT_EQ(renders, PreviewRenderCountForTests()) << "a stand-in was asked for while the page waited briefly";

    SetEvent(engine->renderGate);
    ASSERT_TRUE(PumpUntil([&] { return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr; }));
    EXPECT_EQ(renders, PreviewRenderCountForTests());
}

TEST_F(CanvasTest, EscDuringAnAnnotationResizePutsItsRectangleBack) {
    MainWindow* win = LoadPdf("tessary-canvas-annot.pdf", 1);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    auto* engine = (EngineMupdf*)dm->GetEngine();
    AnnotCreateArgs args;
    args.type = PDF_ANNOT_SQUARE;
    Annotation* annot = EngineMupdfCreateAnnotation(engine, 1, PointF(150, 150), &args);
    ASSERT_NE(nullptr, annot);
    ASSERT_TRUE(IsResizeableAnnotation(annot->Type()));
    win->CurrentTab()->selectedAnnotation = annot;
    win->CurrentTab()->scrolledToSelectedAnnotation = true;
    RectF orig = annot->GetRect();
    Rect r = dm->CvtToScreen(1, orig);

    // the bottom-right handle, dragged 30 pixels out; the pointer is where
    // the messages say (taking the capture makes Wine send a move from where
    // the pointer really is)
    Point corner(r.x + r.dx, r.y + r.dy);
    Point to(corner.x + 30, corner.y + 30);
    ASSERT_EQ(5, GetAnnotationResizeHandleAt(win, corner, annot));
    POINT screen = CanvasToScreen(win, corner);
    SetCursorPos(screen.x, screen.y);
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, PointLp(corner.x, corner.y));
    EXPECT_TRUE(win->annotationResizing);
    screen = CanvasToScreen(win, to);
    SetCursorPos(screen.x, screen.y);
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, PointLp(to.x, to.y));
    // (a rectangle is set once no render has the document)
    EXPECT_TRUE(PumpUntil([&] { return annot->GetRect().dx > orig.dx + 1; })) << annot->GetRect().dx;
    EXPECT_TRUE(win->annotationResizing) << "the drag ended by itself";

    // Esc as the user presses it
    PostMessageW(win->hwndFrame, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(PumpUntil([&] { return !win->annotationResizing; }));
    EXPECT_EQ(MouseAction::None, win->mouseAction);
    EXPECT_TRUE(PumpUntil([&] { return std::abs(annot->GetRect().dx - orig.dx) < 0.01f; }));
    RectF back = annot->GetRect();
    EXPECT_NEAR(orig.x, back.x, 0.01f);
    EXPECT_NEAR(orig.y, back.y, 0.01f);
    EXPECT_NEAR(orig.dx, back.dx, 0.01f);
    EXPECT_NEAR(orig.dy, back.dy, 0.01f);
    win->CurrentTab()->selectedAnnotation = nullptr;
    // nothing asks about the annotation when the test closes the window
    engine->modifiedAnnotations = false;
}

TEST_F(CanvasTest, SmoothScrollReachesAClampedTargetAndYieldsToOtherScrolls) {
    MainWindow* win = LoadPdf("tessary-canvas-smooth.pdf", 3);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    win->ctrl->SetDisplayMode(DisplayMode::Continuous, false);
    SetZoom(win, 100);
    bool savedSmooth = ViewSettings()->SmoothScroll;
    ViewSettings()->SmoothScroll = true;
    auto tick = [&] { SendMessageW(win->hwndCanvas, WM_TIMER, kSmoothScrollTimerId, 0); };

    SendMessageW(win->hwndCanvas, WM_VSCROLL, SB_BOTTOM, 0);
    int maxY = dm->GetCanvasSize().dy - dm->GetViewPort().dy;
    EXPECT_EQ(maxY, win->scrollTargetY) << "a target the document can reach";
    for (int i = 0; i < 200 && dm->GetScrollY() != win->scrollTargetY; i++) {
        tick();
    }
    EXPECT_EQ(maxY, dm->GetScrollY());

    // on the way up a jump elsewhere wins: the next tick stops
    SendMessageW(win->hwndCanvas, WM_VSCROLL, SB_TOP, 0);
    tick();
    int moved = dm->GetScrollY();
    EXPECT_LT(moved, maxY);
    dm->ScrollYTo(maxY / 2);
    tick();
    EXPECT_EQ(maxY / 2, dm->GetScrollY());
    EXPECT_FALSE(KillTimer(win->hwndCanvas, kSmoothScrollTimerId));
    ViewSettings()->SmoothScroll = savedSmooth;
}

// A wheel zoom ends what the document was doing: a smooth scroll on its way
// stops where it is, and a press waiting to become a drag becomes none.
TEST_F(CanvasTest, WheelZoomEndsASmoothScrollAndAPendingDrag) {
    MainWindow* win = LoadPdf("tessary-canvas-zoom-ends.pdf", 3);
    ASSERT_NE(nullptr, win);
    win->ctrl->SetDisplayMode(DisplayMode::Continuous, false);
    SetZoom(win, 100);
    bool savedSmooth = ViewSettings()->SmoothScroll;
    ViewSettings()->SmoothScroll = true;
    SendMessageW(win->hwndCanvas, WM_VSCROLL, SB_BOTTOM, 0);
    ASSERT_NE(win->scrollTargetY, win->AsFixed()->GetScrollY());
    Point at(ClientRect(win->hwndCanvas).dx / 2, ClientRect(win->hwndCanvas).dy / 2);
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(at));
    ASSERT_TRUE(win->dragStartPending);
    SendMessageW(win->hwndCanvas, WM_MOUSEWHEEL, WheelWp(WHEEL_DELTA, MK_CONTROL | MK_LBUTTON), 0);
    EXPECT_FALSE(win->dragStartPending);
    EXPECT_FALSE(KillTimer(win->hwndCanvas, kSmoothScrollTimerId)) << "the smooth scroll goes on";
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(at));
    ViewSettings()->SmoothScroll = savedSmooth;
}

// the scroll bar that counts pages: dragging its thumb and clicking its
// arrows change the page, not a scroll position
TEST_F(CanvasTest, PageCountingScrollBarTurnsPages) {
    MainWindow* win = LoadPdf("tessary-canvas-pagebar.pdf", 5);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ViewSettings()->ScrollbarInSinglePage = true;
    win->ctrl->SetDisplayMode(DisplayMode::SinglePage, false);
    SetZoom(win, kZoomFitPage);
    win->ctrl->GoToPage(1, false);
    RedrawWindow(win->hwndCanvas, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(GetWindowLongW(win->hwndCanvas, GWL_STYLE) & WS_VSCROLL) << "the bar shows though the page fits";
    struct Case {
        WPARAM code;
        int page;
    };
    const Case cases[] = {
        {MAKEWPARAM(SB_THUMBTRACK, 3), 4}, {SB_LINEUP, 3}, {SB_PAGEDOWN, 4}, {SB_BOTTOM, 5}, {SB_TOP, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        if (LOWORD(c.code) == SB_THUMBTRACK) {
            // the track position is read from the bar, as during a real drag
            SCROLLINFO si = {sizeof(si), SIF_POS};
            si.nPos = HIWORD(c.code);
            SetScrollInfo(win->hwndCanvas, SB_VERT, &si, FALSE);
        }
        SendMessageW(win->hwndCanvas, WM_VSCROLL, c.code, 0);
        EXPECT_EQ(c.page, dm->CurrentPageNo());
    }
}

// While a button is held the cursor tells what the mouse does: the drag
// cursor for scrolling by dragging (left or right button), the four arrows
// for middle-button auto-scroll, the I-beam for selecting text.
TEST_F(CanvasTest, EachMouseActionShowsItsCursor) {
    // (selecting needs the permission to copy)
    GrantAllPermissions grant;
    MainWindow* win = LoadPdf("tessary-canvas-cursors.pdf", 2);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    SetZoom(win, 100);
    // the program's own hand, not the four arrows of auto-scroll
    HCURSOR drag = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(132));
    ASSERT_NE(nullptr, drag);
    ASSERT_NE(LoadCursorW(nullptr, IDC_SIZEALL), drag);
    Point empty = CanvasPointOnPage(win, 1, 300, 600);
    ASSERT_FALSE(dm->IsOverText(empty));
    PageBoxes boxes;
    int len = 0;
    ASSERT_NE(nullptr, dm->textCache->GetTextForPage(1, &len, &boxes));
    ASSERT_GT(len, 0);
    Rect first = boxes.At(0);
    Point text = dm->CvtToScreen(1, PointF(first.x + first.dx / 2.0, first.y + first.dy / 2.0));
    ASSERT_TRUE(PumpUntil([&] { return dm->IsOverText(text); }));

    struct {
        UINT down, up;
        WPARAM keys;
        Point at;
        HCURSOR cursor;
    } cases[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, empty, drag},
        {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, empty, drag},
        {WM_MBUTTONDOWN, WM_MBUTTONDOWN, MK_MBUTTON, empty, LoadCursorW(nullptr, IDC_SIZEALL)},
        {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, text, LoadCursorW(nullptr, IDC_IBEAM)},
    };
    ContextMenuCatcher menus;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.down << " at " << c.at.x << "," << c.at.y);
        SendMessageW(win->hwndCanvas, c.down, c.keys, CanvasLp(c.at));
        EXPECT_EQ(c.cursor, CursorAt(win, Point(c.at.x + 30, c.at.y + 30)));
        // (a second middle press ends auto-scroll)
        SendMessageW(win->hwndCanvas, c.up, c.up == WM_MBUTTONDOWN ? MK_MBUTTON : 0, CanvasLp(c.at));
        EXPECT_EQ(MouseAction::None, win->mouseAction);
        EXPECT_TRUE(IsSystemCursor(CursorAt(win, empty), IDC_ARROW));
    }
}

// The horizontal scroll bar's codes move the document sideways by a line,
// a page, or to either end.
// The canvas's class asks for double clicks and nothing else; a frame made
// narrower or wider still shows what a full repaint shows, the page centred
// anew.
TEST_F(CanvasTest, TheCanvasClassTakesDoubleClicksAndResizesRepaintWhatMoved) {
    MainWindow* win = LoadPdf("tessary-canvas-class.pdf", 2);
    ASSERT_NE(nullptr, win);
    EXPECT_EQ((DWORD)CS_DBLCLKS, GetClassLongW(win->hwndCanvas, GCL_STYLE));
    SetZoom(win, 50);
    ASSERT_TRUE(PumpUntil([] { return RenderThreadIdle(); }));
    // the zoom's notice goes by itself: gone between the two captures
    // below, it would count as a part the resize left unpainted
    ASSERT_TRUE(PumpUntil([] { return NotificationCount() == 0; }));
    RECT frame;
    GetWindowRect(win->hwndFrame, &frame);
    for (int dx : {-120, 160}) {
        SCOPED_TRACE(dx);
        GetWindowRect(win->hwndFrame, &frame);
        MoveWindow(win->hwndFrame, frame.left, frame.top, frame.right - frame.left + dx, frame.bottom - frame.top,
                   TRUE);
        // what the canvas holds once nothing is left to render or paint (a
        // render's end is painted by a task that may still be on its way:
        // the drawing must also stay the same over one more round)
        auto settled = [&] {
            Capture last;
            EXPECT_TRUE(PumpUntil([&] {
                if (!RenderThreadIdle()) {
                    return false;
                }
                UpdateWindow(win->hwndCanvas);
                Capture now = CaptureClientDrawing(win->hwndCanvas);
                bool same = !now.px.empty() && now.px == last.px;
                last = now;
                return same;
            }));
            return last;
        };
        Capture shown = settled();
        // the whole canvas painted again
        InvalidateRect(win->hwndCanvas, nullptr, FALSE);
        Capture repainted = settled();
        EXPECT_TRUE(shown.px == repainted.px) << "the resize left parts of the canvas unpainted";
    }
}

TEST_F(CanvasTest, HorizontalScrollBarCodesMoveTheDocumentSideways) {
    MainWindow* win = LoadPdf("tessary-canvas-hscroll.pdf", 1);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    SetZoom(win, 400);
    ASSERT_TRUE(dm->NeedHScroll());
    SendMessageW(win->hwndCanvas, WM_HSCROLL, SB_LEFT, 0);
    ASSERT_EQ(0, dm->GetViewPort().x);
    SCROLLINFO si = {sizeof(si), SIF_ALL};
    GetScrollInfo(win->hwndCanvas, SB_HORZ, &si);
    int line = DpiScale(win->hwndCanvas, 16);
    int page = (int)si.nPage;
    int end = si.nMax - page + 1;
    struct {
        WORD code;
        int x;
    } cases[] = {
        {SB_LINERIGHT, line}, {SB_PAGERIGHT, line + page}, {SB_LINELEFT, page}, {SB_PAGELEFT, 0},
        {SB_RIGHT, end},      {SB_LINERIGHT, end},         {SB_LEFT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SendMessageW(win->hwndCanvas, WM_HSCROLL, c.code, 0);
        EXPECT_EQ(c.x, dm->GetViewPort().x);
        EXPECT_EQ(c.x, GetScrollPos(win->hwndCanvas, SB_HORZ));
    }
}

namespace {

// pages 612 points wide and of the given heights, each with a filled box
std::string MakeMixedHeightPdf(const std::vector<int>& heights) {
    int n = (int)heights.size();
    auto ref = [](int obj) { return std::to_string(obj) + " 0 R"; };
    std::string kids;
    for (int i = 0; i < n; i++) {
        kids += ref(3 + i) + " ";
    }
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    for (int i = 0; i < n; i++) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 " + std::to_string(heights[i]) +
                          "] /Contents " + ref(3 + n + i) + " >>");
    }
    for (int i = 0; i < n; i++) {
        std::string body = "0.2 0.4 0.8 rg 20 20 100 " + std::to_string(heights[i] / 2) + " re f\n";
        objects.push_back("<< /Length " + std::to_string(body.size()) + " >>\nstream\n" + body + "endstream");
    }
    return AssemblePdf(objects);
}

} // namespace

// Once the pages on screen, their neighbours and the thumbnails are drawn,
// the engine keeps no more freed blocks than the next renders need: the
// pixmaps of pages of other sizes drawn meanwhile are not kept as the
// process's memory after the open.
TEST_F(CanvasTest, AnOpenedDocumentLeavesFewSpareRenderBlocks) {
    MainWindow* win = LoadPdfOfHeights("tessary-mixed-heights.pdf", {150, 420, 1200, 150, 420, 1200});
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr; }));
    bool settled = PumpUntil([] { return RenderThreadIdle() && mupdfalloc::CachedBlocks() <= kMupdfIdleKeptBlocks; });
    EXPECT_TRUE(settled) << mupdfalloc::CachedBlocks() << " blocks, " << mupdfalloc::CachedBytes() / 1024
                         << " KB kept";
}

// A thumbnail is drawn once, so the engine keeps no reading of the page's
// contents for it; pages of the view keep theirs, to be drawn again at
// another zoom or as tiles. The thumbnails pane shows more pages than the
// view, and heavy pages' readings are megabytes each.
TEST_F(CanvasTest, ThumbnailsKeepNoReadingOfThePagesTheyShow) {
    MainWindow* win = LoadPdfOfHeights("tessary-short-pages.pdf", std::vector<int>(12, 300));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(nullptr, dm);
    auto engine = (EngineMupdf*)dm->GetEngine();
    // pages the pane shows that the view has not drawn
    std::vector<int> thumbOnly;
    bool drawn = PumpUntil([&] {
        if (!RenderThreadIdle()) {
            return false;
        }
        thumbOnly.clear();
        for (int pageNo = 1; pageNo <= dm->PageCount(); pageNo++) {
            if (IsThumbRendered(win, pageNo) && !gRenderCache->Exists(dm, pageNo, dm->GetRotation())) {
                thumbOnly.push_back(pageNo);
            }
        }
        return thumbOnly.size() >= 2;
    });
    ASSERT_TRUE(drawn) << thumbOnly.size() << " pages only in the pane";
    EnterCriticalSection(engine->docLock);
    EXPECT_TRUE(engine->pageLists->Has(1));
    for (int pageNo : thumbOnly) {
        EXPECT_FALSE(engine->pageLists->Has(pageNo)) << "page " << pageNo;
    }
    LeaveCriticalSection(engine->docLock);
}

// Only the page a user looks at is likely drawn again, at another zoom or
// as tiles: the engine keeps its reading, and none of the pages drawn ahead
// of the view or of a neighbour showing a sliver beside it.
TEST_F(CanvasTest, OnlyThePageLookedAtKeepsItsReading) {
    MainWindow* win = LoadPdfOfHeights("tessary-tall-pages.pdf", std::vector<int>(6, 1200));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(nullptr, dm);
    // the first page fills the view, the top of the second shows below it
    dm->ScrollYTo(dm->GetPageInfo(2)->pageOnScreen.y + dm->GetViewPort().y - dm->GetViewPort().dy * 3 / 4);
    ASSERT_TRUE(dm->IsMainPage(1) && dm->PageVisible(2));
    // drawn again as they show now: the second drawn ahead before
    ASSERT_TRUE(PumpUntil([] { return RenderThreadIdle(); }));
    gRenderCache->FreeForDisplayModel(dm);
    dm->RenderVisibleParts();
    auto engine = (EngineMupdf*)dm->GetEngine();
    std::vector<int> others;
    bool drawn = PumpUntil([&] {
        if (!RenderThreadIdle() || !gRenderCache->Exists(dm, 1, dm->GetRotation()) ||
            !gRenderCache->Exists(dm, 2, dm->GetRotation())) {
            return false;
        }
        others.clear();
        for (int pageNo = 2; pageNo <= dm->PageCount(); pageNo++) {
            if (gRenderCache->Exists(dm, pageNo, dm->GetRotation())) {
                others.push_back(pageNo);
            }
        }
        return others.size() >= 2;
    });
    ASSERT_TRUE(drawn) << others.size() << " pages drawn beside the one looked at";
    EnterCriticalSection(engine->docLock);
    EXPECT_TRUE(engine->pageLists->Has(1));
    for (int pageNo : others) {
        EXPECT_FALSE(engine->pageLists->Has(pageNo))
            << "page " << pageNo << (dm->PageVisible(pageNo) ? " on screen" : " drawn ahead");
    }
    LeaveCriticalSection(engine->docLock);
}

// Going on through a document keeps the readings of the last 4 pages
// looked at (or drawn ahead), not of every page passed: each would stay the
// process's memory with nobody drawing it again.
TEST_F(CanvasTest, GoingOnKeepsTheReadingsOfTheLastPagesOnly) {
    constexpr int kKeptReadings = 4;
    constexpr int kPages = 20;
    MainWindow* win = LoadPdfOfHeights("tessary-gone-on.pdf", std::vector<int>(kPages, 1200));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(nullptr, dm);
    auto engine = (EngineMupdf*)dm->GetEngine();
    // three pages on each time: past the pages drawn ahead, so that each is
    // drawn as the page looked at. Each step waits for the page's elements
    // too: read from its reading after it is drawn, a read that a busy
    // machine delays makes that reading the most recent use a step later.
    // So do the thumbnails of the step's pages, drawn after the view's.
    int pageNo = 1;
    for (; pageNo + 3 <= kPages; pageNo += 3) {
        win->ctrl->GoToPage(pageNo + 3, false);
        bool shown = PumpUntil([&] {
            ThumbsPanelState thumbs;
            bool thumbsDone = !GetThumbsPanelState(win, &thumbs) || !thumbs.rendering;
            return dm->IsMainPage(pageNo + 3) && PageElementsRead(win) && thumbsDone &&
                   gRenderCache->Exists(dm, pageNo + 3, dm->GetRotation());
        });
        ASSERT_TRUE(shown) << "page " << pageNo + 3 << " was not drawn";
    }
    EnterCriticalSection(engine->docLock);
    EXPECT_TRUE(engine->pageLists->Has(pageNo));
    EXPECT_LE(engine->pageLists->Count(), kKeptReadings);
    // the pages looked at before the last four are gone
    for (int passed = 4; passed <= pageNo - 3 * kKeptReadings; passed += 3) {
        EXPECT_FALSE(engine->pageLists->Has(passed)) << "page " << passed;
    }
    LeaveCriticalSection(engine->docLock);
}

namespace {

// holds the render thread as it starts reading gReadingHeldPage, until
// gReadingLetGo is set (at most kHeldReadingLimitMs: a guard against a hung
// test, never a timing)
constexpr DWORD kHeldReadingLimitMs = 20000;
int gReadingHeldPage = 0;
HANDLE gReadingStarted = nullptr;
HANDLE gReadingLetGo = nullptr;

void HoldReadingOfPage(int pageNo) {
    if (pageNo == gReadingHeldPage) {
        SetEvent(gReadingStarted);
        WaitForSingleObject(gReadingLetGo, kHeldReadingLimitMs);
    }
}

} // namespace

// The render thread reads a page (the longest step of its first render)
// holding the document alone: what the window looks up in the page records
// while it paints the pages already drawn, or under the pointer, is there
// at once, and the window never waits for a page being read.
TEST_F(CanvasTest, APaintWhileAPageIsReadDoesNotWaitForIt) {
    MainWindow* win = LoadPdfOfHeights("tessary-read-while-painting.pdf", std::vector<int>(12, 300));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(nullptr, dm);
    auto engine = (EngineMupdf*)dm->GetEngine();
    ASSERT_TRUE(PumpUntil([&] { return RenderThreadIdle() && gRenderCache->Exists(dm, 1, dm->GetRotation()); }));
    // the first page not drawn, below the one drawn ahead of the view
    int held = 1;
    while (held < dm->PageCount() && gRenderCache->Exists(dm, held, dm->GetRotation())) {
        held++;
    }
    ASSERT_GT(held, 2);
    gReadingHeldPage = held;
    gReadingStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gReadingLetGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gOnReadingPage = HoldReadingOfPage;
    // its top shows below the page drawn ahead, which has never been painted
    dm->ScrollYTo(dm->GetPageInfo(held)->pos.y - dm->GetViewPort().dy + 40);
    ASSERT_TRUE(dm->PageVisible(held) && dm->PageVisible(held - 1));
    bool reading = PumpUntil([&] { return WaitForSingleObject(gReadingStarted, 0) == WAIT_OBJECT_0; });
    engine->lookupWaitRanOut = false;
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
    UpdateWindow(win->hwndCanvas);
    bool waited = engine->lookupWaitRanOut;
    SetEvent(gReadingLetGo);
    EXPECT_TRUE(reading) << "page " << held << " was not read";
    EXPECT_FALSE(waited) << "the paint waited for the page records";
    EXPECT_TRUE(PumpUntil([&] { return RenderThreadIdle() && gRenderCache->Exists(dm, held, dm->GetRotation()); }));
    gOnReadingPage = nullptr;
    CloseHandle(gReadingStarted);
    CloseHandle(gReadingLetGo);
}

// The debug command switches drawing ahead off and on and says which: while
// it is off only the page shown is drawn, once on again the page before it
// is drawn as well.
TEST_F(CanvasTest, TheDebugCommandSwitchesDrawingAheadOffAndOn) {
    MainWindow* win = LoadPdf("tessary-predictive.pdf", 6);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_TRUE(gPredictiveRender);
    // one page at a time: no sliver of a neighbour shows
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoomFitPageAndSinglePage, 0);
    ASSERT_EQ(DisplayMode::SinglePage, dm->GetDisplayMode());
    // at the view's zoom: the thumbnails are drawn through the same cache
    auto drawn = [&](int pageNo) {
        return gRenderCache->Exists(dm, pageNo, dm->GetRotation(), dm->GetZoomReal(pageNo));
    };
    struct Step {
        const char* notice;
        int moveCmd;
        int shown;
        int before;
        bool beforeDrawn;
    } steps[] = {
        {"Disabled predictie render", CmdGoToLastPage, 6, 5, false},
        {"Enabled predictive render", CmdGoToPrevPage, 5, 4, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.notice);
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdDebugTogglePredictiveRender, 0);
        EXPECT_TRUE(PumpUntil([&] { return CanvasShowsNotice(win->hwndCanvas, s.notice); }));
        PostMessageW(win->hwndFrame, WM_COMMAND, s.moveCmd, 0);
        ASSERT_TRUE(PumpUntil([&] { return dm->CurrentPageNo() == s.shown && drawn(s.shown) && RenderThreadIdle(); }));
        EXPECT_TRUE(PumpUntil([&] { return drawn(s.before) == s.beforeDrawn && RenderThreadIdle(); }));
        EXPECT_EQ(s.beforeDrawn, drawn(s.before));
    }
    gPredictiveRender = true;
}
