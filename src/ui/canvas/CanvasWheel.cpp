// The vertical and horizontal wheels over a fixed-page canvas: line, page
// and half-page scrolling, page turns at a page's end, and zooming around
// the pointer with Ctrl or the right button held.
#include "base/BaseUtil.h"
#include "base/SysInfo.h"
#include "base/Timing.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/commands/Accelerators.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/frame/Frame.h"

int gDeltaPerLine = WHEEL_DELTA / 3;

namespace {

// A notch of exactly WHEEL_DELTA zooms by this many percent; any other delta
// (a touchpad's fine steps) counts as itself.
constexpr int kZoomPercentPerNotch = 10;
// wheel deltas that turn a page when a page turns instead of scrolling
constexpr int kSinglePageTurnDelta = 120;
constexpr int kContinuousTurnDelta = 360;

// The wheel zoom of one gesture: notches in quick succession zoom from the
// zoom the gesture started at. Process-wide, as the wheel is.
struct WheelZoomState {
    float baseZoom = 0;
    int accumDelta = 0;
    i64 lastTime = 0;
    // a gesture belongs to one canvas; another canvas starts a new one
    HWND hwnd = nullptr;
};
WheelZoomState gWheelZoom;
// set while a wheel message is handed to the outline tree: a tree that does
// not take it passes it up to the frame, which must not send it back
bool gWheelForwardedToToc = false;
WheelClock gWheelClock = nullptr;

i64 WheelNow() {
    return gWheelClock ? gWheelClock() : TimeStampNow();
}

// accumulates delta in wheelAccumDelta and turns a page for every
// threshold reached
void TurnPagesByWheel(MainWindow* win, int delta, int threshold) {
    win->wheelAccumDelta += delta;
    while (win->wheelAccumDelta >= threshold) {
        win->ctrl->GoToPrevPage(false);
        win->wheelAccumDelta -= threshold;
    }
    while (win->wheelAccumDelta <= -threshold) {
        win->ctrl->GoToNextPage();
        win->wheelAccumDelta += threshold;
    }
}

void WheelZoom(MainWindow* win, int delta) {
    win->dragStartPending = false;
    StopSmoothScroll(win);
    Point pt = HwndGetCursorPos(win->hwndCanvas);
    bool restart = ZoomWheelTimeoutElapsed() || gWheelZoom.hwnd != win->hwndCanvas;
    if (restart) {
        gWheelZoom.baseZoom = win->ctrl->GetZoomVirtual(true);
        gWheelZoom.accumDelta = 0;
        gWheelZoom.hwnd = win->hwndCanvas;
    }
    if (delta == WHEEL_DELTA) {
        delta = kZoomPercentPerNotch;
    } else if (delta == -WHEEL_DELTA) {
        delta = -kZoomPercentPerNotch;
    }
    gWheelZoom.accumDelta += delta;
    float f = 1.f + std::abs(gWheelZoom.accumDelta) / 100.f;
    float zoom = gWheelZoom.accumDelta >= 0 ? gWheelZoom.baseZoom * f : gWheelZoom.baseZoom / f;
    SmartZoom(win, zoom, &pt, false);
}

// The frame keeps the focus, so the wheel reaches the canvas wherever the
// pointer is: over the outline tree it is the tree's.
bool ForwardWheelToToc(MainWindow* win, UINT msg, WPARAM wp, LPARAM lp, LRESULT* res) {
    HWND tree = win->tocTreeView ? win->tocTreeView->hwnd : nullptr;
    if (!win->tocVisible || !tree || gWheelForwardedToToc || !IsCursorOverWindow(tree)) {
        return false;
    }
    gWheelForwardedToToc = true;
    *res = SendMessageW(tree, msg, wp, lp);
    gWheelForwardedToToc = false;
    return true;
}

int ScrollPageSize(HWND hwnd, int bar) {
    SCROLLINFO si = {sizeof(si), SIF_PAGE};
    GetScrollInfo(hwnd, bar, &si);
    return (int)si.nPage;
}

// Adds delta to wheelAccumDelta and sends msg with up for every step it
// holds, or down for every negative step; true when anything was sent.
bool SendScrollPerStep(MainWindow* win, UINT msg, int delta, int step, WORD up, WORD down) {
    win->wheelAccumDelta += delta;
    bool sent = false;
    while (win->wheelAccumDelta >= step) {
        SendMessageW(win->hwndCanvas, msg, up, 0);
        win->wheelAccumDelta -= step;
        sent = true;
    }
    while (win->wheelAccumDelta <= -step) {
        SendMessageW(win->hwndCanvas, msg, down, 0);
        win->wheelAccumDelta += step;
        sent = true;
    }
    return sent;
}

// Line scrolling through the scroll-bar codes; when a non-continuous mode
// reached the page's end, the wheel turns the page.
void ScrollLinesByWheel(MainWindow* win, DisplayModel* dm, int delta, bool horizontal) {
    int prevY = dm->GetScrollY();
    bool sent = horizontal ? SendScrollPerStep(win, WM_HSCROLL, delta, gDeltaPerLine, SB_LINELEFT, SB_LINERIGHT)
                           : SendScrollPerStep(win, WM_VSCROLL, delta, gDeltaPerLine, SB_LINEUP, SB_LINEDOWN);
    if (!sent || horizontal || IsContinuous(dm->GetDisplayMode()) || dm->GetScrollY() != prevY) {
        return;
    }
    if (delta > 0) {
        win->ctrl->GoToPrevPage(true);
    } else {
        win->ctrl->GoToNextPage();
    }
}

} // namespace

void UpdateDeltaPerLine() {
    UINT lines = 0;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) {
        lines = 3;
    }
    if (lines == WHEEL_PAGESCROLL) {
        gDeltaPerLine = -1;
    } else if (lines == 0) {
        gDeltaPerLine = 0;
    } else {
        gDeltaPerLine = WHEEL_DELTA / (int)lines;
        // more than 120 lines per notch: one line per delta unit
        gDeltaPerLine = std::max(gDeltaPerLine, 1);
    }
}

void SetWheelClockForTests(WheelClock clock) {
    gWheelClock = clock;
}

float ScaledCurrentZoom(MainWindow* win, float factor) {
    return win->ctrl->GetZoomVirtual(true) * factor;
}

bool ZoomWheelTimeoutElapsed() {
    i64 now = WheelNow();
    i64 prev = gWheelZoom.lastTime;
    gWheelZoom.lastTime = now;
    return prev == 0 || TimeStampDiffMs(prev, now) >= kWheelZoomGestureMs;
}

LRESULT OnMouseWheel(MainWindow* win, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT res = 0;
    if (ForwardWheelToToc(win, msg, wp, lp, &res)) {
        return res;
    }
    DisplayModel* dm = win->AsFixed();
    int delta = GET_WHEEL_DELTA_WPARAM(wp);
    WORD keys = GET_KEYSTATE_WPARAM(wp);
    bool ctrl = (keys & MK_CONTROL) || IsCtrlPressed();
    if (ctrl || (keys & MK_RBUTTON)) {
        WheelZoom(win, delta);
        return 0;
    }
    // the fourth button acts as Alt for the wheel, but only a real Alt
    // release must be swallowed afterwards
    bool altDown = IsAltPressed();
    bool alt = (keys & MK_XBUTTON1) || altDown;
    bool shift = (keys & MK_SHIFT) || IsShiftPressed();
    if (altDown) {
        KeepAltReleaseFromMenu();
    }

    bool singlePage = false;
    if (ViewSettings()->ScrollbarInSinglePage && dm->GetDisplayMode() == DisplayMode::SinglePage) {
        if (!shift && !dm->NeedVScroll()) {
            TurnPagesByWheel(win, delta, kSinglePageTurnDelta);
            return 0;
        }
        singlePage = true;
    }
    if (!shift && !singlePage && IsContinuous(dm->GetDisplayMode()) &&
        (!dm->NeedVScroll() || dm->GetZoomVirtual(false) == kZoomFitContent)) {
        TurnPagesByWheel(win, delta, kContinuousTurnDelta);
        return 0;
    }
    if (gDeltaPerLine == 0) {
        return 0;
    }
    if (!shift && singlePage && dm->NeedVScroll()) {
        int dy = MulDiv(ScrollPageSize(win->hwndCanvas, SB_VERT), delta * 30, WHEEL_DELTA);
        if (dy != 0) {
            dm->ScrollYBy(-dy, true);
        }
        return 0;
    }
    if (gDeltaPerLine < 0) {
        int d = MulDiv(ScrollPageSize(win->hwndCanvas, shift ? SB_HORZ : SB_VERT), delta, WHEEL_DELTA);
        if (d != 0) {
            if (shift) {
                dm->ScrollXBy(-d);
            } else {
                dm->ScrollYBy(-d, true);
            }
        }
        return 0;
    }
    if (alt) {
        SendMessageW(win->hwndCanvas, WM_VSCROLL, delta > 0 ? kScrollHalfPageUp : kScrollHalfPageDown, 0);
        return 0;
    }
    if (ViewSettings()->FastScrollOverScrollbar && IsCursorOverWindow(win->hwndCanvas)) {
        Point pt = HwndGetCursorPos(win->hwndCanvas);
        if (pt.x >= win->canvasRc.dx) {
            SendMessageW(win->hwndCanvas, WM_VSCROLL, delta > 0 ? kScrollHalfPageUp : kScrollHalfPageDown, 0);
            return 0;
        }
    }
    ScrollLinesByWheel(win, dm, delta, shift);
    return 0;
}

LRESULT OnMouseHWheel(MainWindow* win, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT res = 0;
    if (ForwardWheelToToc(win, msg, wp, lp, &res)) {
        return res;
    }
    int delta = GET_WHEEL_DELTA_WPARAM(wp);
    if (gDeltaPerLine == 0) {
        // the system scrolls nothing per notch
        return 1;
    }
    if (gDeltaPerLine < 0) {
        // a screen per notch: a horizontal page for every full notch
        SendScrollPerStep(win, WM_HSCROLL, delta, WHEEL_DELTA, SB_PAGERIGHT, SB_PAGELEFT);
    } else {
        SendScrollPerStep(win, WM_HSCROLL, delta, gDeltaPerLine, SB_LINERIGHT, SB_LINELEFT);
    }
    return 1;
}
