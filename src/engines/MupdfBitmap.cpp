// MuPDF pixmaps to GDI bitmaps: an 8-bit palette form for pages of few
// colours (a quarter of the memory), else 32-bit BGRA. Both live in
// sections of the paging file so that the render cache can hold many.
// The pixels are written straight into the section through a view of it:
// no intermediate buffer, no second pass over the page.
#include "engines/EngineMupdf.h"

#include "base/Log.h"

namespace {

struct PaletteBitmapInfo {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[kMaxPaletteColors];
};

// A paging-file section of imageSize bytes with a writable view of it.
struct PagingSection {
    HANDLE hMap = nullptr;
    u8* view = nullptr;

    bool Create(size_t imageSize, int w, int h) {
        hMap = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, (DWORD)imageSize, nullptr);
        if (!hMap) {
            logf("NewDibSection: CreateFileMappingW failed for %d x %d\n", w, h);
            return false;
        }
        view = (u8*)MapViewOfFile(hMap, FILE_MAP_WRITE, 0, 0, imageSize);
        if (!view) {
            logf("NewDibSection: MapViewOfFile failed for %d x %d\n", w, h);
            CloseHandle(hMap);
            hMap = nullptr;
            return false;
        }
        return true;
    }

    void Discard() {
        UnmapViewOfFile(view);
        CloseHandle(hMap);
    }

    // Makes a top-down DIB section over the written section; the bitmap
    // owns the mapping from then on.
    RenderedBitmap* ToDibSection(BITMAPINFO* bmi, int w, int h) {
        UnmapViewOfFile(view);
        void* bits = nullptr;
        HBITMAP hbmp = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, hMap, 0);
        if (!hbmp || !bits) {
            logf("NewDibSection: CreateDIBSection failed for %d x %d\n", w, h);
            CloseHandle(hMap);
            return nullptr;
        }
        return new RenderedBitmap(hbmp, Size(w, h), hMap);
    }
};

// Palette index of each colour met so far. Indices are handed out in the
// order colours first appear, whatever way they are found again.
class PaletteIndex {
  public:
    PaletteIndex() {
        memset(grayIdx, -1, sizeof(grayIdx));
        memset(slots, -1, sizeof(slots));
    }
    RGBQUAD colors[kMaxPaletteColors]{};
    int nColors = 0;

    // index of (r, g, b), added when new; -1 once a 257th colour shows up
    int IndexOf(u8 r, u8 g, u8 b) {
        if (r == g && g == b) {
            if (grayIdx[r] < 0) {
                grayIdx[r] = (short)Add(r, g, b);
            }
            return grayIdx[r];
        }
        u32 rgb = (u32)r | ((u32)g << 8) | ((u32)b << 16);
        u32 slot = (rgb * 2654435761u) >> (32 - kSlotBits);
        for (;; slot = (slot + 1) & (kSlots - 1)) {
            int i = slots[slot];
            if (i < 0) {
                i = Add(r, g, b);
                slots[slot] = (short)i;
                return i;
            }
            RGBQUAD& c = colors[i];
            if (c.rgbRed == r && c.rgbGreen == g && c.rgbBlue == b) {
                return i;
            }
        }
    }

  private:
    static constexpr int kSlotBits = 10;
    static constexpr u32 kSlots = 1u << kSlotBits;
    short grayIdx[256];
    // open addressing over the non-gray colours; at most a quarter full
    short slots[kSlots];

    int Add(u8 r, u8 g, u8 b) {
        if (nColors == kMaxPaletteColors) {
            return -1;
        }
        colors[nColors] = {b, g, r, 0};
        return nColors++;
    }
};

// 8-bit form when the page has at most 256 colours, else null.
RenderedBitmap* PixmapToPaletteBitmap(fz_pixmap* pix) {
    int w = pix->w;
    int h = pix->h;
    size_t rowBytes = ((size_t)w + 3) / 4 * 4;
    size_t imageSize = rowBytes * (size_t)h;
    PagingSection section;
    if (!section.Create(imageSize, w, h)) {
        return nullptr;
    }
    PaletteIndex palette;
    // runs of one colour are the common case: remember the last one
    u32 lastRgb = 0xffffffff;
    u8 lastIdx = 0;
    for (int y = 0; y < h; y++) {
        const u8* src = pix->samples + (size_t)y * (size_t)pix->stride;
        u8* dst = section.view + (size_t)y * rowBytes;
        for (int x = 0; x < w; x++, src += 4) {
            u32 rgb;
            memcpy(&rgb, src, 4);
            rgb &= 0xffffff; // R, G, B in memory order, alpha dropped
            if (rgb != lastRgb) {
                int idx = palette.IndexOf(src[0], src[1], src[2]);
                if (idx < 0) {
                    section.Discard();
                    return nullptr;
                }
                lastRgb = rgb;
                lastIdx = (u8)idx;
            }
            dst[x] = lastIdx;
        }
    }
    PaletteBitmapInfo info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = (DWORD)imageSize;
    info.bmiHeader.biClrUsed = (DWORD)palette.nColors;
    memcpy(info.bmiColors, palette.colors, sizeof(palette.colors));
    return section.ToDibSection((BITMAPINFO*)&info, w, h);
}

// throws on ctx
fz_pixmap* ConvertPixmap(fz_context* ctx, fz_pixmap* pix, fz_colorspace* cs) {
    return fz_convert_pixmap(ctx, pix, cs, nullptr, nullptr, fz_default_color_params, 1);
}

BITMAPINFO BgraBitmapInfo(int w, int h, int n, size_t imageSize) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = (WORD)(8 * n);
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biSizeImage = (DWORD)imageSize;
    return bmi;
}

// Device RGB with alpha to BGRA: MuPDF converts between the device spaces
// by swapping R and B, so doing that into the section gives the same bytes
// without a converted pixmap in between.
RenderedBitmap* RgbaPixmapToBgraBitmap(fz_pixmap* pix) {
    int w = pix->w;
    int h = pix->h;
    size_t stride = (size_t)w * 4;
    size_t imageSize = stride * (size_t)h;
    PagingSection section;
    if (!section.Create(imageSize, w, h)) {
        return nullptr;
    }
    for (int y = 0; y < h; y++) {
        const u8* src = pix->samples + (size_t)y * (size_t)pix->stride;
        u8* dst = section.view + (size_t)y * stride;
        for (int x = 0; x < w; x++, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    BITMAPINFO bmi = BgraBitmapInfo(w, h, 4, imageSize);
    return section.ToDibSection(&bmi, w, h);
}

} // namespace

RenderedBitmap* PixmapToRenderedBitmap(fz_context* ctx, fz_pixmap* pix) {
    bool rgba = pix->n == 4 && fz_colorspace_is_rgb(ctx, pix->colorspace);
    if (rgba) {
        RenderedBitmap* bmp = PixmapToPaletteBitmap(pix);
        if (bmp) {
            return bmp;
        }
    }
    if (rgba && pix->alpha && pix->s == 0 && pix->colorspace == fz_device_rgb(ctx)) {
        return RgbaPixmapToBgraBitmap(pix);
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
    RenderedBitmap* bmp = nullptr;
    PagingSection section;
    if (section.Create(imageSize, w, h)) {
        memcpy(section.view, bgra->samples, imageSize);
        BITMAPINFO bmi = BgraBitmapInfo(w, h, bgra->n, imageSize);
        bmp = section.ToDibSection(&bmi, w, h);
    }
    fz_drop_pixmap(ctx, bgra);
    return bmp;
}
