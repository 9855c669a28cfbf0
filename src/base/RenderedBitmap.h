// A rendered page or image: a GDI bitmap with its pixel size and, when its
// pixels live in a page-file-backed file mapping, that mapping. Made by the
// engines and image decoders, held by the render cache and the thumbnails.
#pragma once

#include "base/Geometry.h"

class RenderedBitmap {
  public:
    // set at construction, never changed
    Size size;
    HBITMAP hbmp = nullptr;
    HANDLE hMap = nullptr;
    // set by NewPagedBitmap: the pixels and their depth; such a bitmap goes
    // to the pool of freed bitmaps when deleted
    u8* bits = nullptr;
    int bitCount = 0;
    // an 8-bit paged bitmap's colour table as SetPagedBitmapColors set it
    // (owned), so that its pixels can be read without selecting the bitmap
    // into a DC, which another thread may be drawing it from
    RGBQUAD* colors = nullptr;
    int nColors = 0;

    // takes ownership of the bitmap and of the mapping (null when none)
    RenderedBitmap(HBITMAP hbmp, Size size, HANDLE hMap = nullptr);

    // draws the whole bitmap stretched into target
    virtual bool Blit(HDC hdc, Rect target);
    virtual bool IsValid();
    virtual ~RenderedBitmap();

    Size GetSize() const;
    // still owned by this object
    HBITMAP GetBitmap() const;
    // a copy of the bitmap without a file mapping; the caller owns it
    RenderedBitmap* Clone() const;

    RenderedBitmap(const RenderedBitmap&) = delete;
    RenderedBitmap& operator=(const RenderedBitmap&) = delete;
};

// dx * dy * 4 in 64 bits; 0 for null
i64 BitmapSizeInBytes(const RenderedBitmap* bmp);

// A top-down DIB section of the given depth (8 with a colour table of 256
// entries, 24 or 32) in a section of the paging file, whose pixels the
// caller writes through bmp->bits (rows of PagedBitmapStride bytes); null
// when it cannot be made. A freed bitmap of the same size and depth is
// handed out again when there is one: a page rendered over and over writes
// into memory that is already mapped, not into fresh pages the system must
// find and clear, and makes no new section. Any thread.
RenderedBitmap* NewPagedBitmap(Size size, int bitCount);
size_t PagedBitmapStride(int dx, int bitCount);
// the colour table of an 8-bit paged bitmap
bool SetPagedBitmapColors(RenderedBitmap* bmp, const RGBQUAD* colors, int nColors);
// deletes the pooled bitmaps, e.g. when no render will follow
void FreePagedBitmapPool();
// the bytes of the freed bitmaps the pool keeps
u64 PagedBitmapPoolBytes();
