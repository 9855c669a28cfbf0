/*
 * Hands out shared fonts and per-thread measuring graphics from a linked list and an array, both
 * guarded by one critical section. A font request searches the list and adds to its front on a
 * miss. Making an HFONT borrows the calling thread's graphics while the lock is held, so the lock
 * is entered twice, which Windows critical sections allow their owner. The ready flag is tested
 * before the lock is taken, so InitFontCache must finish before other threads call in, and
 * DestroyFontCache must run after they have stopped.
 */
#include "toolkit/TextRenderFontCache.h"

#include "base/GdiplusFontWarmUp.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/ScopedCritSec.h"
#include "base/SmallArray.h"
#include "base/StrUtil.h"

using Gdiplus::Bitmap;
using Gdiplus::Font;
using Gdiplus::FontFamily;
using Gdiplus::Graphics;
using Gdiplus::Ok;

struct GraphicsForMeasure {
    DWORD threadId = 0;
    int refCount = 0;
    Graphics* gfx = nullptr;
    Bitmap* bmp = nullptr;
    // the pixels the bitmap draws into: the entry is allocated on its own
    // and never moves, so neither do they
    u8 pixels[kMeasureBitmapDx * kMeasureBitmapDy * 4];
};

static CachedFont* gCachedFonts = nullptr;
// pointers: growing or shrinking the array never moves an entry
static SmallArray<GraphicsForMeasure*> gGraphicsForMeasure;
static CRITICAL_SECTION gFontCacheCs;
static bool gFontCacheReady = false;

static GraphicsForMeasure* NewGraphicsForMeasure(DWORD threadId) {
    auto* e = new GraphicsForMeasure();
    e->threadId = threadId;
    e->refCount = 1;
    int stride = kMeasureBitmapDx * 4;
    // GDI+ uses the pixels given here without copying them: 32 * 4 = 128 bytes a row, 4 rows, 512
    // bytes in all. They must outlive the bitmap.
    e->bmp = new Bitmap(kMeasureBitmapDx, kMeasureBitmapDy, stride, PixelFormat32bppARGB, e->pixels);
    e->gfx = new Graphics((Gdiplus::Image*)e->bmp);
    e->gfx->SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
    e->gfx->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    e->gfx->SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    e->gfx->SetPageUnit(Gdiplus::UnitPixel);
    return e;
}

// The graphics goes before the bitmap it draws on, and the bitmap before the entry that holds its
// pixels.
static void DeleteGraphicsForMeasure(GraphicsForMeasure* e) {
    delete e->gfx;
    delete e->bmp;
    delete e;
}

void InitFontCache() {
    if (ReportIf(gFontCacheReady)) {
        return;
    }
    InitializeCriticalSection(&gFontCacheCs);
    gFontCacheReady = true;
    AllocGraphicsForMeasureText();
}

void DestroyFontCache() {
    if (!gFontCacheReady) {
        return;
    }
    // Entry 0 is the one InitFontCache made. Its lasting reference is given back here so that the
    // loop below can expect zero everywhere. The ready flag must still be set, or the release
    // would be refused.
    if (!ReportIf(gGraphicsForMeasure.IsEmpty())) {
        FreeGraphicsForMeasureText(gGraphicsForMeasure[0]->gfx);
    }
    for (GraphicsForMeasure* e : gGraphicsForMeasure) {
        ReportIf(0 != e->refCount);
        DeleteGraphicsForMeasure(e);
    }
    gGraphicsForMeasure.Reset();
    CachedFont* f = gCachedFonts;
    while (f) {
        CachedFont* next = f->next;
        free(f->name);
        delete f->font;
        if (f->hFont) {
            DeleteObject(f->hFont);
        }
        delete f;
        f = next;
    }
    gCachedFonts = nullptr;
    gFontCacheReady = false;
    DeleteCriticalSection(&gFontCacheCs);
}

// Null unless both the family and the font are valid: GDI+ constructors report failure only
// through GetLastStatus.
static Font* NewFont(const WCHAR* name, float sizePt, int style) {
    WaitForGdiplusFontWarmUp();
    FontFamily family(name);
    if (family.GetLastStatus() != Ok) {
        return nullptr;
    }
    auto* font = new Font(&family, sizePt, style, Gdiplus::UnitPoint);
    if (font->GetLastStatus() != Ok) {
        delete font;
        return nullptr;
    }
    return font;
}

// The size is compared exactly, so 10 and 10.5 pt are separate entries. The lock is held while a
// font is made, so two threads asking for the same new font share one entry.
CachedFont* GetCachedFont(const WCHAR* name, float sizePt, int style) {
    if (ReportIf(!gFontCacheReady) || !name) {
        return nullptr;
    }
    ScopedCritSec lock(&gFontCacheCs);
    for (CachedFont* f = gCachedFonts; f; f = f->next) {
        if (f->sizePt == sizePt && f->style == style && str::Eq(f->name, name)) {
            return f;
        }
    }
    Font* font = NewFont(name, sizePt, style);
    if (!font) {
        font = NewFont(L"Times New Roman", sizePt, style);
    }
    if (!font) {
        // any font draws text where none would draw nothing: the newest
        // cached one stands in, and nothing is added under this name
        logf("GetCachedFont: no font for '%s' %.1f pt\n", ToUtf8Temp(name), sizePt);
        return gCachedFonts;
    }
    auto* f = new CachedFont();
    // Keyed by the requested name even after the fallback, so the next request is found without
    // trying the missing face again.
    f->name = str::Dup(name);
    f->sizePt = sizePt;
    f->style = style;
    f->font = font;
    f->next = gCachedFonts;
    gCachedFonts = f;
    return f;
}

// A failure leaves hFont null, so the next call tries again.
HFONT CachedFont::GetHFont() {
    if (ReportIf(!gFontCacheReady)) {
        return nullptr;
    }
    ScopedCritSec lock(&gFontCacheCs);
    if (hFont) {
        return hFont;
    }
    LOGFONTW lf{};
    Graphics* gfx = AllocGraphicsForMeasureText();
    Gdiplus::Status status = font->GetLogFontW(gfx, &lf);
    FreeGraphicsForMeasureText(gfx);
    if (ReportIf(status != Ok)) {
        return nullptr;
    }
    hFont = CreateFontIndirectW(&lf);
    ReportIf(!hFont);
    return hFont;
}

// the first unused entry other than the main thread's (0) and the newest
static void RemoveOneUnusedGraphics() {
    int n = gGraphicsForMeasure.Isize();
    for (int i = 1; i < n - 1; i++) {
        GraphicsForMeasure* e = gGraphicsForMeasure[i];
        if (e->refCount == 0) {
            gGraphicsForMeasure.RemoveAt(i);
            DeleteGraphicsForMeasure(e);
            return;
        }
    }
    ReportIf(true);
}

Graphics* AllocGraphicsForMeasureText() {
    if (ReportIf(!gFontCacheReady)) {
        return nullptr;
    }
    ScopedCritSec lock(&gFontCacheCs);
    DWORD threadId = GetCurrentThreadId();
    for (GraphicsForMeasure* e : gGraphicsForMeasure) {
        if (e->threadId == threadId) {
            e->refCount++;
            return e->gfx;
        }
    }
    GraphicsForMeasure* e = NewGraphicsForMeasure(threadId);
    gGraphicsForMeasure.Append(e);
    // The new entry is last, a place RemoveOneUnusedGraphics skips, so the one being returned
    // cannot be dropped. Adding the 64th entry already triggers a removal, leaving 63 if an idle
    // one is found.
    if (gGraphicsForMeasure.Isize() >= kMaxGraphicsForMeasure) {
        RemoveOneUnusedGraphics();
    }
    return e->gfx;
}

void FreeGraphicsForMeasureText(Graphics* gfx) {
    if (ReportIf(!gFontCacheReady)) {
        return;
    }
    ScopedCritSec lock(&gFontCacheCs);
    DWORD threadId = GetCurrentThreadId();
    for (GraphicsForMeasure* e : gGraphicsForMeasure) {
        if (e->gfx != gfx) {
            continue;
        }
        ReportIf(e->threadId != threadId);
        // At zero the entry stays in the array for the thread's next call, until
        // RemoveOneUnusedGraphics or DestroyFontCache frees it.
        e->refCount--;
        ReportIf(e->refCount < 0);
        return;
    }
    ReportIf(true);
}

int CachedGdiplusFontsCount() {
    if (!gFontCacheReady) {
        return 0;
    }
    ScopedCritSec lock(&gFontCacheCs);
    int n = 0;
    for (CachedFont* f = gCachedFonts; f; f = f->next) {
        n++;
    }
    return n;
}

int GraphicsForMeasureCount() {
    if (!gFontCacheReady) {
        return 0;
    }
    ScopedCritSec lock(&gFontCacheCs);
    return gGraphicsForMeasure.Isize();
}
