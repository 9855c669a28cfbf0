// The canvas of fixed-page documents: paints the visible pages from the
// page bitmaps into an off-screen buffer and copies it to the screen in one
// step, scrolls, and runs the repaint and reload timers.
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/MemUtil.h"
#include "base/Dpi.h"
#include "base/DoubleBuffer.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "base/ShellLink.h"
#include "base/StrVec.h"
#include "ui/integration/SourceSync.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/canvas/CanvasPaint.h"
#include "toolkit/ScrollBarParts.h"
#include "ui/canvas/CanvasTooltip.h"
#include "ui/canvas/Selection.h"
#include "ui/chrome/Theme.h"
#include "ui/frame/ControllerCallbackHandler.h"
#include "ui/frame/Frame.h"
#include "ui/frame/LoadIntoTab.h"
#include "ui/home/HomePage.h"

#include <shellapi.h>

#include <cmath>

namespace {

// the vertical line step of the scroll bar and the wheel, before DPI scaling
constexpr int kScrollLineDy = 16;
// a smooth scroll covers this share of the remaining distance per tick
constexpr float kSmoothScrollStep = 0.2f;

struct RepaintData {
    MainWindow* win;
    int delayMs;
};

void RepaintTask(RepaintData* data) {
    MainWindow* win = data->win;
    int delay = data->delayMs;
    delete data;
    if (!IsMainWindowValid(win)) {
        return;
    }
    if (delay == 0) {
        WndProcCanvasFixedPageUI(win->hwndCanvas, WM_TIMER, kRepaintTimerId, 0);
        return;
    }
    if (!win->delayedRepaintTimer) {
        win->delayedRepaintTimer = SetTimer(win->hwndCanvas, kRepaintTimerId, (UINT)delay, nullptr);
    }
}

void FillRectColor(HDC hdc, Rect r, COLORREF col) {
    HBRUSH br = CreateSolidBrush(col);
    RECT rc = {r.x, r.y, r.x + r.dx, r.y + r.dy};
    FillRect(hdc, &rc, br);
    DeleteObject(br);
}

ControllerCallbackHandler* PageChromeOf(MainWindow* win) {
    return static_cast<ControllerCallbackHandler*>(win->cbHandler);
}

// A page change waiting for the canvas is shown by the frame once this paint
// is on the screen, which is when the UI thread next waits for input: its
// timer starts again now, so that it comes after that wait.
void FollowPageChromeAfterPaint(MainWindow* win, bool pagesDone) {
    if (ControllerCallbackHandler* chrome = PageChromeOf(win)) {
        chrome->PageChromeAfterCanvasPaint(pagesDone);
    }
}

// the thumb's place and size and the state of each part of both bars
static void GetCanvasScrollBarLooks(HWND hwnd, SCROLLBARINFO looks[2]) {
    const LONG ids[2] = {OBJID_VSCROLL, OBJID_HSCROLL};
    for (int i = 0; i < 2; i++) {
        looks[i] = {};
        looks[i].cbSize = sizeof(SCROLLBARINFO);
        if (!GetScrollBarInfo(hwnd, ids[i], &looks[i])) {
            // unknown: never taken for the same
            looks[i].cbSize = 0;
        }
    }
}

static bool SameScrollBarLooks(const SCROLLBARINFO a[2], const SCROLLBARINFO b[2]) {
    return a[0].cbSize != 0 && b[0].cbSize != 0 && a[1].cbSize != 0 && b[1].cbSize != 0 &&
           memcmp(a, b, 2 * sizeof(SCROLLBARINFO)) == 0;
}

// Drawing the bars is slow under Wine (their themed parts, several ms a
// time): on a long document a page's move leaves the thumb where it was,
// and nothing is drawn. wParam 1 of WM_NCPAINT: the whole frame.
static void DrawUndrawnScrollBars(MainWindow* win) {
    if (!win->canvasScrollBarsUndrawn) {
        return;
    }
    SCROLLBARINFO now[2];
    GetCanvasScrollBarLooks(win->hwndCanvas, now);
    if (SameScrollBarLooks(now, win->drawnScrollBars)) {
        win->canvasScrollBarsUndrawn = false;
        return;
    }
    SendMessageW(win->hwndCanvas, WM_NCPAINT, 1, 0);
}

void OnPaint(MainWindow* win) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(win->hwndCanvas, &ps);
    Rect update = Rect::FromRECT(ps.rcPaint);
    if (win->presentation == PresentationMode::BlackScreen || win->presentation == PresentationMode::WhiteScreen) {
        int stock = win->presentation == PresentationMode::BlackScreen ? BLACK_BRUSH : WHITE_BRUSH;
        FillRect(hdc, &ps.rcPaint, (HBRUSH)GetStockObject(stock));
        EndPaint(win->hwndCanvas, &ps);
        return;
    }
    u32 holds = gRenderCache ? gRenderCache->OffScreenHoldsBeforePaint() : 0;
    win->UpdateCanvasSize();
    // without a buffer DoubleBuffer::GetDC is the window's own DC
    HDC target = win->buffer ? win->buffer->GetDC() : hdc;
    CanvasPagesPaint pages = PaintCanvasPages(win, target, update);
    bool painted = pages.painted;
    // Bars a jump left undrawn are drawn now, with the pages ready in the
    // buffer, so that pages and bars reach the screen in one change. Under
    // Wine the window goes to the screen at EndPaint, or at the first
    // drawing of another of the window's DCs once its last flush is 50 ms
    // old: the bars drawn after the pages put the pages on the screen
    // alone, then the bars a few ms later; drawn after EndPaint, the bars
    // waited for the next paint or timer, tens of milliseconds.
    // While every visible page is still waiting the screen keeps what it
    // shows, bars included: they come with the first pages.
    if (painted) {
        DrawUndrawnScrollBars(win);
        if (win->buffer) {
            win->buffer->Flush(hdc);
        }
    }
    EndPaint(win->hwndCanvas, &ps);
    if (gRenderCache) {
        gRenderCache->ReleaseOffScreenRenders(holds);
    }
    FollowPageChromeAfterPaint(win, pages.pagesDone);
}

// Each tick covers a share of the distance left, at least a pixel.
void OnSmoothScrollTimer(MainWindow* win) {
    DisplayModel* dm = win->AsFixed();
    if (!dm) {
        KillTimer(win->hwndCanvas, kSmoothScrollTimerId);
        return;
    }
    int current = dm->GetScrollY();
    // another scroll (keys, dragging, a jump) moved the document since the
    // last tick: that one wins
    if (current == win->scrollTargetY || current != win->smoothScrollPrevY) {
        StopSmoothScroll(win);
        return;
    }
    float step = (win->scrollTargetY - current) * kSmoothScrollStep;
    int dy = step < 0 ? (int)std::floor(step) : (int)std::ceil(step);
    dm->ScrollYTo(current + dy);
    win->smoothScrollPrevY = dm->GetScrollY();
    if (win->smoothScrollPrevY == current) {
        // the model refused to move (the document got shorter): stop here
        StopSmoothScroll(win);
    }
}

// Each ShowScrollBar is a round trip to Wine's server even when it changes
// nothing: a bar is shown or hidden only when it is not already.
void ShowCanvasScrollBar(HWND hwnd, int bar, bool show) {
    if (HwndHasStyle(hwnd, bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL) != show) {
        ShowScrollBar(hwnd, bar, show);
    }
}

// WM_NCPAINT: which scroll bars the frame shows
void UpdateScrollbarVisibility(MainWindow* win) {
    DisplayModel* dm = win->AsFixed();
    GlobalPrefs* prefs = ViewSettings();
    bool showV = false;
    bool showH = false;
    if (!prefs->FixedPageUI.HideScrollbars) {
        bool single = prefs->ScrollbarInSinglePage && dm->GetDisplayMode() == DisplayMode::SinglePage;
        showV = dm->NeedVScroll() || single;
        showH = dm->NeedHScroll();
    }
    ShowCanvasScrollBar(win->hwndCanvas, SB_VERT, showV);
    ShowCanvasScrollBar(win->hwndCanvas, SB_HORZ, showH);
}

// Drawing the scroll bars is slow under Wine (their themed parts, tens of
// milliseconds on a busy machine): the frame of the canvas is drawn again
// only when a scroll left its bars out of date, not for each render that
// arrives, and only with the canvas's paint (OnPaint).
void RepaintCanvas(MainWindow* win) {
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
}

void OnTimer(MainWindow* win, UINT_PTR id) {
    switch (id) {
        case kRepaintTimerId:
            KillRepaintTimer(win);
            RepaintCanvas(win);
            break;
        case kAutoScrollTimerId:
            if (win->AsFixed()) {
                OnAutoScrollTimer(win);
            } else {
                KillTimer(win->hwndCanvas, kAutoScrollTimerId);
            }
            break;
        case kHideCursorTimerId:
            OnHideCursorTimer(win);
            break;
        case kSmoothScrollTimerId:
            OnSmoothScrollTimer(win);
            break;
        case kPageChromeTimerId:
            if (ControllerCallbackHandler* chrome = PageChromeOf(win)) {
                chrome->ApplyPageChrome();
            }
            break;
        case kForwardSearchTimerId:
            OnForwardSearchMarkTimer(win);
            break;
        case kAutoReloadTimerId: {
            KillTimer(win->hwndCanvas, kAutoReloadTimerId);
            WindowTab* tab = win->CurrentTab();
            if (tab && tab->reloadOnFocus) {
                ReloadDocumentOnLoadingThread(win, true);
            }
            break;
        }
    }
}

void PaintEmpty(MainWindow* win) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(win->hwndCanvas, &ps);
    FillRectColor(hdc, ClientRect(win->hwndCanvas), ThemeWindowBackgroundColor());
    EndPaint(win->hwndCanvas, &ps);
}

} // namespace

ChromeFollowsCanvas::ChromeFollowsCanvas(MainWindow* win) : win(win) {
    if (ControllerCallbackHandler* chrome = PageChromeOf(win)) {
        chrome->FollowCanvasWithPageChrome(true);
    }
}

ChromeFollowsCanvas::~ChromeFollowsCanvas() {
    if (ControllerCallbackHandler* chrome = PageChromeOf(win)) {
        chrome->FollowCanvasWithPageChrome(false);
    }
}

void KillRepaintTimer(MainWindow* win) {
    KillTimer(win->hwndCanvas, kRepaintTimerId);
    win->delayedRepaintTimer = 0;
}

void OnDropFiles(MainWindow* win, HDROP hdrop, bool isDragDrop) {
    bool shift = IsShiftPressed();
    StrVec paths;
    UINT n = DragQueryFileW(hdrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; i++) {
        // asked for its length first: a long path is not cut short
        UINT len = DragQueryFileW(hdrop, i, nullptr, 0);
        WCHAR* name = AllocArray<WCHAR>((size_t)len + 1);
        if (!name) {
            continue;
        }
        DragQueryFileW(hdrop, i, name, len + 1);
        char* path = ToUtf8Temp(name);
        free(name);
        if (str::EndsWithI(path, ".lnk")) {
            if (char* target = ResolveLnkTemp(path)) {
                path = target;
            }
        }
        paths.Append(path);
    }
    if (isDragDrop) {
        DragFinish(hdrop);
    }
    // several files load side by side; their tabs keep this order
    static u32 gDropSerial = 0;
    u32 dropSerial = paths.Size() > 1 ? ++gDropSerial : 0;
    for (int i = 0; i < paths.Size(); i++) {
        if (!win && shift) {
            win = CreateAndShowMainWindow();
        }
        LoadArgs args(paths.At(i), win);
        args.dropSerial = dropSerial;
        args.dropIndex = i;
        // each file has its tab at once; closing it cancels its load
        args.tabWhileLoading = true;
        LoadDocumentAsync(&args);
    }
}

void ScheduleRepaint(MainWindow* win, int delayMs) {
    auto* data = new RepaintData{win, delayMs};
    if (!uitask::Post(MkFnCallback(RepaintTask, data), nullptr)) {
        delete data;
    }
}

void OnHScroll(MainWindow* win, WPARAM wp) {
    DisplayModel* dm = win->AsFixed();
    SCROLLINFO si = {sizeof(si), SIF_ALL};
    GetScrollInfo(win->hwndCanvas, SB_HORZ, &si);
    int prev = si.nPos;
    switch (LOWORD(wp)) {
        case SB_LINELEFT: si.nPos -= DpiScale(win->hwndCanvas, kScrollLineDy); break;
        case SB_LINERIGHT: si.nPos += DpiScale(win->hwndCanvas, kScrollLineDy); break;
        case SB_PAGELEFT: si.nPos -= si.nPage; break;
        case SB_PAGERIGHT: si.nPos += si.nPage; break;
        case SB_THUMBTRACK: si.nPos = si.nTrackPos; break;
        case SB_LEFT: si.nPos = si.nMin; break;
        case SB_RIGHT: si.nPos = si.nMax; break;
    }
    si.fMask = SIF_POS;
    // not drawn now: the repaint that follows the move redraws the frame
    SetScrollInfo(win->hwndCanvas, SB_HORZ, &si, FALSE);
    GetScrollInfo(win->hwndCanvas, SB_HORZ, &si);
    win->canvasScrollBarsUndrawn |= si.nPos != prev;
    if (si.nPos != prev || LOWORD(wp) == SB_THUMBTRACK) {
        StopSmoothScroll(win);
        dm->ScrollXTo(si.nPos);
    }
}

void OnVScroll(MainWindow* win, WPARAM wp) {
    DisplayModel* dm = win->AsFixed();
    SCROLLINFO si = {sizeof(si), SIF_ALL};
    GetScrollInfo(win->hwndCanvas, SB_VERT, &si);
    int code = LOWORD(wp);
    if (ViewSettings()->ScrollbarInSinglePage && dm->GetDisplayMode() == DisplayMode::SinglePage) {
        int page = si.nPos + 1;
        switch (code) {
            case SB_LINEUP: case SB_PAGEUP: case kScrollHalfPageUp: page = std::max(1, si.nPos); break;
            case SB_LINEDOWN: case SB_PAGEDOWN: case kScrollHalfPageDown:
                page = std::min(si.nPos + 2, dm->PageCount());
                break;
            case SB_THUMBTRACK: page = si.nTrackPos + 1; break;
            case SB_TOP: page = 1; break;
            case SB_BOTTOM: page = dm->PageCount(); break;
        }
        if (page != dm->CurrentPageNo()) {
            StopSmoothScroll(win);
            dm->GoToPage(page, true);
        }
        return;
    }
    int lineDy = DpiScale(win->hwndCanvas, kScrollLineDy);
    if (dm->GetZoomVirtual(false) == kZoomFitPage && !IsContinuous(dm->GetDisplayMode())) {
        lineDy = 1;
    }
    int prev = si.nPos;
    switch (code) {
        case SB_LINEUP: si.nPos -= lineDy; break;
        case SB_LINEDOWN: si.nPos += lineDy; break;
        case SB_PAGEUP: si.nPos -= si.nPage; break;
        case SB_PAGEDOWN: si.nPos += si.nPage; break;
        case SB_THUMBTRACK: si.nPos = si.nTrackPos; break;
        case SB_TOP: si.nPos = si.nMin; break;
        case SB_BOTTOM: si.nPos = si.nMax; break;
        case kScrollHalfPageUp: si.nPos -= si.nPage / 2; break;
        case kScrollHalfPageDown: si.nPos += si.nPage / 2; break;
    }
    si.fMask = SIF_POS;
    // Not drawn now: the repaint that follows the move redraws the frame
    // with the canvas, once for any number of keys still queued.
    SetScrollInfo(win->hwndCanvas, SB_VERT, &si, FALSE);
    GetScrollInfo(win->hwndCanvas, SB_VERT, &si);
    if (si.nPos == prev && code != SB_THUMBTRACK) {
        return;
    }
    win->canvasScrollBarsUndrawn = true;
    if (ViewSettings()->SmoothScroll) {
        // a target the model can reach, or the ticks would never end
        int maxY = std::max(0, dm->GetCanvasSize().dy - dm->GetViewPort().dy);
        win->scrollTargetY = std::clamp(si.nPos, 0, maxY);
        win->smoothScrollPrevY = dm->GetScrollY();
        SetTimer(win->hwndCanvas, kSmoothScrollTimerId, kSmoothScrollPeriodMs, nullptr);
        return;
    }
    StopSmoothScroll(win);
    ChromeFollowsCanvas follow(win);
    dm->ScrollYTo(si.nPos);
}

void StopSmoothScroll(MainWindow* win) {
    KillTimer(win->hwndCanvas, kSmoothScrollTimerId);
}

LRESULT CALLBACK WndProcCanvasFixedPageUI(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) {
        return 1;
    }
    if (msg == WM_DESTROY) {
        DeleteCanvasTooltip(hwnd);
    }
    MainWindow* win = FindMainWindowByHwnd(hwnd);
    if (msg == WM_DROPFILES) {
        ReportIf(lp != 0 && lp != 1);
        OnDropFiles(win, (HDROP)wp, lp == 0);
        return 0;
    }
    if (!win || msg == WM_GETOBJECT) {
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    switch (msg) {
        case WM_TIMER:
            if (IsMainWindowValid(win) && !win->isBeingClosed) {
                OnTimer(win, wp);
            }
            return 0;
        case WM_SIZE:
            if (!IsIconic(win->hwndFrame)) {
                win->UpdateCanvasSize();
            }
            return 0;
        case WM_THEMECHANGED:
        case WM_DPICHANGED_AFTERPARENT:
            // the scroll bar's parts are drawn again in the new look
            FreeScrollBarParts(&win->scrollBarParts);
            break;
    }
    if (win->IsCurrentTabAbout() && !win->ctrl) {
        return CanvasStartPageWndProc(win, hwnd, msg, wp, lp);
    }
    if (msg == WM_PAINT) {
        ClearHomePageLinks(win);
    }
    if (msg == WM_PAINT && win->ctrl && win->ctrl == win->ctrlAwaitingLayout) {
        // its pages have no places yet
        PaintEmpty(win);
        return 0;
    }
    if (!win->AsFixed()) {
        // a link's tooltip of the document shown before goes
        if (msg == WM_SETCURSOR) {
            HideCanvasTooltip(hwnd);
        }
        if (msg == WM_PAINT) {
            PaintEmpty(win);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    if (!IsMainWindowValid(win)) {
        logf("WndProcCanvasFixedPageUI: MainWindow win: 0x%p is no longer valid, msg: %d, hwnd valid: %d\n",
             (void*)win, (int)msg, (int)IsWindow(hwnd));
        ReportIf(true);
        return 0;
    }
    switch (msg) {
        case WM_PAINT:
            OnPaint(win);
            return 0;
        case WM_HSCROLL:
            OnHScroll(win, wp);
            return 0;
        case WM_VSCROLL:
            OnVScroll(win, wp);
            return 0;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
            // the bar draws itself while its thumb or arrows are held
            ForgetDrawnScrollBars(win);
            break;
        case WM_NCPAINT: {
            // the frame's paint draws the bars as they are now
            win->canvasScrollBarsUndrawn = false;
            UpdateScrollbarVisibility(win);
            LRESULT res = 0;
            if (!DrawScrollBarFromParts(hwnd, &win->scrollBarParts)) {
                res = DefWindowProcW(hwnd, msg, wp, lp);
            }
            GetCanvasScrollBarLooks(hwnd, win->drawnScrollBars);
            return res;
        }
        case WM_MOUSEWHEEL:
            return OnMouseWheel(win, msg, wp, lp);
        case WM_MOUSEHWHEEL:
            return OnMouseHWheel(win, msg, wp, lp);
        case WM_GESTURE:
            return OnGesture(win, msg, wp, lp);
        default: {
            LRESULT res = 0;
            if (CanvasOnMouseMessage(win, msg, wp, lp, &res)) {
                return res;
            }
            break;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool RegisterCanvasWindowClass() {
    WNDCLASSEXW wcex;
    FillWndClassEx(wcex, kCanvasClassName, WndProcCanvasFixedPageUI);
    // double clicks arrive; a size change repaints through the model's new
    // layout, not by invalidating the whole canvas
    wcex.style = CS_DBLCLKS;
    wcex.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    return RegisterClassExW(&wcex) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void ForgetDrawnScrollBars(MainWindow* win) {
    win->drawnScrollBars[0].cbSize = 0;
}
