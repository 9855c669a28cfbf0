// The canvas of fixed-page documents: paints the visible pages from the
// page bitmaps into an off-screen buffer and copies it to the screen in one
// step, scrolls, and runs the repaint and reload timers.
#include "app/Translations.h"
#include "base/BaseUtil.h"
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
#include "ui/integration/SourceSync.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Selection.h"
#include "ui/frame/Frame.h"
#include "ui/home/HomePage.h"

namespace {

// canvas background around the pages
constexpr COLORREF kCanvasBackgroundColor = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kPageBackgroundColor = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kPageTextColor = RGB(0, 0, 0);
// waits shorter than this repaint later instead of showing a text
constexpr int kShortRenderWaitMs = 1000;
constexpr int kShortWaitRepaintDelayMs = 250;

bool gFirstPaintLogged = false;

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

void DrawCenteredText(HDC hdc, Rect r, const char* text) {
    HFONT font = CreateFontW(-MulDiv(14, GetDeviceCaps(hdc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                             DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
    HGDIOBJ prev = SelectObject(hdc, font);
    SetTextColor(hdc, kPageTextColor);
    SetBkMode(hdc, TRANSPARENT);
    RECT rc = {r.x, r.y, r.x + r.dx, r.y + r.dy};
    DrawTextW(hdc, ToWStrTemp(text), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(hdc, prev);
    DeleteObject(font);
}

// A box near the top of the canvas, as wide as the text needs (within the
// canvas), with the message in it.
constexpr COLORREF kMessageBackgroundColor = RGB(0xFF, 0xFF, 0xE8);
constexpr COLORREF kMessageBorderColor = RGB(0x40, 0x40, 0x40);
constexpr int kMessagePadding = 12;
constexpr int kMessageTop = 16;

void DrawCanvasMessage(HWND hwndCanvas, HDC hdc, const char* msg) {
    Rect canvas = ClientRect(hwndCanvas);
    HFONT font = CreateFontW(-MulDiv(11, GetDeviceCaps(hdc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                             DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
    HGDIOBJ prev = SelectObject(hdc, font);
    WCHAR* text = ToWStrTemp(msg);
    RECT measure = {0, 0, std::max(canvas.dx - 4 * kMessagePadding, 1), 0};
    DrawTextW(hdc, text, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    int dx = std::min((int)(measure.right - measure.left) + 2 * kMessagePadding, canvas.dx);
    int dy = (int)(measure.bottom - measure.top) + 2 * kMessagePadding;
    Rect box((canvas.dx - dx) / 2, kMessageTop, dx, dy);
    FillRectColor(hdc, box, kMessageBorderColor);
    FillRectColor(hdc, Rect(box.x + 1, box.y + 1, box.dx - 2, box.dy - 2), kMessageBackgroundColor);
    SetTextColor(hdc, kPageTextColor);
    SetBkMode(hdc, TRANSPARENT);
    RECT rc = {box.x + kMessagePadding, box.y + kMessagePadding, box.x + box.dx - kMessagePadding,
               box.y + box.dy - kMessagePadding};
    DrawTextW(hdc, text, -1, &rc, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(hdc, prev);
    DeleteObject(font);
}

// true when at least one page counted as painted
bool PaintPages(MainWindow* win, HDC hdc, Rect update) {
    DisplayModel* dm = win->AsFixed();
    FillRectColor(hdc, update, kCanvasBackgroundColor);
    Rect viewPort = dm->GetViewPort();
    Rect screen(0, 0, viewPort.dx, viewPort.dy);
    bool paintedAny = false;
    bool paintedFromBitmap = false;
    int nPages = dm->PageCount();
    for (int pageNo = 1; pageNo <= nPages; pageNo++) {
        PageInfo* pageInfo = dm->GetPageInfo(pageNo);
        if (!pageInfo || pageInfo->visibleRatio == 0) {
            continue;
        }
        if (ReportIf(!pageInfo->shown)) {
            continue;
        }
        Rect bounds = pageInfo->pageOnScreen.Intersect(screen);
        if (bounds.IsEmpty()) {
            continue;
        }
        FillRectColor(hdc, bounds, kPageBackgroundColor);
        bool cue = false;
        int delay = PaintPageFromCache(hdc, bounds, dm, pageNo, pageInfo, &cue);
        if (delay == 0) {
            paintedAny = true;
            paintedFromBitmap = true;
            continue;
        }
        if (delay == kRenderDelayFailed) {
            DrawCenteredText(hdc, bounds, GetTranslation("Couldn't render the page"));
            paintedAny = true;
        } else if (delay >= kShortRenderWaitMs) {
            DrawCenteredText(hdc, bounds, GetTranslation("Please wait - rendering..."));
            paintedAny = true;
        } else {
            ScheduleRepaint(win, kShortWaitRepaintDelayMs);
        }
    }
    if (paintedFromBitmap && !GetPropW(win->hwndFrame, kPagePaintedProp)) {
        SetPropW(win->hwndFrame, kPagePaintedProp, (HANDLE)1);
        if (!gFirstPaintLogged) {
            gFirstPaintLogged = true;
            logf("%s\n", kFirstPaintLogLine);
        }
    }
    return paintedAny;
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
    win->UpdateCanvasSize();
    // without a buffer DoubleBuffer::GetDC is the window's own DC
    HDC target = win->buffer ? win->buffer->GetDC() : hdc;
    bool painted = PaintPages(win, target, update);
    if (win->showSelection) {
        PaintSelection(win, target);
    }
    PaintForwardSearchMark(win, target);
    if (win->canvasMessage) {
        DrawCanvasMessage(win->hwndCanvas, target, win->canvasMessage);
        painted = true;
    }
    // while every visible page is still waiting the screen keeps what it shows
    if (win->buffer && painted) {
        win->buffer->Flush(hdc);
    }
    EndPaint(win->hwndCanvas, &ps);
}

void OnTimer(MainWindow* win, UINT_PTR id) {
    switch (id) {
        case kRepaintTimerId:
            if (win->delayedRepaintTimer) {
                KillTimer(win->hwndCanvas, kRepaintTimerId);
                win->delayedRepaintTimer = 0;
            }
            win->RedrawCanvasAndFrame();
            break;
        case kCanvasMessageTimerId:
            ShowCanvasMessage(win, nullptr, 0);
            break;
        case kForwardSearchTimerId:
            OnForwardSearchMarkTimer(win);
            break;
        case kAutoReloadTimerId: {
            KillTimer(win->hwndCanvas, kAutoReloadTimerId);
            WindowTab* tab = win->CurrentTab();
            if (tab && tab->reloadOnFocus) {
                if (tab->ignoreNextAutoReload) {
                    tab->ignoreNextAutoReload = false;
                    tab->reloadOnFocus = false;
                } else {
                    ReloadDocument(win, true);
                }
            }
            break;
        }
    }
}

void PaintEmpty(MainWindow* win) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(win->hwndCanvas, &ps);
    // the whole canvas, so that a message box never leaves parts behind
    FillRectColor(hdc, ClientRect(win->hwndCanvas), GetSysColor(COLOR_APPWORKSPACE));
    if (win->canvasMessage) {
        DrawCanvasMessage(win->hwndCanvas, hdc, win->canvasMessage);
    }
    EndPaint(win->hwndCanvas, &ps);
}

} // namespace

void ScheduleRepaint(MainWindow* win, int delayMs) {
    auto* data = new RepaintData{win, delayMs};
    if (!uitask::Post(MkFnCallback(RepaintTask, data), nullptr)) {
        delete data;
    }
}

void ShowCanvasMessage(MainWindow* win, const char* msg, UINT timeoutMs) {
    KillTimer(win->hwndCanvas, kCanvasMessageTimerId);
    str::ReplaceWithCopy(&win->canvasMessage, msg);
    if (msg && timeoutMs > 0) {
        SetTimer(win->hwndCanvas, kCanvasMessageTimerId, timeoutMs, nullptr);
    }
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
}

void OnHScroll(MainWindow* win, WPARAM wp) {
    DisplayModel* dm = win->AsFixed();
    SCROLLINFO si = {sizeof(si), SIF_ALL};
    GetScrollInfo(win->hwndCanvas, SB_HORZ, &si);
    int prev = si.nPos;
    switch (LOWORD(wp)) {
        case SB_LINELEFT: si.nPos -= DpiScale(win->hwndCanvas, 16); break;
        case SB_LINERIGHT: si.nPos += DpiScale(win->hwndCanvas, 16); break;
        case SB_PAGELEFT: si.nPos -= si.nPage; break;
        case SB_PAGERIGHT: si.nPos += si.nPage; break;
        case SB_THUMBTRACK: si.nPos = si.nTrackPos; break;
        case SB_LEFT: si.nPos = si.nMin; break;
        case SB_RIGHT: si.nPos = si.nMax; break;
    }
    si.fMask = SIF_POS;
    SetScrollInfo(win->hwndCanvas, SB_HORZ, &si, TRUE);
    GetScrollInfo(win->hwndCanvas, SB_HORZ, &si);
    if (si.nPos != prev || LOWORD(wp) == SB_THUMBTRACK) {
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
            case SB_LINEUP: case SB_PAGEUP: page = std::max(1, si.nPos); break;
            case SB_LINEDOWN: case SB_PAGEDOWN: page = std::min(si.nPos + 2, dm->PageCount()); break;
            case SB_THUMBTRACK: page = si.nTrackPos + 1; break;
            case SB_TOP: page = 1; break;
            case SB_BOTTOM: page = dm->PageCount(); break;
        }
        if (page != dm->CurrentPageNo()) {
            dm->GoToPage(page, true);
        }
        return;
    }
    int lineDy = DpiScale(win->hwndCanvas, 16);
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
    }
    si.fMask = SIF_POS;
    SetScrollInfo(win->hwndCanvas, SB_VERT, &si, TRUE);
    GetScrollInfo(win->hwndCanvas, SB_VERT, &si);
    if (si.nPos == prev && code != SB_THUMBTRACK) {
        return;
    }
    dm->ScrollYTo(si.nPos);
}

LRESULT CALLBACK WndProcCanvasFixedPageUI(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) {
        return 1;
    }
    MainWindow* win = FindMainWindowByHwnd(hwnd);
    if (!win) {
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
    }
    // a load failure shows its message over the plain empty canvas
    if (win->IsCurrentTabAbout() && !win->ctrl && !win->canvasMessage) {
        return CanvasStartPageWndProc(win, hwnd, msg, wp, lp);
    }
    if (msg == WM_PAINT) {
        ClearHomePageLinks(win);
    }
    if (!win->AsFixed()) {
        if (msg == WM_PAINT) {
            PaintEmpty(win);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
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
        case WM_MOUSEWHEEL: {
            // wheel scrolling in its simplest form; wheel zoom and
            // accumulated small deltas come with the mouse input
            short delta = GET_WHEEL_DELTA_WPARAM(wp);
            if (IsCtrlPressed()) {
                float zoom = win->ctrl->GetNextZoomStep(delta > 0 ? 6400.f : 8.33f);
                SmartZoom(win, zoom, nullptr, false);
                return 0;
            }
            int lines = delta / WHEEL_DELTA;
            for (int i = 0; i < std::abs(lines); i++) {
                OnVScroll(win, lines > 0 ? SB_LINEUP : SB_LINEDOWN);
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // keys go to the frame
            SetFocus(win->hwndFrame);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool RegisterCanvasWindowClass() {
    WNDCLASSEXW wcex;
    FillWndClassEx(wcex, kCanvasClassName, WndProcCanvasFixedPageUI);
    wcex.style |= CS_DBLCLKS;
    wcex.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    return RegisterClassExW(&wcex) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
