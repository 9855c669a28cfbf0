// Monitors and work areas, placing windows relative to their owner while
// keeping them on screen, and conversions between window, client and screen
// coordinates. Rectangles are Rect; RECTs are converted at each system call.
#pragma once

#include "base/Geometry.h"

// Monitors and work areas

// Work area of the monitor nearest r, or of hwnd's monitor when hwnd is given;
// the primary work area when the monitor cannot be read.
Rect GetWorkAreaRect(Rect r, HWND hwnd);
// r moved (never resized) into area: a rectangle wholly outside is moved to
// the nearest edge; with fully, one that sticks out is pulled inside. Vertical
// first, then horizontal; a rectangle larger than the area ends at its top-left.
Rect ShiftRectIntoArea(Rect r, Rect area, bool fully);
// ShiftRectIntoArea with the work area of GetWorkAreaRect(r, hwnd)
Rect ShiftRectToWorkArea(Rect r, HWND hwnd, bool fully);
// the whole monitor nearest the window
Rect GetFullscreenRect(HWND hwnd);
// the union of all monitors
Rect GetVirtualScreenRect();
// shrinks sz to the work area of the window's nearest monitor
void LimitSizeToWorkArea(HWND hwnd, Size* sz);

// Placement

// centred on parent (GetParent when null, else the desktop) and kept on screen
void CenterDialog(HWND hwnd, HWND parent = nullptr);
void HwndPositionToTheRightOf(HWND hwnd, HWND other);
void HwndPositionInCenterOf(HWND hwnd, HWND other);
// the window sized so that its client area is dx by dy
void HwndResizeClientArea(HWND hwnd, int dx, int dy);
// the same at the current top-left, untouched when the size is already right
void HwndSetClientSize(HWND hwnd, int dx, int dy, bool hasMenu);
// -1 keeps the current extent
void HwndResize(HWND hwnd, int dx, int dy);
void BringWindowToTopNoActivate(HWND hwnd);
void MoveWindowToRect(HWND hwnd, const Rect& r);
void MoveWindowToRect(HWND hwnd, const RECT& r);

// Coordinates

RECT GetClientRECT(HWND hwnd);
// the client rectangle at (0, 0)
Rect ClientRect(HWND hwnd);
// screen coordinates
Rect WindowRect(HWND hwnd);
// the window rectangle in its parent's client coordinates
Rect WindowRectInParent(HWND hwnd);
Rect MapRectToWindow(Rect r, HWND from, HWND to);
// at most kMaxMappedPoints are mapped; more are reported
constexpr int kMaxMappedPoints = 64;
int MapPointsToWindow(HWND from, HWND to, Point* points, int nPoints);
void PointScreenToClient(HWND hwnd, Point* p);
// the cursor in the window's client coordinates; (0, 0) when unknown
Point HwndGetCursorPos(HWND hwnd);
bool IsCursorInRect(HWND hwnd, Rect r);
bool IsCursorOverWindow(HWND hwnd);

// RECT helpers: three copies of rect cut at a and a + b; the middle one is
// returned too
RECT SplitRectIntoColumns(RECT* rects, const RECT& rect, int a, int b);
RECT SplitRectIntoRows(RECT* rects, const RECT& rect, int a, int b);
// a added to the top, b to the bottom
RECT RectShiftTopBottom(const RECT& rect, int a, int b);
