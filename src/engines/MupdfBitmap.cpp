// MuPDF pixmaps to GDI bitmaps: an 8-bit palette form for pages of few
// colours (a quarter of the memory), else 32-bit BGRA. Both live in
// sections of the paging file so that the render cache can hold many.
// The pixels are written straight into the bitmap's own memory: no
// intermediate buffer, no second pass over the page.
#include "engines/EngineMupdf.h"

#include "base/Log.h"

namespace {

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
    RenderedBitmap* bmp = NewPagedBitmap(Size(w, h), 8);
    if (!bmp) {
        return nullptr;
    }
    size_t rowBytes = PagedBitmapStride(w, 8);
    PaletteIndex palette;
    // runs of one colour are the common case: remember the last one
    u32 lastRgb = 0xffffffff;
    u8 lastIdx = 0;
    for (int y = 0; y < h; y++) {
        const u8* src = pix->samples + (size_t)y * (size_t)pix->stride;
        u8* dst = bmp->bits + (size_t)y * rowBytes;
        for (int x = 0; x < w; x++, src += 4) {
            u32 rgb;
            memcpy(&rgb, src, 4);
            rgb &= 0xffffff; // R, G, B in memory order, alpha dropped
            if (rgb != lastRgb) {
                int idx = palette.IndexOf(src[0], src[1], src[2]);
                if (idx < 0) {
                    delete bmp;
                    return nullptr;
                }
                lastRgb = rgb;
                lastIdx = (u8)idx;
            }
            dst[x] = lastIdx;
        }
    }
    if (!SetPagedBitmapColors(bmp, palette.colors, palette.nColors)) {
        logf("PixmapToPaletteBitmap: colours not set for %d x %d\n", w, h);
        delete bmp;
        return nullptr;
    }
    return bmp;
}

// throws on ctx
fz_pixmap* ConvertPixmap(fz_context* ctx, fz_pixmap* pix, fz_colorspace* cs) {
    return fz_convert_pixmap(ctx, pix, cs, nullptr, nullptr, fz_default_color_params, 1);
}

// Device RGB with alpha to BGRA: MuPDF converts between the device spaces
// by swapping R and B, so doing that into the bitmap gives the same bytes
// without a converted pixmap in between.
RenderedBitmap* RgbaPixmapToBgraBitmap(fz_pixmap* pix) {
    int w = pix->w;
    int h = pix->h;
    RenderedBitmap* bmp = NewPagedBitmap(Size(w, h), 32);
    if (!bmp) {
        return nullptr;
    }
    size_t stride = PagedBitmapStride(w, 32);
    for (int y = 0; y < h; y++) {
        const u8* src = pix->samples + (size_t)y * (size_t)pix->stride;
        u8* dst = bmp->bits + (size_t)y * stride;
        for (int x = 0; x < w; x++, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    return bmp;
}

// BGR or BGRA pixels into a bitmap, row by row: GDI wants rows padded to a
// multiple of 4 bytes, which MuPDF's 3-byte rows are not
RenderedBitmap* BgrPixmapToBitmap(fz_pixmap* bgr) {
    int w = bgr->w;
    int h = bgr->h;
    RenderedBitmap* bmp = NewPagedBitmap(Size(w, h), 8 * bgr->n);
    if (!bmp) {
        return nullptr;
    }
    size_t stride = PagedBitmapStride(w, 8 * bgr->n);
    size_t rowBytes = (size_t)w * (size_t)bgr->n;
    for (int y = 0; y < h; y++) {
        memcpy(bmp->bits + (size_t)y * stride, bgr->samples + (size_t)y * (size_t)bgr->stride, rowBytes);
    }
    return bmp;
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
    RenderedBitmap* bmp = BgrPixmapToBitmap(bgra);
    fz_drop_pixmap(ctx, bgra);
    return bmp;
}
