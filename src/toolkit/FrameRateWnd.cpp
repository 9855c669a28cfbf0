/*
 * Shows a frame rate as white digits on black in a half-transparent popup at the top-right corner
 * of another window's client area. Create makes the popup and subclasses that window's outermost
 * ancestor, so PositionOverlay runs when the ancestor moves or changes size. ShowFrameRate updates
 * the number, the size and the position, and WM_PAINT draws from the fields. The destructor
 * unhooks the ancestor before it destroys the popup.
 */
#include "toolkit/FrameRateWnd.h"

#include <commctrl.h>

#include "base/FontCache.h"
#include "base/StrUtil.h"
#include "base/TextDrawing.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"

static const WCHAR* kFrameRateWndClass = L"FrameRateWnd";
// the overlay's opacity
constexpr BYTE kFrameRateAlpha = 127;

int FrameRateFromDur(double ms) {
    // Written as a negation so that NaN is caught too, since NaN > 0 is false.
    if (!(ms > 0)) {
        return 0;
    }
    double fps = 1000.0 / ms;
    // Checked before the cast, as converting a double beyond int's range is undefined. The cast
    // drops the fraction: 16.7 ms is 59.88 fps and gives 59.
    if (fps > kMaxFrameRate) {
        return kMaxFrameRate;
    }
    return (int)fps;
}

static LRESULT CALLBACK FrameRateWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_ERASEBKGND) {
        // WM_PAINT fills the background itself, so erasing first would only add flicker.
        return 1;
    }
    if (msg == WM_NCCREATE) {
        CREATESTRUCTW* cs = (CREATESTRUCTW*)lparam;
        FrameRateWnd* w = (FrameRateWnd*)cs->lpCreateParams;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)w);
        if (w) {
            // Set here because messages sent during CreateWindowExW can already need it; Create
            // relies on this and doesn't assign hwnd from the return value.
            w->hwnd = hwnd;
        }
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    FrameRateWnd* w = (FrameRateWnd*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    if (w) {
        if (msg == WM_GETFONT) {
            return (LRESULT)w->font;
        }
        if (msg == WM_SETFONT) {
            w->font = (HFONT)wparam;
            return 0;
        }
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            Rect r = ClientRect(hwnd);
            FillRect(dc, &ps.rcPaint, (HBRUSH)GetStockObject(BLACK_BRUSH));
            SetTextColor(dc, RGB(255, 255, 255));
            HGDIOBJ prev = SelectObject(dc, w->font);
            DrawCenteredText(dc, r, str::FormatTemp("%d", w->frameRate));
            SelectObject(dc, prev);
            EndPaint(hwnd, &ps);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

static LRESULT CALLBACK TopLevelSubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                             DWORD_PTR data) {
    switch (msg) {
        case WM_SIZING:
        case WM_MOVING:
        case WM_MOVE:
        case WM_SIZE:
        case WM_WINDOWPOSCHANGED:
            ((FrameRateWnd*)data)->PositionOverlay();
            break;
    }
    return DefSubclassProc(hwnd, msg, wparam, lparam);
}

static bool RegisterFrameRateClassOnce() {
    static ATOM atom = 0;
    if (atom) {
        return true;
    }
    WNDCLASSEXW wcex;
    FillWndClassEx(wcex, kFrameRateWndClass, FrameRateWndProc);
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    atom = RegisterClassExW(&wcex);
    ReportIf(!atom);
    return atom != 0;
}

static HWND LastAncestor(HWND hwnd) {
    HWND top = hwnd;
    // GetParent gives a popup's owner as well as a child's parent, so the climb can pass from a
    // dialog to its owner window.
    for (HWND p = GetParent(top); p; p = GetParent(top)) {
        top = p;
    }
    return top;
}

bool FrameRateWnd::Create(HWND hwndAssociated) {
    RegisterFrameRateClassOnce();
    hwndAssociatedWith = hwndAssociated;
    hwndAssociatedWithTopLevel = LastAncestor(hwndAssociated);
    // Together with WS_DISABLED this lets mouse input through to the window below.
    DWORD exStyle = WS_EX_LAYERED | WS_EX_TRANSPARENT;
    DWORD style = WS_POPUP | WS_VISIBLE | WS_DISABLED;
    HWND hwnd2 = CreateWindowExW(exStyle, kFrameRateWndClass, nullptr, style, 0, 0, 0, 0, hwndAssociatedWith,
                                 nullptr, GetInstance(), this);
    ReportIf(hwnd2 != this->hwnd);
    if (!hwnd) {
        return false;
    }
    font = GetDefaultGuiFont(false, false);
    subclassId = (UINT_PTR)NextSubclassId();
    SetWindowSubclass(hwndAssociatedWithTopLevel, TopLevelSubclassProc, subclassId, (DWORD_PTR)this);
    // A layered window stays invisible until its attributes are set.
    SetLayeredWindowAttributes(hwnd, 0, kFrameRateAlpha, LWA_ALPHA);
    ShowFrameRate(0);
    return true;
}

FrameRateWnd::~FrameRateWnd() {
    // Comes first, since the subclass holds a raw pointer to this object.
    RemoveSubclass();
    HwndDestroyWindowSafe(&hwnd);
}

void FrameRateWnd::RemoveSubclass() {
    if (subclassId) {
        RemoveWindowSubclass(hwndAssociatedWithTopLevel, TopLevelSubclassProc, subclassId);
        subclassId = 0;
    }
}

void FrameRateWnd::PositionOverlay() {
    if (!hwnd) {
        return;
    }
    Rect rc = ClientRect(hwndAssociatedWith);
    POINT topRight = {rc.dx, 0};
    ClientToScreen(hwndAssociatedWith, &topRight);
    Rect r(topRight.x - maxSizeSoFar.dx, topRight.y, maxSizeSoFar.dx, maxSizeSoFar.dy);
    MoveWindowToRect(hwnd, r);
}

void FrameRateWnd::ShowFrameRate(int fps) {
    if (frameRate == fps) {
        return;
    }
    frameRate = fps;
    Size s = HwndMeasureText(hwnd, str::FormatTemp("%d", fps));
    // The size only grows: after 120, a 60 keeps the wider window, so the overlay doesn't jump
    // between two-digit and three-digit rates.
    maxSizeSoFar.dx = std::max(maxSizeSoFar.dx, s.dx + 8);
    maxSizeSoFar.dy = std::max(maxSizeSoFar.dy, s.dy + 4);
    PositionOverlay();
    HwndScheduleRepaint(hwnd);
}

void FrameRateWnd::ShowFrameRateDur(double ms) {
    if (!(ms > 0)) {
        // An invalid duration leaves the last number up, where FrameRateFromDur would give 0.
        return;
    }
    ShowFrameRate(FrameRateFromDur(ms));
}
