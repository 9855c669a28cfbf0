/*
 * Works out where windows may go, moves and resizes them, and converts points and rectangles
 * between screen and window coordinates. The functions that place one window by another share a
 * path: they read both with WindowRect in screen coordinates, compute a new top-left, correct it
 * with ShiftRectToWorkArea and apply it with MoveKeepingSize. Lookups through GetMonitorInfoOf
 * fall back to the primary monitor's metrics when they fail. No state is kept between calls.
 */
#include "base/WindowPlacement.h"

static Rect SystemWorkArea() {
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return Rect::FromRECT(r);
}

static Rect PrimaryScreenRect() {
    return Rect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

// Windows rejects the structure unless cbSize is set first. A null monitor gives false, which
// sends the callers to their fallback.
static bool GetMonitorInfoOf(HMONITOR monitor, MONITORINFO* mi) {
    *mi = {};
    mi->cbSize = sizeof(*mi);
    return monitor && GetMonitorInfoW(monitor, mi);
}

Rect GetWorkAreaRect(Rect r, HWND hwnd) {
    HMONITOR monitor = nullptr;
    if (hwnd) {
        // With a window given, r plays no part. A window that touches no monitor gets the primary
        // one here, whereas a bare rectangle below gets the nearest.
        monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY);
    } else {
        RECT rc = ToRECT(r);
        monitor = MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST);
    }
    MONITORINFO mi;
    if (GetMonitorInfoOf(monitor, &mi)) {
        return Rect::FromRECT(mi.rcWork);
    }
    return SystemWorkArea();
}

// moves the span [*pos, *pos + len) into [start, start + extent)
static void ShiftSpanIntoArea(int* pos, int len, int start, int extent, bool fully) {
    int p = *pos;
    // Spans are half-open, so one that only touches an edge counts as outside. With an area of 0
    // to 1920, a span at 1800 of length 400 stays put unless fully is set; then 2200 > 1920 moves
    // it to 1920 - 400 = 1520.
    if (start >= p + len || (fully && p < start)) {
        *pos = start;
    } else if (p >= start + extent || (fully && p + len > start + extent)) {
        *pos = start + extent - len;
    }
    // longer than the area: its start stays visible (a frame's caption)
    if (fully && len > extent) {
        *pos = start;
    }
}

Rect ShiftRectIntoArea(Rect r, Rect area, bool fully) {
    ShiftSpanIntoArea(&r.y, r.dy, area.y, area.dy, fully);
    ShiftSpanIntoArea(&r.x, r.dx, area.x, area.dx, fully);
    return r;
}

Rect ShiftRectToWorkArea(Rect r, HWND hwnd, bool fully) {
    return ShiftRectIntoArea(r, GetWorkAreaRect(r, hwnd), fully);
}

Rect GetFullscreenRect(HWND hwnd) {
    MONITORINFO mi;
    // rcMonitor covers the taskbar too, unlike the rcWork used for normal placement.
    if (GetMonitorInfoOf(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi)) {
        return Rect::FromRECT(mi.rcMonitor);
    }
    return PrimaryScreenRect();
}

// data points at the caller's accumulator. Returning TRUE keeps the enumeration going; FALSE would
// leave out the remaining monitors.
static BOOL CALLBACK MonitorEnumUnionProc(HMONITOR, HDC, LPRECT rcMonitor, LPARAM data) {
    Rect* r = (Rect*)data;
    *r = r->Union(Rect::FromRECT(*rcMonitor));
    return TRUE;
}

Rect GetVirtualScreenRect() {
    // Starting from the primary screen gives a usable result even if the enumeration fails. A
    // 1920x1080 primary with a 1280x1024 monitor at x = -1280, y = 0 gives x = -1280 and a width
    // of 3200, so callers must expect negative origins.
    Rect r = PrimaryScreenRect();
    EnumDisplayMonitors(nullptr, nullptr, MonitorEnumUnionProc, (LPARAM)&r);
    return r;
}

void LimitSizeToWorkArea(HWND hwnd, Size* sz) {
    MONITORINFO mi;
    Rect work = SystemWorkArea();
    if (GetMonitorInfoOf(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi)) {
        work = Rect::FromRECT(mi.rcWork);
    }
    // Each dimension is capped separately, so the aspect ratio can change. A size that already
    // fits is left alone.
    sz->dx = std::min(sz->dx, work.dx);
    sz->dy = std::min(sz->dy, work.dy);
}

static void MoveKeepingSize(HWND hwnd, const Rect& r) {
    SetWindowPos(hwnd, nullptr, r.x, r.y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

void CenterDialog(HWND hwnd, HWND parent) {
    if (!parent) {
        parent = GetParent(hwnd);
    }
    // GetParent also returns the owner of an owned popup. If there is none, parent stays null and
    // only the reference rectangle comes from the desktop.
    Rect ref = WindowRect(parent ? parent : GetDesktopWindow());
    Rect r = WindowRect(hwnd);
    // A parent at x = 100 that is 800 wide and a dialog 300 wide give 100 + 250 = 350. A dialog
    // wider than its parent gets a negative offset and overhangs both sides.
    r.x = ref.x + (ref.dx - r.dx) / 2;
    r.y = ref.y + (ref.dy - r.dy) / 2;
    // The monitor is chosen by parent, not by hwnd, because hwnd still sits at its old place and
    // may be on another monitor.
    MoveKeepingSize(hwnd, ShiftRectToWorkArea(r, parent, true));
}

void HwndPositionToTheRightOf(HWND hwnd, HWND other) {
    Rect r = WindowRect(hwnd);
    Rect ro = WindowRect(other);
    r.x = ro.Right();
    r.y = ro.y;
    // A taller neighbour gets the window centred against it: y = 100 with heights 500 and 300
    // gives 200. Otherwise the tops line up.
    if (ro.dy > r.dy) {
        r.y += (ro.dy - r.dy) / 2;
    }
    // When there is no room on the right, this pulls the window back left, where it may overlap
    // other.
    MoveKeepingSize(hwnd, ShiftRectToWorkArea(r, other, true));
}

void HwndPositionInCenterOf(HWND hwnd, HWND other) {
    Rect r = WindowRect(hwnd);
    Rect ro = WindowRect(other);
    r.x = ro.x + ro.dx / 2 - r.dx / 2;
    r.y = ro.y + ro.dy / 2 - r.dy / 2;
    MoveKeepingSize(hwnd, ShiftRectToWorkArea(r, other, true));
}

void HwndResizeClientArea(HWND hwnd, int dx, int dy) {
    Rect wr = WindowRect(hwnd);
    // Only the extent of r matters in the end. AdjustWindowRectEx grows it by the frame that the
    // styles imply, and SWP_NOMOVE keeps the window where it is.
    RECT r = {wr.x, wr.y, wr.x + dx, wr.y + dy};
    DWORD style = (DWORD)GetWindowLongW(hwnd, GWL_STYLE);
    DWORD exStyle = (DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE);
    // FALSE means that no menu bar height is added; HwndSetClientSize takes that choice as a
    // parameter.
    BOOL ok = AdjustWindowRectEx(&r, style, FALSE, exStyle);
    ReportIf(!ok);
    UINT flags = SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE;
    ok = SetWindowPos(hwnd, nullptr, 0, 0, RectDx(r), RectDy(r), flags);
    ReportIf(!ok);
}

void HwndSetClientSize(HWND hwnd, int dx, int dy, bool hasMenu) {
    WINDOWINFO wi{};
    wi.cbSize = sizeof(wi);
    GetWindowInfo(hwnd, &wi);
    // rcClient is in screen coordinates, so its differences are compared rather than its corners.
    // Returning here avoids a needless resize and repaint.
    if (RectDx(wi.rcClient) == dx && RectDy(wi.rcClient) == dy) {
        return;
    }
    RECT r = {0, 0, dx, dy};
    // The rectangle grows outward from the origin: with 8-pixel side borders, a width of 800
    // becomes -8 to 808, so the window must be 816 wide.
    AdjustWindowRectEx(&r, wi.dwStyle, hasMenu, wi.dwExStyle);
    MoveWindow(hwnd, wi.rcWindow.left, wi.rcWindow.top, RectDx(r), RectDy(r), TRUE);
}

// dx and dy are the outer size, frame included, not the client size.
void HwndResize(HWND hwnd, int dx, int dy) {
    Rect r = WindowRect(hwnd);
    if (dx == -1) {
        dx = r.dx;
    }
    if (dy == -1) {
        dy = r.dy;
    }
    SetWindowPos(hwnd, nullptr, 0, 0, dx, dy, SWP_NOZORDER | SWP_NOMOVE);
}

void BringWindowToTopNoActivate(HWND hwnd) {
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void MoveWindowToRect(HWND hwnd, const Rect& r) {
    MoveWindow(hwnd, r.x, r.y, r.dx, r.dy, TRUE);
}

void MoveWindowToRect(HWND hwnd, const RECT& r) {
    MoveWindowToRect(hwnd, Rect::FromRECT(r));
}

RECT GetClientRECT(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

Rect ClientRect(HWND hwnd) {
    return Rect::FromRECT(GetClientRECT(hwnd));
}

Rect WindowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return Rect::FromRECT(r);
}

Rect WindowRectInParent(HWND hwnd) {
    Rect r = WindowRect(hwnd);
    POINT origin{0, 0};
    // Subtracting the screen position of the parent's client origin gives parent coordinates: a
    // child at (260, 190) under an origin of (200, 150) ends at (60, 40).
    ClientToScreen(GetParent(hwnd), &origin);
    r.Offset(-origin.x, -origin.y);
    return r;
}

Rect MapRectToWindow(Rect r, HWND from, HWND to) {
    RECT rc = ToRECT(r);
    // A RECT is laid out as two consecutive POINTs, top-left and bottom-right, hence the cast and
    // the count of 2. A null window on either side stands for the screen.
    MapWindowPoints(from, to, (POINT*)&rc, 2);
    return Rect::FromRECT(rc);
}

int MapPointsToWindow(HWND from, HWND to, Point* points, int nPoints) {
    // The count is clamped because pts has a fixed size. Points past the limit keep their old
    // coordinates.
    if (ReportIfCond(nPoints > kMaxMappedPoints, "nPoints > 64", true)) {
        nPoints = kMaxMappedPoints;
    }
    POINT pts[kMaxMappedPoints];
    for (int i = 0; i < nPoints; i++) {
        pts[i] = {points[i].x, points[i].y};
    }
    int res = MapWindowPoints(from, to, pts, (UINT)nPoints);
    for (int i = 0; i < nPoints; i++) {
        points[i] = {pts[i].x, pts[i].y};
    }
    return res;
}

void PointScreenToClient(HWND hwnd, Point* p) {
    POINT pt = {p->x, p->y};
    ScreenToClient(hwnd, &pt);
    *p = {pt.x, pt.y};
}

Point HwndGetCursorPos(HWND hwnd) {
    POINT pt;
    if (!GetCursorPos(&pt) || !ScreenToClient(hwnd, &pt)) {
        return {};
    }
    return {pt.x, pt.y};
}

bool IsCursorInRect(HWND hwnd, Rect r) {
    return r.ContainsPoint(HwndGetCursorPos(hwnd));
}

bool IsCursorOverWindow(HWND hwnd) {
    POINT pt;
    if (!GetCursorPos(&pt)) {
        return false;
    }
    // Both sides are in screen coordinates and the frame counts as part of the window. Another
    // window covering that spot is not taken into account.
    return WindowRect(hwnd).Contains(pt.x, pt.y);
}

// cut along one axis: lo and hi are the RECT fields of that axis
static RECT SplitRect(RECT* rects, const RECT& rect, LONG RECT::*lo, LONG RECT::*hi, int a, int b) {
    // rects must have room for three elements. The copies keep the other axis unchanged; a is a
    // coordinate in the same system as rect, not an offset from its edge, while b is a length
    // measured from a.
    for (int i = 0; i < 3; i++) {
        rects[i] = rect;
    }
    rects[0].*hi = a;
    rects[1].*lo = a;
    rects[1].*hi = a + b;
    rects[2].*lo = a + b + 1;
    return rects[1];
}

RECT SplitRectIntoColumns(RECT* rects, const RECT& rect, int a, int b) {
    return SplitRect(rects, rect, &RECT::left, &RECT::right, a, b);
}

RECT SplitRectIntoRows(RECT* rects, const RECT& rect, int a, int b) {
    return SplitRect(rects, rect, &RECT::top, &RECT::bottom, a, b);
}

RECT RectShiftTopBottom(const RECT& rect, int a, int b) {
    RECT r = rect;
    r.top += a;
    r.bottom += b;
    return r;
}
