// RenderCache: the tile grid - how finely a page is cut at its zoom, where a
// tile lies on the screen, whether it is visible, the coarse requests of a
// page, and dropping tiles the view has left.
#include "view/RenderCache.h"

#include <math.h>

#include "base/Log.h"

// a page up to this many tile sizes (geometric mean of both sides) stays whole
constexpr float kMaxFactorForOneTile = 1.5f;

u16 RenderCache::GetTileRes(DisplayModel* dm, int pageNo) {
    EngineBase* engine = dm->GetEngine();
    RectF mediabox = engine->PageMediabox(pageNo);
    RectF pixels = engine->Transform(mediabox, pageNo, dm->GetZoomReal(pageNo), dm->GetRotation());
    float factor = sqrtf((pixels.dx / (float)(maxTileSize.dx + 1)) * (pixels.dy / (float)(maxTileSize.dy + 1)));
    Rect viewPort = dm->GetViewPort();
    // engines that render part of a page cheaply get finer tiles for pages
    // larger than the window
    bool fineTiles = dm->zoomVirtual != kZoomFitPage && dm->zoomVirtual != kZoomFitWidth &&
                     pixels.dx > (float)viewPort.dx && pixels.dy >= (float)viewPort.dy &&
                     engine->HasClipOptimizations(pageNo);
    if (!fineTiles) {
        factor /= 2.0f;
    }
    if (factor <= kMaxFactorForOneTile) {
        return 0;
    }
    int res = (int)ceilf(logf(factor) / 0.6931472f);
    return (u16)std::min(res, kMaxTileRes);
}

Rect RenderCache::GetTileRect(EngineBase* engine, int pageNo, int rotation, float zoom, TilePosition tile) {
    RectF box = engine->PageMediabox(pageNo);
    if (tile.res != 0 && tile.res != kTileNone) {
        if (ReportIf(tile.res > kMaxTileRes)) {
            tile.res = kMaxTileRes;
        }
        float n = (float)(1 << tile.res);
        float w = box.dx / n;
        float h = box.dy / n;
        box = RectF(box.x + (float)tile.col * w, box.y + (n - (float)tile.row - 1) * h, w, h);
    }
    return engine->Transform(box, pageNo, zoom, rotation).ToEnclosingRect();
}

bool RenderCache::IsTileVisible(DisplayModel* dm, int pageNo, TilePosition tile, float fuzz) {
    if (!dm || !dm->GetEngine()) {
        return false;
    }
    PageInfo* pageInfo = dm->GetPageInfo(pageNo);
    if (!pageInfo) {
        return false;
    }
    Rect r = GetTileRect(dm->GetEngine(), pageNo, dm->GetRotation(), dm->GetZoomReal(pageNo), tile);
    r.Offset(pageInfo->pageOnScreen.x, pageInfo->pageOnScreen.y);
    // enlarged around its centre
    r.x -= (int)((float)r.dx * fuzz * 0.5f);
    r.dx = (int)((float)r.dx * (1.f + fuzz));
    r.y -= (int)((float)r.dy * fuzz * 0.5f);
    r.dy = (int)((float)r.dy * (1.f + fuzz));
    Rect viewPort = dm->GetViewPort();
    Rect window(0, 0, viewPort.dx, viewPort.dy);
    return !window.Intersect(r).IsEmpty();
}

void RenderCache::RequestLowResRendering(DisplayModel* dm, int pageNo) {
    u16 res = GetTileRes(dm, pageNo);
    // finer tiles are requested by Paint, for the visible ones only
    if (res > 1) {
        return;
    }
    RequestRendering(dm, pageNo, TilePosition(res, 0, 0), true);
    if (res == 1 && !IsQueueFull()) {
        RequestRendering(dm, pageNo, TilePosition(1, 0, 1), false);
    }
}

// Asking whether a fine tile is on screen calls the engine, which must not
// happen under the cache lock: the candidates are held by a reference while
// the lock is released, then dropped if the cache still has them.
void RenderCache::FreeNotVisible() {
    BitmapCacheEntry* fine[MAX_BITMAPS_CACHED];
    int nFine = 0;
    EnterCriticalSection(cacheAccess);
    for (int i = cacheCount - 1; i >= 0; i--) {
        BitmapCacheEntry* e = cache[i];
        if (!e->dm->PageVisibleNearby(e->pageNo)) {
            DropCacheRef(e);
        } else if (e->tile.res > 1) {
            e->refs++;
            fine[nFine++] = e;
        }
    }
    LeaveCriticalSection(cacheAccess);

    bool offScreen[MAX_BITMAPS_CACHED];
    for (int i = 0; i < nFine; i++) {
        BitmapCacheEntry* e = fine[i];
        offScreen[i] = !IsTileVisible(e->dm, e->pageNo, e->tile, 2.0f);
    }

    EnterCriticalSection(cacheAccess);
    for (int i = 0; i < nFine; i++) {
        BitmapCacheEntry* e = fine[i];
        if (offScreen[i] && e->cacheIdx >= 0) {
            DropCacheRef(e);
        }
        DropCacheEntry(e);
    }
    LeaveCriticalSection(cacheAccess);
}
