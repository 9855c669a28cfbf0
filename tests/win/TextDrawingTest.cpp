/*
 * Checks text measuring and drawing against real GDI objects. The first test measures in a memory
 * device context and then in a window, comparing results with each other because exact glyph sizes
 * depend on the system. The second draws into a bitmap whose pixels it can read, and finds the
 * text by scanning for changed pixels.
 */
#include <gtest/gtest.h>

#include "../base/ReportWatch.h"
#include "base/FontCache.h"
#include "base/TextDrawing.h"
#include "base/WinUtil.h"
#include "TestWindow.h"

TEST(TextDrawing, Measure) {
    HDC hdc = CreateCompatibleDC(nullptr);
    HFONT font = GetDefaultGuiFontOfSize(20);
    EXPECT_EQ(HdcMeasureText(hdc, nullptr, font), Size());
    Size one = HdcMeasureText(hdc, "Hello", font);
    // Width is that of the widest line and height adds up over the lines, so two equal lines keep
    // dx and double dy.
    Size two = HdcMeasureText(hdc, "Hello\nHello", DT_NOPREFIX, font);
    EXPECT_GT(one.dx, 10);
    EXPECT_GE(one.dy, 20);
    EXPECT_EQ(two.dx, one.dx);
    EXPECT_EQ(two.dy, 2 * one.dy);
    // the font is selected back out
    EXPECT_NE(GetCurrentObject(hdc, OBJ_FONT), (HGDIOBJ)font);
    EXPECT_EQ(HdcDrawText(hdc, nullptr, Point(0, 0), 0, font), 0);
    DeleteDC(hdc);

    TestWindow w(L"STATIC", WS_POPUP);
    EXPECT_EQ(HwndMeasureText(w.hwnd, "", font), Size());
    // without a font argument the window's own font is used
    Size withDefault = HwndMeasureText(w.hwnd, "Hello");
    HwndSetFont(w.hwnd, font);
    EXPECT_EQ(HwndMeasureText(w.hwnd, "Hello"), HwndMeasureText(w.hwnd, "Hello", font));
    // Differing from the size taken before HwndSetFont shows that the window's font really decides
    // the result.
    EXPECT_NE(HwndMeasureText(w.hwnd, "Hello"), withDefault);
    EXPECT_EQ(FontHeightInWindow(w.hwnd, font), HwndMeasureText(w.hwnd, "A", font).dy);

    HwndSetText(w.hwnd, "Hello");
    int h = HwndMeasureText(w.hwnd, "Minimal").dy;
    EXPECT_EQ(TextLinesHeight(w.hwnd, false, 3), 3 * h);
    ReportWatch reports;
    TextLinesHeight(w.hwnd, false, 0);
    EXPECT_EQ(reports.Last(), "lines < 1");
    // a count past the bound is reported and still used
    EXPECT_EQ(TextLinesHeight(w.hwnd, false, 257), 257 * h);
    EXPECT_EQ(reports.Last(), "lines > 256");
}

TEST(TextDrawing, CenteredTextLandsInTheMiddle) {
    HDC hdc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    // The negative height makes the bitmap top-down, so row 0 is the top one. At 32 bits a pixel
    // there is no row padding, and pixel (x, y) is px[y * 200 + x].
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -60, 1, 32, BI_RGB};
    u32* px = nullptr;
    HBITMAP bmp = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, (void**)&px, nullptr, 0);
    HGDIOBJ prev = SelectObject(hdc, bmp);
    for (int i = 0; i < 200 * 60; i++) {
        px[i] = 0xFFFFFF;
    }
    SelectObject(hdc, GetDefaultGuiFontOfSize(24));
    SetTextColor(hdc, RGB(0, 0, 0));
    DrawCenteredText(hdc, Rect(0, 0, 200, 60), "MM", false);
    // GDI may batch drawing calls, so they must be flushed before the pixels are read directly.
    GdiFlush();
    int minX = 200, maxX = -1;
    for (int y = 0; y < 60; y++) {
        for (int x = 0; x < 200; x++) {
            // The mask ignores the top byte, which holds no colour. Partly shaded edge pixels
            // count as glyph too.
            if ((px[y * 200 + x] & 0xFFFFFF) != 0xFFFFFF) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
        }
    }
    ASSERT_GE(maxX, 0) << "no glyph pixels";
    // centred within a few pixels
    EXPECT_NEAR(minX, 200 - 1 - maxX, 3);
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(hdc, prev);
    DeleteObject(bmp);
    DeleteDC(hdc);
}
