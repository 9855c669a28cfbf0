// Low-resolution stand-ins of pages, painted while a page's real bitmap is
// still rendering (or could not be rendered). One cache for the process,
// for one engine at a time. The stand-ins render on a thread of their own;
// the UI thread never waits for one. UI thread only.
#pragma once

#include "base/Geometry.h"
#include "base/UITask.h"

class EngineBase;
class RenderedBitmap;

constexpr int kPreviewSlots = 64;
// a stand-in is rendered at most at this zoom and this many pixels on
// either side (a very long page must not ask for a huge bitmap)
constexpr float kPreviewMaxZoom = 0.45f;
constexpr int kPreviewMaxDx = 420;
constexpr int kPreviewMaxDy = 840;
// A stand-in render still running this long after it was asked for is
// aborted and counts as failed, when the time is up and not only at the next
// paint: an engine that hangs on a damaged page must not hold the preview
// thread, nor the document it renders from, for good. Well below the time
// after which the render thread gives up on a render that ignores its abort
// (2 s): a page's real render that waits for the document behind a hanging
// stand-in gets it back in time, and is not given up on as if it hung.
constexpr DWORD kPreviewTimeLimitMs = 1000;
// the limit in force: kPreviewTimeLimitMs, longer in tests whose stand-in
// must arrive even on a machine too busy to render it in time
extern DWORD gPreviewTimeLimitMs;
// the preview thread ends after this long without a job (a held key asks
// for stand-ins far more often) and starts again with the next one
constexpr DWORD kPreviewThreadIdleMs = 500;

// The stand-in of a page at a rotation when the cache has it (borrowed:
// valid until the next call), else null. On a miss a render of it is asked
// of the preview thread (unless that is busy) and onArrived runs as a UI
// task once the thread is free again, so the caller can paint anew. A
// failed page is remembered and not tried again on every paint. The cache
// holds a reference to the engine it remembers, so a later engine can never
// be mistaken for it by address.
RenderedBitmap* GetPagePreview(EngineBase* engine, int pageNo, int rotation, const UITaskFunc& onArrived);
// The stand-in of a page at a rotation when the cache already has it
// (borrowed, as above), else null; never asks for a render.
RenderedBitmap* FindPagePreview(EngineBase* engine, int pageNo, int rotation);
// The page's real bitmap is there: a stand-in render of it still to come is
// abandoned (and may be asked for again later).
void SkipPagePreview(EngineBase* engine, int pageNo);
// Empties the cache when it belongs to engine (which is going away).
void ForgetPagePreviews(EngineBase* engine);

// Draws the part of preview that falls into bounds, preview being stretched
// over the whole of page (both in canvas pixels).
void PaintPagePreview(HDC hdc, RenderedBitmap* preview, Rect page, Rect bounds);

// tests: the engine the cache holds (null when empty), how many stand-in
// renders were started, and whether one is still awaited
EngineBase* PreviewCacheEngineForTests();
int PreviewRenderCountForTests();
bool PreviewRenderPendingForTests();
// whether a preview thread exists (it ends when idle)
bool PreviewThreadRunsForTests();
