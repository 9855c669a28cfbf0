// Bitmaps whose pixels are written in place, their reuse once freed, and
// MuPDF pixmaps of every layout turned into such bitmaps.
#include <gtest/gtest.h>

#include <vector>

#include "base/BitmapScale.h"
#include "base/GdiBitmap.h"
#include "base/RenderedBitmap.h"
#include "engines/EngineMupdf.h"

#include "RenderedPixels.h"

namespace {

// an 8-bit bitmap whose pixel at (x, y) has colour index (x + y) % n
RenderedBitmap* IndexedBitmap(Size size, const std::vector<RGBQUAD>& colors) {
    RenderedBitmap* bmp = NewPagedBitmap(size, 8);
    if (!bmp) {
        return nullptr;
    }
    size_t stride = PagedBitmapStride(size.dx, 8);
    for (int y = 0; y < size.dy; y++) {
        for (int x = 0; x < size.dx; x++) {
            bmp->bits[(size_t)y * stride + (size_t)x] = (u8)((x + y) % (int)colors.size());
        }
    }
    EXPECT_TRUE(SetPagedBitmapColors(bmp, colors.data(), (int)colors.size()));
    return bmp;
}

std::vector<u32> ExpectedIndexed(Size size, const std::vector<RGBQUAD>& colors) {
    std::vector<u32> res;
    for (int y = 0; y < size.dy; y++) {
        for (int x = 0; x < size.dx; x++) {
            const RGBQUAD& c = colors[(size_t)((x + y) % (int)colors.size())];
            res.push_back((u32)c.rgbRed << 16 | (u32)c.rgbGreen << 8 | c.rgbBlue);
        }
    }
    return res;
}

std::vector<u32> Rgb(RenderedBitmap* bmp) {
    std::vector<u32> res = Pixels(bmp);
    for (u32& px : res) {
        px &= 0xffffff;
    }
    return res;
}

} // namespace

// A freed bitmap comes back for the next one of its size and depth, and
// then shows the new pixels and colours, not the old.
TEST(PagedBitmap, FreedBitmapsComeBackWithTheNewPixelsAndColors) {
    FreePagedBitmapPool();
    Size size(7, 3); // rows padded to 8 bytes
    std::vector<RGBQUAD> first = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    std::vector<RGBQUAD> second = {{10, 20, 30, 0}, {200, 100, 50, 0}};
    RenderedBitmap* a = IndexedBitmap(size, first);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Rgb(a), ExpectedIndexed(size, first));
    HBITMAP handle = a->GetBitmap();
    delete a;

    RenderedBitmap* other = NewPagedBitmap(size, 32); // other depth: a new one
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->GetBitmap(), handle);
    RenderedBitmap* b = IndexedBitmap(size, second);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetBitmap(), handle);
    EXPECT_EQ(Rgb(b), ExpectedIndexed(size, second));
    delete b;
    delete other;
    FreePagedBitmapPool();
    EXPECT_EQ(NewPagedBitmap(Size(0, 5), 8), nullptr);
    EXPECT_EQ(NewPagedBitmap(size, 16), nullptr);
}

// Pixmaps without alpha take the converting path: their 3-byte pixels must
// land in GDI's rows padded to 4 bytes, whatever the width.
TEST(PagedBitmap, PixmapsOfOddWidthKeepTheirRows) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    struct Case {
        int w, h;
        bool alpha;
    } cases[] = {{5, 3, false}, {6, 2, false}, {3, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.alpha ? " with alpha" : ""));
        fz_pixmap* pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), c.w, c.h, nullptr, c.alpha ? 1 : 0);
        std::vector<u32> expected;
        for (int y = 0; y < c.h; y++) {
            u8* p = pix->samples + (size_t)y * (size_t)pix->stride;
            for (int x = 0; x < c.w; x++, p += pix->n) {
                u8 r = (u8)(40 * x), g = (u8)(60 * y), b = (u8)(7 * x + 11 * y);
                p[0] = r;
                p[1] = g;
                p[2] = b;
                if (c.alpha) {
                    p[3] = 255;
                }
                expected.push_back((u32)r << 16 | (u32)g << 8 | b);
            }
        }
        RenderedBitmap* bmp = PixmapToRenderedBitmap(ctx, pix);
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(Rgb(bmp), expected);
        delete bmp;
        fz_drop_pixmap(ctx, pix);
    }
    fz_drop_context(ctx);
}

namespace {

// A 6 x 4 bitmap of the given depth in three columns of 2 x 4 pixels: red,
// a checker of black and white (which averages to grey, where picking one
// pixel would give black or white), blue.
RenderedBitmap* BlocksBitmap(int bitCount) {
    const RGBQUAD colors[] = {{0, 0, 255, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}, {255, 0, 0, 0}};
    Size size(6, 4);
    RenderedBitmap* bmp = NewPagedBitmap(size, bitCount);
    if (!bmp) {
        return nullptr;
    }
    size_t stride = PagedBitmapStride(size.dx, bitCount);
    for (int y = 0; y < size.dy; y++) {
        for (int x = 0; x < size.dx; x++) {
            int idx = x < 2 ? 0 : x < 4 ? 1 + (x + y) % 2 : 3;
            u8* px = bmp->bits + (size_t)y * stride + (size_t)x * (bitCount / 8);
            if (bitCount == 8) {
                *px = (u8)idx;
            } else {
                px[0] = colors[idx].rgbBlue;
                px[1] = colors[idx].rgbGreen;
                px[2] = colors[idx].rgbRed;
            }
        }
    }
    if (bitCount == 8) {
        EXPECT_TRUE(SetPagedBitmapColors(bmp, colors, 4));
    }
    return bmp;
}

} // namespace

// A smaller picture made from a page's bitmap: each pixel is the average of
// the pixels it covers, whatever the depth (an 8-bit one read through its
// colour table), and a part of the bitmap can be taken.
TEST(PagedBitmap, ScalingDownAveragesThePixelsCovered) {
    struct Case {
        RectF src;
        Size size;
        std::vector<u32> expected;
    } cases[] = {
        {RectF(0, 0, 6, 4), Size(3, 2), {0xff0000, 0x808080, 0x0000ff, 0xff0000, 0x808080, 0x0000ff}},
        {RectF(0, 0, 6, 4), Size(1, 1), {0x802b80}},
        // the right half, top rows only
        {RectF(4, 0, 2, 2), Size(1, 1), {0x0000ff}},
    };
    for (int bitCount : {8, 24, 32}) {
        RenderedBitmap* bmp = BlocksBitmap(bitCount);
        ASSERT_NE(bmp, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bitCount << " bits, to " << c.size.dx << " x " << c.size.dy);
            RenderedBitmap* small = ScaleDownPagedBitmap(bmp, c.src, c.size);
            ASSERT_NE(small, nullptr);
            EXPECT_EQ(c.size, small->GetSize());
            EXPECT_EQ(Rgb(small), c.expected);
            delete small;
        }
        delete bmp;
    }
}

// What it cannot make well is left to a render: a picture larger than its
// source, a part outside the bitmap, or a bitmap without pixels of its own.
TEST(PagedBitmap, ScalingDownRefusesWhatItCannotMakeWell) {
    RenderedBitmap* bmp = BlocksBitmap(24);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(nullptr, ScaleDownPagedBitmap(bmp, RectF(0, 0, 6, 4), Size(12, 8)));
    EXPECT_EQ(nullptr, ScaleDownPagedBitmap(bmp, RectF(10, 10, 6, 4), Size(1, 1)));
    EXPECT_EQ(nullptr, ScaleDownPagedBitmap(bmp, RectF(0, 0, 6, 4), Size(0, 1)));
    delete bmp;
    HANDLE map = nullptr;
    RenderedBitmap device(CreateMemoryBitmap(Size(6, 4), &map), Size(6, 4), map);
    EXPECT_EQ(nullptr, ScaleDownPagedBitmap(&device, RectF(0, 0, 6, 4), Size(3, 2)));
}
