// Entry points of the canvas: the child window of a frame that shows the
// pages of a fixed-page document, and the page renderer it paints from.
#pragma once

#include "ui/frame/MainWindow.h"
#include "view/RenderCache.h"


bool RegisterCanvasWindowClass();
LRESULT CALLBACK WndProcCanvasFixedPageUI(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// delayMs 0 repaints at once; other delays coalesce into one timer
void ScheduleRepaint(MainWindow* win, int delayMs);
// besides the SB_* codes: half a page up and down (Alt with the wheel)
constexpr WORD kScrollHalfPageUp = 1126;
constexpr WORD kScrollHalfPageDown = 1127;
void OnVScroll(MainWindow* win, WPARAM wp);
// ends a smooth scroll under way (another scroll or a zoom takes over)
void StopSmoothScroll(MainWindow* win);
void OnHScroll(MainWindow* win, WPARAM wp);
// Sets the canvas scroll bars from the model's viewport and canvas size;
// draw false leaves the bars on the screen as they are (canvasScrollBarsUndrawn
// then says so, and they are drawn once the canvas has painted the new place).
void UpdateCanvasScrollbars(MainWindow* win, Size canvas, bool draw = true);
// the bars were drawn other than by the canvas's frame paint: the next jump
// draws them whatever they show
void ForgetDrawnScrollBars(MainWindow* win);

// A jump of the view (a scroll, End, Home) during which the frame's page
// chrome and the canvas's scroll bars follow the canvas: the new place and
// its pages go on the screen first, what is around them after.
class ChromeFollowsCanvas {
  public:
    explicit ChromeFollowsCanvas(MainWindow* win);
    ~ChromeFollowsCanvas();
    ChromeFollowsCanvas(const ChromeFollowsCanvas&) = delete;
    ChromeFollowsCanvas& operator=(const ChromeFollowsCanvas&) = delete;

  private:
    MainWindow* win;
};

// Timers of the canvas window. Each has an id of its own: a second user of
// an id would stop or restart the other's timer (kCanvasTimerIds lists them
// so that new ones are checked against the rest).
constexpr UINT_PTR kRepaintTimerId = 1;
constexpr UINT_PTR kAutoScrollTimerId = 2;
constexpr UINT_PTR kHideCursorTimerId = 3;
constexpr UINT_PTR kForwardSearchTimerId = 4;
constexpr UINT_PTR kAutoReloadTimerId = 5;
constexpr UINT_PTR kSmoothScrollTimerId = 6;
// the frame's page box, toolbar and panes follow a page change (ControllerCallbackHandler)
constexpr UINT_PTR kPageChromeTimerId = 8;
// windows of the canvas's own (the annotation editor) number theirs from here
constexpr UINT_PTR kFirstNonCanvasTimerId = 10;
constexpr UINT_PTR kCanvasTimerIds[] = {kRepaintTimerId,       kAutoScrollTimerId,   kHideCursorTimerId,
                                        kForwardSearchTimerId, kAutoReloadTimerId,   kSmoothScrollTimerId,
                                        kPageChromeTimerId};
constexpr UINT kAutoReloadDelayMs = 100;
constexpr UINT kAutoScrollPeriodMs = 20;
constexpr UINT kSmoothScrollPeriodMs = 10;
// stops the delayed repaint timer and forgets it, so that the next delayed
// request starts a new one
void KillRepaintTimer(MainWindow* win);

// how long "Error loading" stays
constexpr UINT kErrorLoadingMessageMs = 5000;

// Logged once per process when the first page reached the screen: tests and
// the start-up benchmark wait for it.
constexpr const char* kFirstPaintLogLine = "Canvas: first page painted";
// set on the frame window (1) once its canvas painted a page from a bitmap
constexpr const WCHAR* kPagePaintedProp = L"TessaryPagePainted";

// --- page bitmaps (PageRenderer.cpp): the render cache seen from the canvas

// the one render cache of the process, made by StartPageRenderer
extern RenderCache* gRenderCache;
void StartPageRenderer();
// ends the render thread at exit (at most 5 seconds' wait)
void StopPageRenderer();
// asks for a bitmap of the page at the model's current zoom and rotation
void RequestPageRendering(DisplayModel* dm, int pageNo);
// paints what is cached for the page into bounds; 0 when painted, else a
// render delay (kRenderDelayUndefined, kRenderDelayFailed or milliseconds)
int PaintPageFromCache(HDC hdc, Rect bounds, DisplayModel* dm, int pageNo, PageInfo* pageInfo,
                       bool* outOfDateCue);
// Drops dm's queued work and waits (bounded) for its render in progress.
// False when that render did not end in time: dm must then not be freed,
// and it reports to no window any more. For a model that goes away.
bool CancelPageRendering(DisplayModel* dm);
// Drops dm's queued work and aborts its render in progress without waiting
// for it: what that render brings back is thrown away. For a model that
// stays in its window and is drawn again (new colours, a new annotation).
void AbortPageRendering(DisplayModel* dm);
void FreePageBitmaps(DisplayModel* dm);
// old bitmaps stay as placeholders for newDm until its own renders arrive
void KeepPageBitmapsFor(DisplayModel* oldDm, DisplayModel* newDm);
// How long closing a document waits for its render in progress to stop at
// its abort: an engine that ignores it must not freeze the window; the
// render cache gives up on its thread later.
constexpr DWORD kCancelRenderWaitMs = 500;
