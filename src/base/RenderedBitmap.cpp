/*
 * Wraps GDI bitmaps in owning objects and recycles those made over paging-file sections.
 * NewPagedBitmap asks a process-wide pool for a bitmap of equal size and depth, and makes a new
 * section and DIB only when it has none. The destructor offers such a bitmap back and deletes it
 * when the pool refuses it. One critical section guards the pool's array and byte total.
 */
#include "base/RenderedBitmap.h"

#include "base/GdiBitmap.h"
#include "base/Log.h"
#include "base/ThreadPark.h"

// Freed paged bitmaps kept for reuse. Few, because the render cache asks
// for a handful of sizes at a time (a page size per zoom, a tile size);
// bounded in bytes, because the memory is out of the render cache's sight.
constexpr int kMaxPooledBitmaps = 4;
// A 2000 x 3000 page at 32 bits takes 24,000,000 bytes: two fit, and a third pushes out the
// oldest.
constexpr u64 kMaxPooledBytes = 48 * 1024 * 1024;

namespace {

// A plain record that owns nothing by itself: its handles belong to whoever holds it, the pool or
// the code that took it out.
struct PooledBitmap {
    HBITMAP hbmp;
    HANDLE hMap;
    u8* bits;
    Size size;
    int bitCount;
    u64 bytes;
};

// The pool of freed paged bitmaps, shared by the render threads that take
// and the threads (mostly the UI thread) that free.
class PagedBitmapPool {
  public:
    PagedBitmapPool() {
        InitializeCriticalSection(&lock);
        RegisterParkBlockingLock(&lock);
    }
    // never destroyed: bitmaps may be freed during process exit

    // a pooled bitmap of exactly this shape, taken out of the pool
    bool Take(Size size, int bitCount, PooledBitmap* out) {
        EnterCriticalSection(&lock);
        bool found = false;
        // Searched from the newest, so that older bitmaps stay at the front, where eviction takes
        // them.
        for (int i = n - 1; i >= 0 && !found; i--) {
            if (items[i].size == size && items[i].bitCount == bitCount) {
                *out = items[i];
                RemoveAt(i);
                found = true;
            }
        }
        LeaveCriticalSection(&lock);
        return found;
    }

    // takes over the bitmap; false when it must be deleted instead
    bool Give(const PooledBitmap& b) {
        // Without this check one huge bitmap would empty the pool and still not fit.
        if (b.bytes > kMaxPooledBytes) {
            return false;
        }
        // Evicted bitmaps are gathered under the lock but deleted after it is left, so that no
        // thread waits for those GDI calls.
        PooledBitmap evicted[kMaxPooledBitmaps];
        int nEvicted = 0;
        EnterCriticalSection(&lock);
        // the oldest go first
        while (n > 0 && (n == kMaxPooledBitmaps || bytes + b.bytes > kMaxPooledBytes)) {
            evicted[nEvicted++] = items[0];
            RemoveAt(0);
        }
        // The loop left n below kMaxPooledBitmaps, so the slot exists.
        items[n++] = b;
        bytes += b.bytes;
        LeaveCriticalSection(&lock);
        for (int i = 0; i < nEvicted; i++) {
            Delete(evicted[i]);
        }
        return true;
    }

    u64 Bytes() {
        EnterCriticalSection(&lock);
        u64 res = bytes;
        LeaveCriticalSection(&lock);
        return res;
    }

    // Takes one bitmap per lock, so one given back meanwhile by another thread may be deleted too.
    void Clear() {
        PooledBitmap b;
        while (TakeOldest(&b)) {
            Delete(b);
        }
    }

    static void Delete(const PooledBitmap& b) {
        DeleteObject(b.hbmp);
        CloseHandle(b.hMap);
    }

  private:
    CRITICAL_SECTION lock;
    PooledBitmap items[kMaxPooledBitmaps]{};
    int n = 0;
    u64 bytes = 0;

    // The caller holds the lock and passes 0 <= i < n. Shifting keeps the order of age, with the
    // oldest at index 0.
    void RemoveAt(int i) {
        bytes -= items[i].bytes;
        for (int j = i; j < n - 1; j++) {
            items[j] = items[j + 1];
        }
        n--;
    }

    bool TakeOldest(PooledBitmap* out) {
        EnterCriticalSection(&lock);
        bool any = n > 0;
        if (any) {
            *out = items[0];
            RemoveAt(0);
        }
        LeaveCriticalSection(&lock);
        return any;
    }
};

PagedBitmapPool& Pool() {
    static PagedBitmapPool* pool = new PagedBitmapPool();
    return *pool;
}

// BITMAPINFO declares a single colour, but GDI reads 256 for an 8-bit DIB whose biClrUsed is 0.
struct PagedBitmapInfo {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

} // namespace

RenderedBitmap::RenderedBitmap(HBITMAP hbmp, Size size, HANDLE hMap) : size(size), hbmp(hbmp), hMap(hMap) {
}

RenderedBitmap::~RenderedBitmap() {
    free(colors);
    // Only NewPagedBitmap sets bits, so other bitmaps skip the pool. Once Give accepts, the pool
    // owns both handles and they must not be released here.
    if (bits && hbmp && hMap) {
        u64 bytes = (u64)PagedBitmapStride(size.dx, bitCount) * (u64)size.dy;
        if (Pool().Give({hbmp, hMap, bits, size, bitCount, bytes})) {
            return;
        }
    }
    if (hbmp) {
        DeleteObject(hbmp);
    }
    if (hMap && hMap != INVALID_HANDLE_VALUE) {
        CloseHandle(hMap);
    }
}

bool RenderedBitmap::Blit(HDC hdc, Rect target) {
    return BlitHBITMAP(hbmp, hdc, target);
}

bool RenderedBitmap::IsValid() {
    return hbmp != nullptr;
}

Size RenderedBitmap::GetSize() const {
    return size;
}

HBITMAP RenderedBitmap::GetBitmap() const {
    return hbmp;
}

// When CopyImage fails the result is still an object, but its IsValid is false. The copy has no
// bits, so it never enters the pool.
RenderedBitmap* RenderedBitmap::Clone() const {
    HBITMAP copy = (HBITMAP)CopyImage(hbmp, IMAGE_BITMAP, size.dx, size.dy, LR_DEFAULTCOLOR);
    return new RenderedBitmap(copy, size);
}

i64 BitmapSizeInBytes(const RenderedBitmap* bmp) {
    if (!bmp) {
        return 0;
    }
    return (i64)bmp->size.dx * (i64)bmp->size.dy * 4;
}

size_t PagedBitmapStride(int dx, int bitCount) {
    // Rounds a row up to whole 4-byte units, as GDI lays out DIBs: 5 pixels at 24 bits are 15
    // bytes, (120 + 31) / 32 * 4 = 16.
    return ((size_t)dx * (size_t)bitCount + 31) / 32 * 4;
}

RenderedBitmap* NewPagedBitmap(Size size, int bitCount) {
    if (size.dx <= 0 || size.dy <= 0 || (bitCount != 8 && bitCount != 24 && bitCount != 32)) {
        return nullptr;
    }
    u64 imageSize = (u64)PagedBitmapStride(size.dx, bitCount) * (u64)size.dy;
    if (imageSize > kMaxBitmapBytes) {
        return nullptr;
    }
    // A reused bitmap still holds its former pixels, while a new section starts zeroed; callers
    // must not count on a blank bitmap.
    PooledBitmap b{};
    if (Pool().Take(size, bitCount, &b)) {
        // GDI may still be drawing into it from a batch
        GdiFlush();
    } else {
        b.hMap = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, (DWORD)imageSize, nullptr);
        if (!b.hMap) {
            logf("NewPagedBitmap: CreateFileMappingW failed for %d x %d\n", size.dx, size.dy);
            return nullptr;
        }
        PagedBitmapInfo info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = size.dx;
        // A negative height makes the DIB top-down, so bits points at the top row.
        info.bmiHeader.biHeight = -size.dy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = (WORD)bitCount;
        info.bmiHeader.biCompression = BI_RGB;
        info.bmiHeader.biSizeImage = (DWORD)imageSize;
        void* pixels = nullptr;
        b.hbmp = CreateDIBSection(nullptr, (BITMAPINFO*)&info, DIB_RGB_COLORS, &pixels, b.hMap, 0);
        if (!b.hbmp || !pixels) {
            logf("NewPagedBitmap: CreateDIBSection failed for %d x %d\n", size.dx, size.dy);
            if (b.hbmp) {
                DeleteObject(b.hbmp);
            }
            CloseHandle(b.hMap);
            return nullptr;
        }
        // GDI mapped this view itself and unmaps it in DeleteObject, so nothing here unmaps it.
        b.bits = (u8*)pixels;
    }
    auto bmp = new RenderedBitmap(b.hbmp, size, b.hMap);
    bmp->bits = b.bits;
    bmp->bitCount = bitCount;
    return bmp;
}

bool SetPagedBitmapColors(RenderedBitmap* bmp, const RGBQUAD* colors, int nColors) {
    if (ReportIf(!bmp || bmp->bitCount != 8 || nColors > 256)) {
        return false;
    }
    // SetDIBColorTable works on the bitmap selected into a DC, and a bitmap can be in only one DC
    // at a time.
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        return false;
    }
    HGDIOBJ prev = SelectObject(dc, bmp->hbmp);
    UINT set = SetDIBColorTable(dc, 0, (UINT)nColors, colors);
    // Deselected first, so that the bitmap is free for other DCs.
    SelectObject(dc, prev);
    DeleteDC(dc);
    if (set != (UINT)nColors) {
        return false;
    }
    free(bmp->colors);
    // Room for at least one entry, since malloc(0) may return null, which would look like a
    // failure.
    bmp->colors = (RGBQUAD*)malloc(sizeof(RGBQUAD) * (nColors > 0 ? nColors : 1));
    bmp->nColors = bmp->colors ? nColors : 0;
    if (bmp->colors) {
        memcpy(bmp->colors, colors, sizeof(RGBQUAD) * nColors);
    }
    return true;
}

// Bitmaps still in use are untouched and can join the pool when deleted later.
void FreePagedBitmapPool() {
    Pool().Clear();
}

u64 PagedBitmapPoolBytes() {
    return Pool().Bytes();
}
