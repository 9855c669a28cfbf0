// Low-resolution stand-ins of pages, painted while a page's real bitmap is
// still rendering (or could not be rendered). One cache for the process,
// for one engine at a time. UI thread only.
#pragma once

#include "base/Geometry.h"

class EngineBase;
class RenderedBitmap;

constexpr int kPreviewSlots = 64;
// a stand-in is rendered at most at this zoom and this many pixels on
// either side (a very long page must not ask for a huge bitmap)
constexpr float kPreviewMaxZoom = 0.45f;
constexpr int kPreviewMaxDx = 420;
constexpr int kPreviewMaxDy = 840;
// The UI thread waits this long for a stand-in (rendered on a thread of its
// own); a render that takes longer is aborted and counts as failed.
constexpr DWORD kPreviewTimeLimitMs = 500;

// The stand-in of a page at a rotation, rendered now when the cache has
// none; borrowed (valid until the next call). Null when it cannot be made,
// which is remembered: a failed page is not tried again on every paint.
// The cache holds a reference to the engine it remembers, so a later engine
// can never be mistaken for it by address.
RenderedBitmap* GetPagePreview(EngineBase* engine, int pageNo, int rotation);
// Empties the cache when it belongs to engine (which is going away).
void ForgetPagePreviews(EngineBase* engine);

// Draws the part of preview that falls into bounds, preview being stretched
// over the whole of page (both in canvas pixels).
void PaintPagePreview(HDC hdc, RenderedBitmap* preview, Rect page, Rect bounds);

// tests: the engine the cache holds (null when empty) and how many stand-in
// renders were started
EngineBase* PreviewCacheEngineForTests();
int PreviewRenderCountForTests();
