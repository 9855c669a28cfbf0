// The process-wide cache of GDI+ fonts for the text renderers, keyed by face
// name, size and style, and one small measuring graphics object per thread
// that measures. Any thread may use it; one critical section guards the font
// list, the measuring entries and the lazy creation of GDI fonts.
#pragma once

#include "base/GdiPlusTextMeasure.h"

struct CachedFont {
    WCHAR* name = nullptr; // the face name asked for, owned
    float sizePt = 0;
    int style = 0; // Gdiplus::FontStyle bits
    Gdiplus::Font* font = nullptr; // owned, never null in the cache
    HFONT hFont = nullptr;         // owned, made on first GetHFont
    CachedFont* next = nullptr;

    // the same font for GDI drawing; null when it cannot be made
    HFONT GetHFont();
};

// the measuring bitmap of each thread is this small: only measurement uses it
constexpr int kMeasureBitmapDx = 32;
constexpr int kMeasureBitmapDy = 4;
// above this many threads' entries an unused one is dropped when another is added
constexpr int kMaxGraphicsForMeasure = 64;

// at start-up on the main thread: the lock, and the main thread's measuring
// graphics, kept until DestroyFontCache
void InitFontCache();
// at exit: frees every font and measuring graphics
void DestroyFontCache();
// the cached font of that face, size and style, made on first use (an
// unknown face falls back to "Times New Roman" under the name asked for);
// null when no font can be made. The cache owns it.
CachedFont* GetCachedFont(const WCHAR* name, float sizePt, int style);
// the calling thread's measuring graphics; each call needs one
// FreeGraphicsForMeasureText on the same thread
Gdiplus::Graphics* AllocGraphicsForMeasureText();
void FreeGraphicsForMeasureText(Gdiplus::Graphics* gfx);

// for tests
int CachedGdiplusFontsCount();
int GraphicsForMeasureCount();
