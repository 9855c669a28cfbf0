/*
 * Checks off-screen painting, deferred window moves and small GDI helpers by their effects: pixels
 * read from a bitmap in memory, window rectangles, and whether a handle still names a live object.
 * PixelTarget is the surface that painting is flushed to or drawn on. The object checks rely on
 * GetObjectType giving 0 for a deleted handle, so the handles are copied out before their owner
 * goes. One test swaps the bitmap creator, which is shared state, and puts it back before checking
 * the result.
 */
#include <gtest/gtest.h>

#include "../base/ReportWatch.h"
#include "base/DeferWinPos.h"
#include "base/DoubleBuffer.h"
#include "base/GdiHelpers.h"
#include "base/WindowPlacement.h"
#include "TestWindow.h"

// a 32-bit memory bitmap whose pixels the test reads
struct PixelTarget {
    HDC hdc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ prev = nullptr;
    u32* px = nullptr;
    int dx = 0;

    PixelTarget(int dx, int dy) : dx(dx) {
        hdc = CreateCompatibleDC(nullptr);
        BITMAPINFO bmi{};
        // The negative height puts the top row first in memory, which is what At's y * dx + x
        // counts on.
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), dx, -dy, 1, 32, BI_RGB};
        bmp = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, (void**)&px, nullptr, 0);
        prev = SelectObject(hdc, bmp);
        FillRectWithColor(hdc, Rect(0, 0, dx, dy), RGB(255, 255, 255));
    }
    ~PixelTarget() {
        // The first bitmap goes back in before the deletion, since a bitmap still selected into a
        // DC can't be deleted.
        SelectObject(hdc, prev);
        DeleteObject(bmp);
        DeleteDC(hdc);
    }
    COLORREF At(int x, int y) {
        // GDI may batch its drawing, so it is flushed before the memory is read directly.
        GdiFlush();
        u32 v = px[y * dx + x];
        // The bitmap keeps red in bits 16 to 23, a COLORREF in the lowest byte: 0x00FF0000 in
        // memory becomes RGB(255, 0, 0).
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
};

TEST(DoubleBuffer, OwnBitmapIsDeleted) {
    TestWindow w;
    HBITMAP bmp;
    HGDIOBJ original;
    {
        DoubleBuffer buf(w.hwnd, Rect(0, 0, 50, 40));
        ASSERT_TRUE(buf.hdcBuffer);
        EXPECT_EQ(buf.GetDC(), buf.hdcBuffer);
        bmp = buf.doubleBuffer;
        original = buf.prevBitmap;
        EXPECT_EQ(GetCurrentObject(buf.hdcBuffer, OBJ_BITMAP), (HGDIOBJ)bmp);
        // the memory DC's own bitmap is kept to be selected back
        EXPECT_EQ(GetObjectType(original), (DWORD)OBJ_BITMAP);
    }
    EXPECT_EQ(GetObjectType(bmp), 0u);
}

TEST(DoubleBuffer, FlushCopiesFromTheAreaPainted) {
    TestWindow w;
    const Rect area(30, 20, 40, 30);
    DoubleBuffer buf(w.hwnd, area);
    ASSERT_TRUE(buf.hdcBuffer);
    // painted in window coordinates: white area with a red square at (40, 30)
    FillRectWithColor(buf.GetDC(), area, RGB(0, 0, 255));
    FillRectWithColor(buf.GetDC(), Rect(40, 30, 10, 10), RGB(255, 0, 0));
    PixelTarget target(100, 80);
    EXPECT_TRUE(buf.Flush(target.hdc));
    // The area covers x 30 .. 69 and y 20 .. 49. The checks take its first and last pixel and
    // their diagonal neighbours outside, which must keep the target's white.
    EXPECT_EQ(target.At(29, 19), RGB(255, 255, 255));
    EXPECT_EQ(target.At(30, 20), RGB(0, 0, 255));
    EXPECT_EQ(target.At(69, 49), RGB(0, 0, 255));
    EXPECT_EQ(target.At(70, 50), RGB(255, 255, 255));
    EXPECT_EQ(target.At(45, 35), RGB(255, 0, 0));
    // The red square ends at (49, 39), so this is the first pixel past its corner.
    EXPECT_EQ(target.At(50, 40), RGB(0, 0, 255));

    ReportWatch reports;
    // Flushing a buffer into itself is reported as a misuse.
    buf.Flush(buf.hdcBuffer);
    EXPECT_EQ(reports.Last(), "hdc == hdcBuffer");
}

TEST(DoubleBuffer, NoBufferPaintsToTheWindow) {
    TestWindow w;
    DoubleBuffer empty(w.hwnd, Rect(10, 10, 0, 20));
    // A width of 0 makes no buffer, so painting goes straight to the canvas DC and Flush has
    // nothing to copy.
    EXPECT_EQ(empty.hdcBuffer, nullptr);
    EXPECT_EQ(empty.GetDC(), empty.hdcCanvas);
    PixelTarget target(10, 10);
    EXPECT_FALSE(empty.Flush(target.hdc));
}

static HDC gDcOfFailedBitmap = nullptr;

// Stands in for the bitmap creation and notes the memory DC it was given, the one handle by which
// the test can later see whether that DC was deleted.
static HBITMAP WINAPI FailingBitmap(HDC, HDC hdcBuffer, int, int) {
    gDcOfFailedBitmap = hdcBuffer;
    return nullptr;
}

TEST(DoubleBuffer, FailedBitmapLeaksNoDC) {
    TestWindow w;
    SetDoubleBufferBitmapCreatorForTests(FailingBitmap);
    {
        DoubleBuffer buf(w.hwnd, Rect(0, 0, 50, 50));
        EXPECT_EQ(buf.hdcBuffer, nullptr);
        EXPECT_EQ(buf.GetDC(), buf.hdcCanvas);
    }
    SetDoubleBufferBitmapCreatorForTests(nullptr);
    ASSERT_TRUE(gDcOfFailedBitmap);
    // the memory DC made before the bitmap failed is gone
    EXPECT_EQ(GetObjectType(gDcOfFailedBitmap), 0u);
}

TEST(DeferWinPos, MovesChildrenAtEnd) {
    TestWindow parent;
    TestWindow child(L"STATIC", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent.hwnd);
    {
        DeferWinPosHelper dwp;
        dwp.MoveWindow(child.hwnd, Rect(5, 6, 70, 80));
        // nothing moves before End
        EXPECT_EQ(WindowRectInParent(child.hwnd), Rect(0, 0, 10, 10));
        dwp.End();
        EXPECT_EQ(dwp.hdwp, nullptr);
        EXPECT_EQ(WindowRectInParent(child.hwnd), Rect(5, 6, 70, 80));
        // A second End finds hdwp already null and must do no harm.
        dwp.End();
    }
}

TEST(GdiHelpers, SafeDeletion) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_TRUE(DeleteObjectSafe(&brush));
    EXPECT_EQ(brush, nullptr);
    // The first call set the handle to null, so a repeated deletion returns false and doesn't
    // reach a stale handle.
    EXPECT_FALSE(DeleteObjectSafe(&brush));
    EXPECT_FALSE(DeleteObjectSafe((HBRUSH*)nullptr));
    HICON icon = nullptr;
    EXPECT_FALSE(DestroyIconSafe(&icon));

    PixelTarget t(10, 10);
    // DrawRect draws with the DC's pen. For Rect(2, 2, 5, 4) the outline runs over x 2 .. 6 and y
    // 2 .. 5: (6, 5) is black, (7, 5) is outside, and (4, 3) inside stays unfilled.
    HGDIOBJ prevPen = SelectObject(t.hdc, GetStockObject(BLACK_PEN));
    DrawRect(t.hdc, Rect(2, 2, 5, 4));
    EXPECT_EQ(t.At(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(t.At(6, 5), RGB(0, 0, 0));
    EXPECT_EQ(t.At(7, 5), RGB(255, 255, 255));
    EXPECT_EQ(t.At(4, 3), RGB(255, 255, 255));
    SelectObject(t.hdc, prevPen);
}
