/*
 * Turns mouse messages on a bar into drag reports to its owner. A press takes the mouse capture, a
 * move while it is held calls onDrag, and the release or the loss of the capture ends the drag
 * with one more onDrag, marked finishedDragging. With isLive off, a dotted line is also drawn on
 * the parent by inverting pixels, and it is removed by inverting the same pixels again. prevPos
 * carries the line's place from one step to the next.
 */
#include "toolkit/SplitterCtrl.h"

#include "base/GdiHelpers.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"

const char* kindSplitter = "splitter";

SplitterCtrl::SplitterCtrl() {
    kind = kindSplitter;
}

SplitterCtrl::~SplitterCtrl() {
    DeleteObjectSafe(&brush);
    DeleteObjectSafe(&bmp);
}

HWND SplitterCtrl::Create(const SplitterCreateArgs& args) {
    ReportIf(!args.parent);
    type = args.type;
    isLive = args.isLive;
    COLORREF bg = args.backgroundColor;
    if (bg == kColorUnset) {
        bg = GetSysColor(COLOR_BTNFACE);
    }
    SetColors(kColorUnset, bg);

    // a checkerboard of single pixels, one row per 16-bit word
    static const WORD pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    bmp = CreateBitmap(8, 8, 1, 1, pattern);
    ReportIf(!bmp);
    brush = CreatePatternBrush(bmp);
    ReportIf(!brush);
    // Read once, here: StartDrag takes the style off and EndDrag puts it back only if the parent
    // had it at creation.
    parentClipChildren = HwndHasStyle(args.parent, WS_CLIPCHILDREN);

    CreateCustomArgs cargs;
    cargs.parent = args.parent;
    cargs.style = WS_CHILD;
    cargs.visible = true;
    cargs.bgColor = bg;
    return CreateCustom(cargs);
}

static void XorLine(HWND splitter, HWND parent, HBRUSH brush, bool isVertical, Point p) {
    Rect r = WindowRectInParent(splitter);
    HDC dc = GetDC(parent);
    SetROP2(dc, R2_NOTXORPEN);
    int x = isVertical ? p.x : r.x;
    int y = isVertical ? r.y : p.y;
    // The pattern starts at the line's own corner, so a second pass at the same point meets the
    // same pattern pixels and restores what was there.
    SetBrushOrgEx(dc, x, y, nullptr);
    HGDIOBJ prev = SelectObject(dc, brush);
    if (isVertical) {
        PatBlt(dc, x, y, kSplitterLineDx, r.dy, PATINVERT);
    } else {
        PatBlt(dc, x, y, r.dx, kSplitterLineDx, PATINVERT);
    }
    SelectObject(dc, prev);
    ReleaseDC(parent, dc);
}

void DrawXorBar(HWND hwnd, HBRUSH brush, bool isVertical, bool erase, bool draw, Point* prev) {
    HWND parent = GetParent(hwnd);
    Point p = HwndGetCursorPos(parent);
    if (erase) {
        XorLine(hwnd, parent, brush, isVertical, *prev);
    }
    if (draw) {
        XorLine(hwnd, parent, brush, isVertical, p);
    }
    *prev = p;
}

void SplitterCtrl::StartDrag() {
    isDragging = true;
    SetCapture(hwnd);
    if (isLive) {
        return;
    }
    // With WS_CLIPCHILDREN set, drawing on the parent leaves out its child windows, and the line
    // would not show over the panes.
    if (parentClipChildren) {
        SetWindowStyle(GetParent(hwnd), WS_CLIPCHILDREN, false);
    }
    // Draws without erasing: prevPos still holds a place from before this drag, where no line
    // stands now.
    DrawXorBar(hwnd, brush, type == SplitterType::Vert, false, true, &prevPos);
}

void SplitterCtrl::EndDrag() {
    if (!isDragging) {
        return;
    }
    // first: releasing the capture below comes back as WM_CAPTURECHANGED
    isDragging = false;
    if (!isLive) {
        DrawXorBar(hwnd, brush, type == SplitterType::Vert, true, false, &prevPos);
        if (parentClipChildren) {
            SetWindowStyle(GetParent(hwnd), WS_CLIPCHILDREN, true);
        }
    }
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    SplitterMoveEvent ev;
    ev.w = this;
    ev.finishedDragging = true;
    onDrag.Call(&ev);
    HwndScheduleRepaint(hwnd);
}

void SplitterCtrl::OnMouseMoveMsg() {
    LPCWSTR cursor = type == SplitterType::Vert ? IDC_SIZEWE : IDC_SIZENS;
    if (isDragging && GetCapture() == hwnd) {
        SplitterMoveEvent ev;
        ev.w = this;
        onDrag.Call(&ev);
        // A refused position leaves the line and prevPos as they are, so the next accepted move
        // erases the line where it really is.
        if (!ev.resizeAllowed) {
            cursor = IDC_NO;
        } else if (!isLive) {
            DrawXorBar(hwnd, brush, type == SplitterType::Vert, true, true, &prevPos);
        }
    }
    SetCursorCached(cursor);
}

LRESULT SplitterCtrl::WndProc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            FillRectWithColor(dc, Rect::FromRECT(ps.rcPaint), bgColor);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Nothing is erased here because WM_PAINT fills the whole dirty rectangle itself.
            return 1;
        case WM_LBUTTONDOWN:
            StartDrag();
            return 1;
        case WM_MOUSEMOVE:
            OnMouseMoveMsg();
            return 0;
        case WM_LBUTTONUP:
            // a button-up without our capture ends no drag of ours
            if (isDragging && GetCapture() == h) {
                EndDrag();
            }
            return 0;
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE:
            EndDrag();
            break;
    }
    return WndProcDefault(h, msg, wparam, lparam);
}
