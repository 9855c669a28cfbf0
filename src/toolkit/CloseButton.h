// The small close cross of panel titles and notifications.
#pragma once

#include "base/Geometry.h"

struct DrawCloseButtonArgs {
    HDC hdc = nullptr;
    Rect r;
    bool isHover = false;
    COLORREF colHoverBg = 0;
    COLORREF colX = 0;
    COLORREF colXHover = 0;
    bool noMirror = false;
    // The drawing lands in a right-to-left window of this client width.
    // Told by the caller: a memory DC has no window to ask.
    bool isRtl = false;
    int mirrorDx = 0;
};

// with GDI+: a disc when hovering, then the cross
void DrawCloseButton(const DrawCloseButtonArgs& args);
// the same with GDI
void DrawCloseButtonGdi(const DrawCloseButtonArgs& args);
