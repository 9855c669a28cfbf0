// Colour arithmetic of the self-drawn caption, apart from any window so it
// can be checked on its own.
#pragma once

#include "base/BaseUtil.h"

// the desktop's colorization colour (0xAARRGGBB); false when unreadable
bool ReadColorizationColor(DWORD* argbOut);
// The colorization colour laid over white at its alpha, halved (rounded)
// for an inactive window.
COLORREF ColorizationOverWhite(DWORD argb, bool activeWindow);
// the grey (0 or 255) and alpha of the overlay on a hot, pressed or focused
// menu or all-tabs button
BYTE CaptionOverlayGrey(COLORREF text, COLORREF bg, bool pressed);
BYTE CaptionOverlayAlpha(COLORREF bg, BYTE grey);
