/*
 * Draws outlines, lines and filled rectangles with GDI and destroys icons, clearing the caller's
 * handle.
 */
#include "base/GdiHelpers.h"

void DrawRect(HDC hdc, const Rect& r) {
    int x2 = r.x + r.dx - 1;
    int y2 = r.y + r.dy - 1;
    MoveToEx(hdc, r.x, r.y, nullptr);
    // LineTo leaves out its end point, which the next line then draws as its start; the last one
    // ends on the first pixel drawn.
    LineTo(hdc, x2, r.y);
    LineTo(hdc, x2, y2);
    LineTo(hdc, r.x, y2);
    LineTo(hdc, r.x, r.y);
}

void DrawLine(HDC hdc, const Rect& r) {
    MoveToEx(hdc, r.x, r.y, nullptr);
    LineTo(hdc, r.x + r.dx, r.y + r.dy);
}

void FillRectWithBrush(HDC hdc, const Rect& r, HBRUSH brush) {
    RECT rc = ToRECT(r);
    FillRect(hdc, &rc, brush);
}

void FillRectWithColor(HDC hdc, const Rect& r, COLORREF col) {
    HBRUSH brush = CreateSolidBrush(col);
    FillRectWithBrush(hdc, r, brush);
    DeleteObject(brush);
}

bool DestroyIconSafe(HICON* h) {
    if (!h || !*h) {
        return false;
    }
    BOOL ok = DestroyIcon(*h);
    *h = nullptr;
    return ok != FALSE;
}
