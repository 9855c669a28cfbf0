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
