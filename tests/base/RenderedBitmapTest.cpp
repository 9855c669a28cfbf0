#include <gtest/gtest.h>

#include "base/GdiBitmap.h"
#include "base/RenderedBitmap.h"
#include "ReportWatch.h"

// the pixel memory of a 32-bit DIB section (top-down rows of BGRA)
static u32* DibPixels(HBITMAP hbmp) {
    DIBSECTION info{};
    if (GetObjectW(hbmp, sizeof(info), &info) != sizeof(info)) {
        return nullptr;
    }
    return (u32*)info.dsBm.bmBits;
}

TEST(RenderedBitmap, OwnershipAndSize) {
    RenderedBitmap empty(nullptr, Size(1000, 1000));
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(BitmapSizeInBytes(&empty), 4000000);
    EXPECT_EQ(BitmapSizeInBytes(nullptr), 0);
    // 64-bit arithmetic: 50000 * 50000 * 4 does not fit 32 bits
    RenderedBitmap huge(nullptr, Size(50000, 50000));
    EXPECT_EQ(BitmapSizeInBytes(&huge), 10000000000LL);
    // an INVALID_HANDLE_VALUE mapping is never closed (closing it would be harmless
    // for the pseudo handle, but it is not ours)
    { RenderedBitmap invalidMap(nullptr, Size(1, 1), INVALID_HANDLE_VALUE); }

    HANDLE hMap = nullptr;
    HBITMAP hbmp = CreateMemoryBitmap(Size(4, 3), &hMap);
    ASSERT_NE(hbmp, nullptr);
    ASSERT_NE(hMap, nullptr);
    RenderedBitmap bmp(hbmp, Size(4, 3), hMap);
    EXPECT_TRUE(bmp.IsValid());
    EXPECT_EQ(GetBitmapSize(bmp.GetBitmap()), Size(4, 3));
    RenderedBitmap* copy = bmp.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsValid());
    EXPECT_NE(copy->GetBitmap(), hbmp);
    EXPECT_EQ(copy->hMap, nullptr);
    EXPECT_EQ(copy->GetSize(), Size(4, 3));
    delete copy;
}

TEST(RenderedBitmap, CreateMemoryBitmapRejectsOverflowingSizes) {
    const Size bad[] = {{0, 10}, {-1, 10}, {65536, 65536}, {0x40000000, 1}};
    for (Size s : bad) {
        HANDLE hMap = nullptr;
        EXPECT_EQ(CreateMemoryBitmap(s, &hMap), nullptr) << s.dx << "x" << s.dy;
        // no mapping is made with a wrapped-around size
        EXPECT_EQ(hMap, nullptr);
    }
    EXPECT_EQ(BitmapPixelBytes(Size(65536, 65536), 4), 0x400000000ull);
}

TEST(RenderedBitmap, BmpFileDataOfTinyBitmap) {
    HBITMAP hbmp = CreateMemoryBitmap(Size(3, 2));
    ASSERT_NE(hbmp, nullptr);
    u32* px = DibPixels(hbmp);
    ASSERT_NE(px, nullptr);
    // top row: red, green, blue; bottom row: white, black, grey
    const u32 colors[6] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00000000, 0x00808080};
    memcpy(px, colors, sizeof(colors));

    ByteSlice bmp = CreateBmpFileData(hbmp);
    ASSERT_NE(bmp.d, nullptr);
    ASSERT_EQ(bmp.size, 82u);
    const u8 header[] = {'B', 'M', 82, 0, 0, 0, 0, 0, 0, 0, 58, 0, 0, 0,
                         // info header: 40, width 3, height 2 (bottom-up), 1 plane, 24 bits, BI_RGB
                         40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(bmp.d, header, sizeof(header)), 0);
    for (int i = 34; i < 58; i++) {
        EXPECT_EQ(bmp.d[i], 0) << "byte " << i;
    }
    // rows of stride 12 (9 bytes padded), bottom row first, pixels as BGR
    const u8 rows[24] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0,
                         0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(bmp.d + 58, rows, sizeof(rows)), 0);
    free(bmp.d);

    EXPECT_EQ(CreateBmpFileData(nullptr).d, nullptr);
    DeleteObject(hbmp);
}

TEST(RenderedBitmap, UpdateBitmapColorsMapsBlackAndWhite) {
    HBITMAP hbmp = CreateMemoryBitmap(Size(3, 1));
    ASSERT_NE(hbmp, nullptr);
    u32* px = DibPixels(hbmp);
    // the fourth byte must survive the mapping
    const u32 original[3] = {0x7F000000, 0x33FFFFFF, 0x00808080};
    memcpy(px, original, sizeof(original));

    UpdateBitmapColors(hbmp, RGB(0, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(memcmp(px, original, sizeof(original)), 0);

    const COLORREF text = RGB(0x20, 0x40, 0x60);
    const COLORREF bg = RGB(0xF0, 0xE0, 0x10);
    UpdateBitmapColors(hbmp, text, bg);
    EXPECT_EQ(px[0], 0x7F204060u); // black -> text colour (BGRA in memory: 0xAARRGGBB)
    EXPECT_EQ(px[1], 0x33F0E010u); // white -> background colour
    // grey lies halfway between: base + diff * 128 / 255, rounded
    EXPECT_EQ(px[2], 0x00889038u);
    DeleteObject(hbmp);
}

// A 24-bit DIB section is mapped row by row, its row padding left alone; an
// 8-bit one has its colour table mapped instead of its pixels, and its
// pixels cannot be read directly.
TEST(RenderedBitmap, UpdateBitmapColorsOf24And8BitSections) {
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } bi{};
    bi.h.biSize = sizeof(bi.h);
    bi.h.biWidth = 3;
    bi.h.biHeight = 1;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP h24 = CreateDIBSection(nullptr, (BITMAPINFO*)&bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(h24, nullptr);
    // black, white, black, then 3 bytes of padding to the stride of 12
    u8 row[12] = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x77, 0x77, 0x77};
    memcpy(bits, row, sizeof(row));
    UpdateBitmapColors(h24, RGB(10, 20, 30), RGB(200, 150, 100));
    const u8 mapped[12] = {30, 20, 10, 100, 150, 200, 30, 20, 10, 0x77, 0x77, 0x77};
    EXPECT_EQ(memcmp(bits, mapped, sizeof(mapped)), 0);
    BitmapPixels* pixels = GetBitmapPixels(h24);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->bytesPerPixel, 3);
    EXPECT_EQ(pixels->nBytesPerRow, 12u);
    EXPECT_EQ(GetPixelColor(pixels, 1, 0), RGB(200, 150, 100));
    FinishBitmapPixels(pixels);
    DeleteObject(h24);

    bi.h.biBitCount = 8;
    bi.h.biWidth = 2;
    bi.colors[0] = {0, 0, 0, 0};
    bi.colors[1] = {0xFF, 0xFF, 0xFF, 0};
    HBITMAP h8 = CreateDIBSection(nullptr, (BITMAPINFO*)&bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(h8, nullptr);
    UpdateBitmapColors(h8, RGB(10, 20, 30), RGB(200, 150, 100));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = SelectObject(dc, h8);
    RGBQUAD table[2] = {};
    ASSERT_EQ(GetDIBColorTable(dc, 0, 2, table), 2u);
    SelectObject(dc, prev);
    DeleteDC(dc);
    EXPECT_EQ(RGB(table[0].rgbRed, table[0].rgbGreen, table[0].rgbBlue), RGB(10, 20, 30));
    EXPECT_EQ(RGB(table[1].rgbRed, table[1].rgbGreen, table[1].rgbBlue), RGB(200, 150, 100));
    EXPECT_EQ(GetBitmapPixels(h8), nullptr);
    DeleteObject(h8);
}

TEST(RenderedBitmap, PixelsOfDeviceBitmapAreFetchedAndWrittenBack) {
    HDC screen = GetDC(nullptr);
    HBITMAP ddb = CreateCompatibleBitmap(screen, 2, 2);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(ddb, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = SelectObject(dc, ddb);
    SetPixel(dc, 0, 0, RGB(0, 0, 0));
    SetPixel(dc, 1, 0, RGB(255, 255, 255));
    SelectObject(dc, prev);
    DeleteDC(dc);

    UpdateBitmapColors(ddb, RGB(10, 20, 30), RGB(200, 100, 50));
    BitmapPixels* pixels = GetBitmapPixels(ddb);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->bytesPerPixel, 4);
    EXPECT_NE(pixels->hdc, nullptr);
    // fetched rows are bottom-up: the top row of the bitmap is the last one
    EXPECT_EQ(GetPixelColor(pixels, 0, 1), RGB(10, 20, 30));
    EXPECT_EQ(GetPixelColor(pixels, 1, 1), RGB(200, 100, 50));

    ReportWatch reports;
    EXPECT_EQ(GetPixelColor(pixels, 2, 0), 0u);
    EXPECT_EQ(reports.Last(), "x < 0 || x >= bitmap->size.dx");
    EXPECT_EQ(GetPixelColor(pixels, 0, -1), 0u);
    EXPECT_EQ(reports.Last(), "y < 0 || y >= bitmap->size.dy");
    FinishBitmapPixels(pixels);
    DeleteObject(ddb);
}

TEST(RenderedBitmap, BlitStretchesWholeBitmap) {
    HBITMAP src = CreateMemoryBitmap(Size(2, 1));
    HBITMAP dst = CreateMemoryBitmap(Size(8, 2));
    ASSERT_TRUE(src && dst);
    u32* s = DibPixels(src);
    s[0] = 0x00FF0000; // red
    s[1] = 0x000000FF; // blue
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = SelectObject(dc, dst);
    RenderedBitmap bmp(src, Size(1, 1)); // the recorded size does not limit the source
    EXPECT_TRUE(bmp.Blit(dc, Rect(0, 0, 8, 2)));
    SelectObject(dc, prev);
    DeleteDC(dc);
    u32* d = DibPixels(dst);
    EXPECT_EQ(d[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(d[7] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(d[15] & 0xFFFFFF, 0x0000FFu);
    DeleteObject(dst);

    EXPECT_FALSE(BlitHBITMAP(nullptr, nullptr, Rect(0, 0, 1, 1)));
}
