// MuPDF pixmaps to GDI bitmaps: an 8-bit palette form for pages of few
// colours (a quarter of the memory), else 32-bit BGRA. Both live in
// sections of the paging file so that the render cache can hold many.
#include "engines/EngineMupdf.h"

#include "base/Log.h"

namespace {

struct PaletteBitmapInfo {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[kMaxPaletteColors];
};

// Makes a top-down DIB section over a paging-file mapping; *bitsOut points
// at its pixels.
RenderedBitmap* NewDibSection(BITMAPINFO* bmi, int w, int h, size_t imageSize, void** bitsOut) {
    HANDLE hMap = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, (DWORD)imageSize, nullptr);
    if (!hMap) {
        logf("NewDibSection: CreateFileMappingW failed for %d x %d\n", w, h);
        return nullptr;
    }
    HBITMAP hbmp = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, bitsOut, hMap, 0);
    if (!hbmp || !*bitsOut) {
        logf("NewDibSection: CreateDIBSection failed for %d x %d\n", w, h);
        CloseHandle(hMap);
        return nullptr;
    }
    return new RenderedBitmap(hbmp, Size(w, h), hMap);
}

// 8-bit form when the page has at most 256 colours, else null.
RenderedBitmap* PixmapToPaletteBitmap(fz_pixmap* pix) {
    int w = pix->w;
    int h = pix->h;
    size_t rowBytes = ((size_t)w + 3) / 4 * 4;
    size_t imageSize = rowBytes * (size_t)h;
    u8* indices = (u8*)malloc(imageSize);
    if (!indices) {
        return nullptr;
    }
    PaletteBitmapInfo info{};
    int nColors = 0;
    // gray levels are the common case: a direct table instead of a search
    short grayIdx[256];
    memset(grayIdx, -1, sizeof(grayIdx));
    for (int y = 0; y < h; y++) {
        const u8* src = pix->samples + (size_t)y * (size_t)pix->stride;
        u8* dst = indices + (size_t)y * rowBytes;
        for (int x = 0; x < w; x++, src += 4) {
            u8 r = src[0], g = src[1], b = src[2];
            int idx = -1;
            if (r == g && g == b) {
                idx = grayIdx[r];
            } else {
                for (int i = 0; i < nColors; i++) {
                    RGBQUAD& c = info.bmiColors[i];
                    if (c.rgbRed == r && c.rgbGreen == g && c.rgbBlue == b) {
                        idx = i;
                        break;
                    }
                }
            }
            if (idx < 0) {
                if (nColors == kMaxPaletteColors) {
                    free(indices);
                    return nullptr;
                }
                idx = nColors++;
                info.bmiColors[idx] = {b, g, r, 0};
                if (r == g && g == b) {
                    grayIdx[r] = (short)idx;
                }
            }
            dst[x] = (u8)idx;
        }
    }
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = (DWORD)imageSize;
    info.bmiHeader.biClrUsed = (DWORD)nColors;
    void* bits = nullptr;
    RenderedBitmap* bmp = NewDibSection((BITMAPINFO*)&info, w, h, imageSize, &bits);
    if (bmp) {
        memcpy(bits, indices, imageSize);
    }
    free(indices);
    return bmp;
}

// throws on ctx
fz_pixmap* ConvertPixmap(fz_context* ctx, fz_pixmap* pix, fz_colorspace* cs) {
    return fz_convert_pixmap(ctx, pix, cs, nullptr, nullptr, fz_default_color_params, 1);
}

} // namespace

RenderedBitmap* PixmapToRenderedBitmap(fz_context* ctx, fz_pixmap* pix) {
    if (pix->n == 4 && fz_colorspace_is_rgb(ctx, pix->colorspace)) {
        RenderedBitmap* bmp = PixmapToPaletteBitmap(pix);
        if (bmp) {
            return bmp;
        }
    }
    fz_pixmap* bgra = nullptr;
    fz_try(ctx) {
        bgra = ConvertPixmap(ctx, pix, fz_device_bgr(ctx));
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        bgra = nullptr;
    }
    if (!bgra) {
        return nullptr;
    }
    int w = bgra->w;
    int h = bgra->h;
    size_t stride = (size_t)bgra->stride;
    size_t imageSize = stride * (size_t)h;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = (WORD)(8 * bgra->n);
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biSizeImage = (DWORD)imageSize;
    void* bits = nullptr;
    RenderedBitmap* bmp = NewDibSection(&bmi, w, h, imageSize, &bits);
    if (bmp) {
        memcpy(bits, bgra->samples, imageSize);
    }
    fz_drop_pixmap(ctx, bgra);
    return bmp;
}
