#include "base/RenderedBitmap.h"

#include "base/GdiBitmap.h"

RenderedBitmap::RenderedBitmap(HBITMAP hbmp, Size size, HANDLE hMap) : size(size), hbmp(hbmp), hMap(hMap) {
}

RenderedBitmap::~RenderedBitmap() {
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
