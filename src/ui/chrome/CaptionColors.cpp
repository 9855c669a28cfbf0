/*
 * Works out the caption's colours by plain arithmetic on COLORREF values. The colorization colour
 * read from the registry is blended over white to give an opaque colour, and the overlay for
 * buttons is chosen by comparing the lightness of text and background, grey first and then the
 * alpha that depends on it.
 */
#include "base/Colors.h"
#include "base/RegistryUtil.h"
#include "ui/chrome/CaptionColors.h"

#include <math.h>

bool ReadColorizationColor(DWORD* argbOut) {
    return ReadRegDWORD(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\DWM", "ColorizationColor", argbOut);
}

COLORREF ColorizationOverWhite(DWORD argb, bool activeWindow) {
    int alpha = (argb >> 24) & 0xff;
    if (!activeWindow) {
        alpha = (int)lround(alpha / 2.0);
    }
    auto channel = [alpha](int c) {
        // Alpha 128 turns a channel of 0 into 127; an inactive window halves alpha to 64 and gets
        // 191.
        int v = (int)lround(c * alpha / 255.0) + 255 - alpha;
        return (BYTE)(v & 0xff);
    };
    int r = (argb >> 16) & 0xff;
    int g = (argb >> 8) & 0xff;
    int b = argb & 0xff;
    return RGB(channel(r), channel(g), channel(b));
}

static int Lightness(COLORREF c) {
    int r = GetRValue(c);
    int g = GetGValue(c);
    int b = GetBValue(c);
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

BYTE CaptionOverlayGrey(COLORREF text, COLORREF bg, bool pressed) {
    // Equal lightness sets neither flag and yields 0.
    bool textDarker = Lightness(text) < Lightness(bg);
    bool textLighter = Lightness(text) > Lightness(bg);
    // lighten a light caption on hover and darken it when pressed, and the
    // other way round on a dark one
    bool white = (!pressed && textDarker) || (pressed && textLighter);
    return white ? 255 : 0;
}

BYTE CaptionOverlayAlpha(COLORREF bg, BYTE grey) {
    return (BYTE)((255 - std::abs(Lightness(bg) - (int)grey)) / 2);
}
