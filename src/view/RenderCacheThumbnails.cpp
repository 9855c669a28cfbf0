// RenderCache: thumbnails made from the view's bitmaps. A page the view has
// drawn whole, at a zoom at least the thumbnail's, is scaled down on the
// render thread instead of being drawn by the engine once more: the pane's
// pictures of the pages on screen and of those passed then cost a fraction
// of a render, and never wait on the document.
#include "view/RenderCache.h"

#include <math.h>

#include "base/BitmapScale.h"
#include "base/Log.h"
#include "base/Timing.h"

// The pixel size the engine gives an area it renders: rounded outward, but
// for edges a thousandth of a pixel past a whole one. The thumbnail must be
// just as large, or its pane would stretch it by a pixel.
static Size RenderedSize(RectF r) {
    int x0 = (int)floorf(r.x + 0.001f);
    int y0 = (int)floorf(r.y + 0.001f);
    int x1 = (int)ceilf(r.x + r.dx - 0.001f);
    int y1 = (int)ceilf(r.y + r.dy - 0.001f);
    return Size(x1 - x0, y1 - y0);
}

// cacheAccess held: a whole-page bitmap of req's page and rotation, drawn at
// req's zoom or larger and still current, with a reference the caller
// gives back; the largest when there are several
BitmapCacheEntry* RenderCache::FindPageToScale(const PageRenderRequest& req) {
    BitmapCacheEntry* best = nullptr;
    int rotation = NormalizeRotation(req.rotation);
    for (int i = 0; i < cacheCount; i++) {
        BitmapCacheEntry* e = cache[i];
        bool fits = e->dm == req.dm && e->pageNo == req.pageNo && e->rotation == rotation && e->tile.res == 0 &&
                    !e->outOfDate && e->zoom >= req.zoom && e->bitmap && e->bitmap->bits;
        if (fits && (!best || e->zoom > best->zoom)) {
            best = e;
        }
    }
    if (best) {
        best->refs++;
    }
    return best;
}

RenderedBitmap* RenderCache::ThumbnailFromViewBitmap(const PageRenderRequest& req) {
    DisplayModel* dm = req.dm;
    EngineBase* engine = dm->GetEngine();
    // the view's bitmaps are mapped to the document colours, a thumbnail
    // shows the page as it is
    bool plainColors = (textColor & 0xFFFFFF) == 0 && (backgroundColor & 0xFFFFFF) == 0xFFFFFF;
    bool asDrawn = engine->IsImageCollection() || plainColors;
    if (!asDrawn || req.zoom <= 0) {
        return nullptr;
    }
    EnterCriticalSection(cacheAccess);
    BitmapCacheEntry* entry = FindPageToScale(req);
    LeaveCriticalSection(cacheAccess);
    if (!entry) {
        return nullptr;
    }
    i64 start = TimeStampNow();
    // the bitmap holds the page's whole box at the entry's zoom, from the
    // top-left of the pixels that enclose it
    Rect page = GetTileRect(engine, req.pageNo, req.rotation, entry->zoom, entry->tile);
    RectF part = engine->Transform(req.pageRect, req.pageNo, entry->zoom, req.rotation);
    part.Offset((float)-page.x, (float)-page.y);
    Size size = RenderedSize(engine->Transform(req.pageRect, req.pageNo, req.zoom, req.rotation));
    RenderedBitmap* bmp = ScaleDownPagedBitmap(entry->bitmap, part, size);
    if (bmp) {
        thumbnailsScaled++;
        logf("RenderThread: page %d at zoom %.4f (thumbnail) scaled from zoom %.4f to %d x %d, %.2f ms\n", req.pageNo,
             req.zoom, entry->zoom, size.dx, size.dy, ElapsedMs(start));
    }
    DropCacheEntry(entry);
    return bmp;
}
