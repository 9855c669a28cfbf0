// RenderCache: the cached bitmaps - finding, reference counting, adding with
// eviction, and dropping by page, model or tile size.
#include "view/RenderCache.h"

#include "base/Log.h"

// Keeps rendered bitmaps in an unordered array whose entries each know their own index through
// cacheIdx. Entries are reference counted: the array holds one reference, and Find lends another
// that the caller must give back with DropCacheEntry. DropCacheRef takes an entry out by moving
// the last one into its place, then gives up the array's reference. Add clears the same tile first
// and evicts at most one entry when the array is full. cacheAccess guards the array and the
// counts; the thread that owns it can enter it again, which the methods rely on when they call one
// another.
bool TilePosition::operator==(const TilePosition& other) const {
    return res == other.res && row == other.row && col == other.col;
}

bool TilePosition::operator!=(const TilePosition& other) const {
    return !(*this == other);
}

// Compares resolution, then row, then column, so res 1, row 1 comes before res 2, row 0. Paint
// sorts its queue with this.
bool TilePosition::operator<(const TilePosition& other) const {
    if (res != other.res) {
        return res < other.res;
    }
    if (row != other.row) {
        return row < other.row;
    }
    return col < other.col;
}

BitmapCacheEntry::BitmapCacheEntry(DisplayModel* dm, int pageNo, int rotation, float zoom, TilePosition tile,
                                   RenderedBitmap* bitmap)
    : dm(dm), pageNo(pageNo), rotation(rotation), zoom(zoom), tile(tile), bitmap(bitmap) {
}

BitmapCacheEntry::~BitmapCacheEntry() {
    delete bitmap;
}

// rotation must already be normalized, as Add stores it that way. kInvalidZoom and a null tile
// match anything; any other zoom has to be exactly equal.
static bool EntryMatches(const BitmapCacheEntry* e, DisplayModel* dm, int pageNo, int rotation, float zoom,
                         const TilePosition* tile) {
    if (e->dm != dm || e->pageNo != pageNo || e->rotation != rotation) {
        return false;
    }
    if (zoom != kInvalidZoom && e->zoom != zoom) {
        return false;
    }
    return !tile || e->tile == *tile;
}

BitmapCacheEntry* RenderCache::Find(DisplayModel* dm, int pageNo, int rotation, float zoom, TilePosition* tile) {
    rotation = NormalizeRotation(rotation);
    BitmapCacheEntry* res = nullptr;
    EnterCriticalSection(cacheAccess);
    for (int i = 0; i < cacheCount && !res; i++) {
        if (EntryMatches(cache[i], dm, pageNo, rotation, zoom, tile)) {
            res = cache[i];
            // Counted while the lock is held; otherwise another thread could delete the entry
            // before the caller gets it.
            res->refs++;
        }
    }
    LeaveCriticalSection(cacheAccess);
    return res;
}

bool RenderCache::Exists(DisplayModel* dm, int pageNo, int rotation, float zoom, TilePosition* tile) {
    BitmapCacheEntry* entry = Find(dm, pageNo, rotation, zoom, tile);
    if (!entry) {
        return false;
    }
    DropCacheEntry(entry);
    return true;
}

bool RenderCache::DropCacheEntry(BitmapCacheEntry* entry) {
    if (ReportIf(!entry)) {
        return false;
    }
    EnterCriticalSection(cacheAccess);
    ReportIf(entry->refs <= 0);
    entry->refs--;
    bool deleted = entry->refs <= 0;
    if (deleted) {
        // the cache's own reference is given back by DropCacheRef, which
        // takes the entry out of the array first
        int idx = entry->cacheIdx;
        if (idx >= 0 && !ReportIf(idx >= cacheCount) && !ReportIf(cache[idx] != entry)) {
            cacheCount--;
            cache[idx] = cache[cacheCount];
            cache[idx]->cacheIdx = idx;
            cache[cacheCount] = nullptr;
        }
        logf("RenderCache::DropCacheEntry: dm: 0x%p, pageNo: %d, rotation: %d, zoom: %.2f\n", (void*)entry->dm,
             entry->pageNo, entry->rotation, entry->zoom);
        delete entry;
    }
    LeaveCriticalSection(cacheAccess);
    return deleted;
}

// An entry leaves the array when the cache lets go of it, even while a
// painter still holds it: the cache can then never drop it a second time
// (which would delete the bitmap in the middle of a blit), nor hand it out
// again for a model that may be gone by then.
bool RenderCache::DropCacheRef(BitmapCacheEntry* entry) {
    // Reads the index without locking, so the caller must hold cacheAccess.
    int idx = entry->cacheIdx;
    if (ReportIf(idx < 0) || ReportIf(idx >= cacheCount) || ReportIf(cache[idx] != entry)) {
        return false;
    }
    cacheCount--;
    cache[idx] = cache[cacheCount];
    cache[idx]->cacheIdx = idx;
    cache[cacheCount] = nullptr;
    // Must follow the move: if entry was itself the last one, the renumbering above has just
    // written idx back into it. The -1 keeps DropCacheEntry from removing it again and tells
    // FreeNotVisible that it has left.
    entry->cacheIdx = -1;
    return DropCacheEntry(entry);
}

// cacheAccess held; an entry only the cache holds, preferring dm's pages
// away from the view, then any other model's
static int FindEvictable(BitmapCacheEntry** cache, int cacheCount, DisplayModel* dm) {
    for (int i = 0; i < cacheCount; i++) {
        BitmapCacheEntry* e = cache[i];
        // A count of 1 is the array's own reference. An entry with more is lent out, and dropping
        // it would not free its bitmap yet.
        if (e->dm == dm && e->refs == 1 && !dm->PageVisibleNearby(e->pageNo)) {
            return i;
        }
    }
    for (int i = 0; i < cacheCount; i++) {
        if (cache[i]->dm != dm && cache[i]->refs == 1) {
            return i;
        }
    }
    return -1;
}

// Takes over bitmap: it is stored in an entry or deleted on every path. It may be null, which
// PaintTile reads as a failed render.
void RenderCache::Add(PageRenderRequest& req, RenderedBitmap* bitmap) {
    if (ReportIf(!req.dm)) {
        delete bitmap;
        return;
    }
    int rotation = NormalizeRotation(req.rotation);
    EnterCriticalSection(cacheAccess);
    ReportIf(cacheCount > MAX_BITMAPS_CACHED);
    // Clears this page's bitmap of the same tile at any zoom or rotation, which may already free
    // the slot needed below.
    FreePage(req.dm, req.pageNo, &req.tile);
    if (cacheCount >= MAX_BITMAPS_CACHED) {
        int idx = FindEvictable(cache, cacheCount, req.dm);
        if (idx >= 0) {
            DropCacheRef(cache[idx]);
        }
    }
    if (cacheCount >= MAX_BITMAPS_CACHED) {
        // every entry is in use or near the view: the cache never grows
        // past its array, so this bitmap is not kept
        logf("RenderCache::Add: no space for pageNo %d, bitmap dropped\n", req.pageNo);
        LeaveCriticalSection(cacheAccess);
        delete bitmap;
        return;
    }
    auto entry = new BitmapCacheEntry(req.dm, req.pageNo, rotation, req.zoom, req.tile, bitmap);
    entry->cacheIdx = cacheCount;
    cache[cacheCount++] = entry;
    LeaveCriticalSection(cacheAccess);
}

// A null tile selects the whole page, a real position that tile alone, and a row of kTileNone the
// other resolutions. With tile->res 2, tiles of res 1 and 3 go and those of res 2 stay.
static bool ShouldFreeTile(const BitmapCacheEntry* e, const TilePosition* tile) {
    if (!tile) {
        return true;
    }
    if (e->tile == *tile) {
        return true;
    }
    if (tile->row != kTileNone) {
        return false;
    }
    // every resolution but tile->res: res 0 stays while it is current
    if (e->tile.res == 0) {
        return e->outOfDate;
    }
    return e->tile.res != tile->res;
}

void RenderCache::FreePage(DisplayModel* dm, int pageNo, TilePosition* tile) {
    logf("RenderCache::FreePage: dm: 0x%p, pageNo: %d\n", (void*)dm, pageNo);
    if (ReportIf(!dm || (pageNo == kInvalidPageNo))) {
        return;
    }
    EnterCriticalSection(cacheAccess);
    // Runs backwards because a drop moves the last entry into the gap: dropping index 2 of 5 puts
    // entry 4 there, which was already looked at. A forward loop would skip it.
    for (int i = cacheCount - 1; i >= 0; i--) {
        BitmapCacheEntry* e = cache[i];
        if (e->dm == dm && e->pageNo == pageNo && ShouldFreeTile(e, tile)) {
            DropCacheRef(e);
        }
    }
    LeaveCriticalSection(cacheAccess);
}

i64 RenderCache::BitmapBytes(int* countOut) {
    EnterCriticalSection(cacheAccess);
    i64 bytes = 0;
    for (int i = 0; i < cacheCount; i++) {
        bytes += BitmapSizeInBytes(cache[i]->bitmap);
    }
    // Read under the same lock as the sizes, so the count and the byte total belong together.
    if (countOut) {
        *countOut = cacheCount;
    }
    LeaveCriticalSection(cacheAccess);
    return bytes;
}

void RenderCache::FreeForDisplayModel(DisplayModel* dm) {
    logf("RenderCache::FreeForDisplayModel: dm: 0x%p\n", (void*)dm);
    EnterCriticalSection(cacheAccess);
    for (int i = cacheCount - 1; i >= 0; i--) {
        if (cache[i]->dm == dm) {
            DropCacheRef(cache[i]);
        }
    }
    LeaveCriticalSection(cacheAccess);
}

void RenderCache::KeepForDisplayModel(DisplayModel* oldDm, DisplayModel* newDm) {
    EnterCriticalSection(cacheAccess);
    for (int i = 0; i < cacheCount; i++) {
        BitmapCacheEntry* e = cache[i];
        if (e->dm != oldDm) {
            continue;
        }
        // Pages out of view stay under oldDm, where FreeForDisplayModel(oldDm) finds them.
        if (oldDm->PageVisible(e->pageNo)) {
            e->dm = newDm;
        }
        // No lookup at a real zoom matches any more, so the tile gets rendered anew, while
        // PaintTile's lookup at any zoom can still show the old bitmap.
        e->zoom = kInvalidZoom;
        e->outOfDate = true;
    }
    LeaveCriticalSection(cacheAccess);
}

bool RenderCache::ReduceTileSize() {
    logf("RenderCache::ReduceTileSize: reducing tile size (current: %d x %d)\n", maxTileSize.dx, maxTileSize.dy);
    if (maxTileSize.dx < kMinTileSize || maxTileSize.dy < kMinTileSize) {
        return false;
    }
    OnBitmapRendered* dropped[MAX_PAGE_REQUESTS];
    int nDropped = 0;
    // The request lock comes before the cache lock, as in RequestRendering, which calls Exists
    // while holding it. The reverse order could deadlock.
    EnterCriticalSection(requestAccess);
    EnterCriticalSection(cacheAccess);
    // Halves the longer side, or dy when they are equal: 1000 x 1000 becomes 1000 x 500, then 500
    // x 500.
    if (maxTileSize.dy >= maxTileSize.dx) {
        maxTileSize.dy /= 2;
    } else {
        maxTileSize.dx /= 2;
    }
    for (int i = cacheCount - 1; i >= 0; i--) {
        DropCacheRef(cache[i]);
    }
    for (int i = 0; i < requestCount; i++) {
        if (requests[i].renderCb) {
            dropped[nDropped++] = requests[i].renderCb;
        }
    }
    // Queued tile positions were chosen for the old grid, as was the render in progress.
    requestCount = 0;
    AbortCurrentRequest();
    LeaveCriticalSection(cacheAccess);
    LeaveCriticalSection(requestAccess);
    // Called with both locks released, since a callback may enter the cache again.
    for (int i = 0; i < nDropped; i++) {
        dropped[i]->Call(nullptr);
    }
    return true;
}

u16 RenderCache::GetMaxTileRes(DisplayModel* dm, int pageNo, int rotation) {
    rotation = NormalizeRotation(rotation);
    u16 res = 0;
    EnterCriticalSection(cacheAccess);
    for (int i = 0; i < cacheCount; i++) {
        BitmapCacheEntry* e = cache[i];
        if (e->dm == dm && e->pageNo == pageNo && e->rotation == rotation && e->tile.res > res) {
            res = e->tile.res;
        }
    }
    LeaveCriticalSection(cacheAccess);
    return res;
}

bool RenderCache::HasCachedTileWithin(DisplayModel* dm, int pageNo, int rotation, TilePosition tile) {
    rotation = NormalizeRotation(rotation);
    bool found = false;
    EnterCriticalSection(cacheAccess);
    for (int i = 0; i < cacheCount && !found; i++) {
        BitmapCacheEntry* e = cache[i];
        if (e->dm != dm || e->pageNo != pageNo || e->rotation != rotation || e->tile.res < tile.res) {
            continue;
        }
        // Each step in resolution doubles rows and columns, so the shift yields the ancestor at
        // tile.res. From res 3, row 5, col 2 down to res 1 the shift is 2, giving row 1, col 0.
        // The check above keeps it from being negative.
        int shift = e->tile.res - tile.res;
        found = (e->tile.row >> shift) == tile.row && (e->tile.col >> shift) == tile.col;
    }
    LeaveCriticalSection(cacheAccess);
    return found;
}
