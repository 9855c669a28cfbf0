// The pixels of a rendered bitmap, for tests that check what was drawn.
#pragma once

#include <vector>

#include "base/RenderedBitmap.h"
#include "engines/EngineBase.h"

// The pixels of a dx x dy bitmap as 32-bit BGRA, top row first, whatever
// its depth; empty when they cannot be read.
inline std::vector<u32> PixelsOfHbitmap(HBITMAP bmp, int dx, int dy) {
    Size size(dx, dy);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = size.dx;
    bmi.bmiHeader.biHeight = -size.dy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    std::vector<u32> res((size_t)size.dx * (size_t)size.dy);
    HDC hdc = CreateCompatibleDC(nullptr);
    int rows = GetDIBits(hdc, bmp, 0, (UINT)size.dy, res.data(), &bmi, DIB_RGB_COLORS);
    DeleteDC(hdc);
    if (rows != size.dy) {
        res.clear();
    }
    return res;
}

// GetBitmapPixels refuses the 8-bit palette form that text pages take.
inline std::vector<u32> Pixels(RenderedBitmap* bmp) {
    Size size = bmp->GetSize();
    return PixelsOfHbitmap(bmp->GetBitmap(), size.dx, size.dy);
}

// The pixels of the page rendered for the view at zoom; empty when the
// engine renders nothing.
inline std::vector<u32> PixelsOfPageRender(EngineBase* e, int pageNo, float zoom) {
    RenderPageArgs args(pageNo, zoom, 0, nullptr, RenderTarget::View);
    RenderedBitmap* bmp = e->RenderPage(args);
    std::vector<u32> res;
    if (bmp) {
        res = Pixels(bmp);
        delete bmp;
    }
    return res;
}
