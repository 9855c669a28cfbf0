// Small GDI drawing helpers and handle-freeing functions that clear the
// variable they free.
#pragma once

#include "base/Geometry.h"

// the outline of r with the current pen, its right and bottom edges inside
void DrawRect(HDC hdc, const Rect& r);
// from r's top-left corner to (x + dx, y + dy)
void DrawLine(HDC hdc, const Rect& r);
void FillRectWithBrush(HDC hdc, const Rect& r, HBRUSH brush);
void FillRectWithColor(HDC hdc, const Rect& r, COLORREF col);

// false for a null pointer or handle; else deletes, nulls *h and tells
// whether the deletion succeeded
template <typename T>
bool DeleteObjectSafe(T* h) {
    if (!h || !*h) {
        return false;
    }
    BOOL ok = ::DeleteObject((HGDIOBJ)*h);
    *h = nullptr;
    return ok != FALSE;
}

bool DestroyIconSafe(HICON* h);
