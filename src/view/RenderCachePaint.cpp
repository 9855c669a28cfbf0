// RenderCache: painting a page from its cached tiles, coarse ones first and
// finer ones over them, with bitmaps of other zooms stretched in as stand-ins
// while the right ones render. UI thread.
#include "view/RenderCache.h"

#include <math.h>

#include <algorithm>

#include "base/Log.h"

// Copies the part of the tile's bitmap that falls on part (both in window
// pixels). The bitmap may have been rendered at another zoom: it is scaled.
static void BlitTilePart(HDC hdc, RenderedBitmap* bmp, Rect part, Rect tileOnScreen) {
    HDC memDC = CreateCompatibleDC(hdc);
    if (!memDC) {
        return;
    }
    HGDIOBJ prev = SelectObject(memDC, bmp->GetBitmap());
    Size bmpSize = bmp->GetSize();
    // Maps window pixels to bitmap pixels. A 500 pixel wide bitmap for a 1000 pixel wide tile of
    // the same proportions gives 0.5, so a part at offset 200, 300 wide, is read from 100, 150
    // wide. Paint skips empty tiles, so neither divisor is zero.
    float factor = std::min((float)bmpSize.dy / (float)tileOnScreen.dy, (float)bmpSize.dx / (float)tileOnScreen.dx);
    int offX = part.x - tileOnScreen.x;
    int offY = part.y - tileOnScreen.y;
    if (factor == 1.0f) {
        BitBlt(hdc, part.x, part.y, part.dx, part.dy, memDC, offX, offY, SRCCOPY);
    } else {
        int prevMode = SetStretchBltMode(hdc, HALFTONE);
        // HALFTONE needs the brush origin set again, or its pattern is misaligned.
        SetBrushOrgEx(hdc, 0, 0, nullptr);
        StretchBlt(hdc, part.x, part.y, part.dx, part.dy, memDC, (int)lroundf((float)offX * factor),
                   (int)lroundf((float)offY * factor), (int)lroundf((float)part.dx * factor),
                   (int)lroundf((float)part.dy * factor), SRCCOPY);
        SetStretchBltMode(hdc, prevMode);
    }
    SelectObject(memDC, prev);
    DeleteDC(memDC);
}

int RenderCache::PaintTile(HDC hdc, Rect bounds, DisplayModel* dm, int pageNo, TilePosition tile, Rect tileOnScreen,
                           bool renderMissing, bool* renderOutOfDateCue, bool* renderedReplacement) {
    int rotation = dm->GetRotation();
    float zoom = dm->GetZoomReal(pageNo);
    BitmapCacheEntry* entry = Find(dm, pageNo, rotation, zoom, &tile);
    int delay = 0;
    if (!entry) {
        if (!isRemoteSession) {
            if (renderedReplacement) {
                *renderedReplacement = true;
            }
            entry = Find(dm, pageNo, rotation, kInvalidZoom, &tile);
        }
        delay = GetRenderDelay(dm, pageNo, tile);
        if (delay == kRenderDelayUndefined) {
            // When the queue is full, HasRoomForTile notes that dm is owed a repaint, so the tile
            // is asked for again later.
            if (renderMissing && HasRoomForTile(dm)) {
                RequestRendering(dm, pageNo, tile, true);
            }
        } else if (delay == 0) {
            // A request queued within the same tick has waited 0 ms, but 0 would tell Paint that
            // the tile was drawn.
            delay = 1;
        }
        if (!entry) {
            return delay;
        }
    }
    RenderedBitmap* bmp = entry->bitmap;
    if (!bmp) {
        DropCacheEntry(entry);
        return kRenderDelayFailed;
    }
    if (!bmp->GetBitmap()) {
        // Given back before ReduceTileSize empties the cache, so that this painter does not keep
        // the entry alive.
        DropCacheEntry(entry);
        if (ReduceTileSize()) {
            return delay == 0 ? 1 : delay;
        }
        return kRenderDelayFailed;
    }
    BlitTilePart(hdc, bmp, bounds, tileOnScreen);
    if (entry->outOfDate) {
        if (renderOutOfDateCue) {
            *renderOutOfDateCue = true;
        }
        // KeepForDisplayModel also invalidates the zoom of entries it marks, so they are expected
        // only from the lookup at any zoom, which sets this flag.
        ReportIf(renderedReplacement && !*renderedReplacement);
    }
    DropCacheEntry(entry);
    return 0;
}

int RenderCache::Paint(HDC hdc, Rect bounds, DisplayModel* dm, int pageNo, PageInfo* pageInfo,
                       bool* renderOutOfDateCue) {
    ReportIf(!pageInfo->shown || 0.0 == pageInfo->visibleRatio);
    int rotation = dm->GetRotation();
    float zoom = dm->GetZoomReal(pageNo);
    u16 targetRes = GetTileRes(dm, pageNo);
    // Finer tiles cached before a zoom-out can cover target tiles that are still missing, so the
    // walk may go past targetRes.
    u16 maxRes = std::max(targetRes, GetMaxTileRes(dm, pageNo, rotation));

    SmallArray<TilePosition> queue;
    queue.Append(TilePosition(0, 0, 0));
    size_t next = 0;
    bool neededScaling = false;
    int delay = kRenderDelayUndefined;
    while (next < queue.Size()) {
        TilePosition tile = queue[next++];
        Rect tileOnScreen = GetTileRect(dm->GetEngine(), pageNo, rotation, zoom, tile);
        if (tileOnScreen.IsEmpty()) {
            delay = std::min(delay, kRenderDelayFailed);
            continue;
        }
        tileOnScreen.Offset(pageInfo->pageOnScreen.x, pageInfo->pageOnScreen.y);
        // the tile's full rectangle stays the reference of the blit; only
        // part of it is drawn
        Rect part = tileOnScreen.Intersect(pageInfo->pageOnScreen).Intersect(bounds);
        if (part.IsEmpty()) {
            continue;
        }
        bool isTarget = tile.res == targetRes;
        int t = PaintTile(hdc, part, dm, pageNo, tile, tileOnScreen, isTarget, renderOutOfDateCue,
                          isTarget ? &neededScaling : nullptr);
        if (isTarget && t == 0) {
            // A recorded failure stays, whatever later tiles return.
            if (delay != kRenderDelayFailed) {
                delay = std::min(delay, t);
            }
        } else {
            if (tile.res < maxRes) {
                // Below the target resolution only tiles that hold cached
                // bitmaps are worth visiting: after a large zoom-out an
                // unconditional split would walk 4^k tiles.
                bool onlyCached = tile.res >= targetRes;
                u16 res = tile.res + 1;
                for (int i = 0; i < 4; i++) {
                    // i / 2 picks the row and i % 2 the column: row 1, col 0 splits into rows 2
                    // and 3, cols 0 and 1.
                    TilePosition child(res, (u16)(2 * tile.row + i / 2), (u16)(2 * tile.col + i % 2));
                    if (!onlyCached || HasCachedTileWithin(dm, pageNo, rotation, child)) {
                        queue.Append(child);
                    }
                }
            }
            if (isTarget && t != 0) {
                neededScaling = true;
            }
            if (t == kRenderDelayFailed) {
                delay = kRenderDelayFailed;
            } else if (delay != kRenderDelayFailed) {
                delay = std::min(delay, t);
            }
        }
        // At the end of a level the queue holds only the next one, grouped by parent; sorting puts
        // it in row order. The four children of the whole page are already in order.
        if (tile.res != 0 && next < queue.Size() && queue[next].res > tile.res) {
            std::sort(queue.begin() + next, queue.end());
        }
    }
    // No target tile was missing or stretched, so the other resolutions are hidden and can go. The
    // cue is reset because a coarse tile now painted over may have set it.
    if (!neededScaling) {
        if (renderOutOfDateCue) {
            *renderOutOfDateCue = false;
        }
        logf("RenderCache::Paint: calling FreePage() pageNo: %d\n", pageNo);
        TilePosition others(targetRes, kTileNone, 0);
        FreePage(dm, pageNo, &others);
    }
    FreeNotVisible();
    return delay;
}
