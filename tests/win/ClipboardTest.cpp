// The clipboard is shared by the whole session: every case that touches it
// is in this one suite, which runs its cases one after the other.
#include <gtest/gtest.h>

#include <string>

#include "base/Clipboard.h"
#include "base/GlobalMem.h"
#include "TestWindow.h"

namespace {

// the clipboard's CF_UNICODETEXT as UTF-8; "<none>" when it has none
std::string ClipboardText() {
    // A clipboard that can't be opened gives a text of its own, so that a failed comparison tells
    // it from a clipboard without text.
    if (!OpenClipboard(nullptr)) {
        return "<not opened>";
    }
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    // The handle belongs to the clipboard: it is not freed here, and its text is copied into the
    // string before the clipboard is closed.
    std::string res = h ? StrFromGlobalMemTemp(h, true) : "<none>";
    CloseClipboard();
    return res;
}

// Finds out by opening the clipboard, which fails while another window holds it, and closes it
// again so that the check leaves no trace.
bool ClipboardIsClosed() {
    if (!OpenClipboard(nullptr)) {
        return false;
    }
    CloseClipboard();
    return true;
}

// Width and height differ, so swapped dimensions show up. The three colour channels differ for the
// same reason.
constexpr int kBmpDx = 7;
constexpr int kBmpDy = 5;
constexpr COLORREF kBmpColor = RGB(0x20, 0x80, 0xC0);

HBITMAP NewDibSection() {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = kBmpDx;
    // A negative height makes the rows run from the top down.
    bmi.bmiHeader.biHeight = -kBmpDy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

HBITMAP NewScreenBitmap() {
    HDC screen = GetDC(nullptr);
    // The bitmap must be made from the screen DC. A fresh memory DC holds a monochrome bitmap, and
    // one compatible with it would lose the colour.
    HBITMAP bmp = CreateCompatibleBitmap(screen, kBmpDx, kBmpDy);
    ReleaseDC(nullptr, screen);
    return bmp;
}

void Fill(HBITMAP bmp, COLORREF col) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = SelectObject(dc, bmp);
    RECT r{0, 0, kBmpDx, kBmpDy};
    HBRUSH brush = CreateSolidBrush(col);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // The bitmap is selected out again before the DC goes, because a bitmap can be in one DC at a
    // time and can't be deleted while selected.
    SelectObject(dc, prev);
    DeleteDC(dc);
}

COLORREF PixelOf(HBITMAP bmp, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, prev);
    DeleteDC(dc);
    return c;
}

// Text goes in as UTF-8 and is read back through the UTF-16 format, so two-byte and three-byte
// characters and a CR LF must survive both conversions. A null pointer is refused.
TEST(Clipboard, CopyText) {
    const char* texts[] = {"h\xC3\xA9llo \xE2\x82\xAC", "two\r\nlines", ""};
    for (const char* s : texts) {
        EXPECT_TRUE(CopyTextToClipboard(s));
        EXPECT_EQ(ClipboardText(), s);
        EXPECT_TRUE(ClipboardIsClosed());
    }
    EXPECT_FALSE(CopyTextToClipboard(nullptr));
}

TEST(Clipboard, AppendAddsToTheCallersOpenClipboard) {
    TestWindow owner;
    // Opening with a real window matters: after EmptyClipboard the clipboard would otherwise have
    // no owner, and setting data on it would fail.
    ASSERT_TRUE(OpenClipboard(owner.hwnd));
    EmptyClipboard();
    HBITMAP bmp = NewScreenBitmap();
    Fill(bmp, kBmpColor);
    // With true the image is added to the clipboard as it stands. The text added next must leave
    // the image in place.
    EXPECT_TRUE(CopyImageToClipboard(bmp, true));
    EXPECT_TRUE(AppendTextToClipboard("appended"));
    // still open, by the caller's window
    EXPECT_EQ(GetOpenClipboardWindow(), owner.hwnd);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    CloseClipboard();
    EXPECT_EQ(ClipboardText(), "appended");
    DeleteObject(bmp);
}

TEST(Clipboard, AppendWithoutAnOpenClipboardFails) {
    ASSERT_TRUE(ClipboardIsClosed());
    EXPECT_FALSE(AppendTextToClipboard("lost"));
    HBITMAP bmp = NewScreenBitmap();
    EXPECT_FALSE(CopyImageToClipboard(bmp, true));
    // A failed copy leaves the bitmap with the caller, who still has to delete it.
    EXPECT_EQ(GetObjectType(bmp), (DWORD)OBJ_BITMAP);
    DeleteObject(bmp);
}

// Checks ownership in both directions for two kinds of bitmap, as a DIB section and a device
// bitmap are different GDI objects.
TEST(Clipboard, ImageGetsItsOwnCopy) {
    struct Case {
        const char* name;
        HBITMAP (*make)();
    } cases[] = {{"DIB section", NewDibSection}, {"device bitmap", NewScreenBitmap}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP mine = c.make();
        ASSERT_NE(mine, nullptr);
        Fill(mine, kBmpColor);
        ASSERT_TRUE(CopyImageToClipboard(mine, false));
        EXPECT_TRUE(ClipboardIsClosed());
        // the caller's bitmap survives the clipboard being emptied...
        ASSERT_TRUE(CopyTextToClipboard("replaces the image"));
        // GetObjectType gives 0 for a deleted handle, so this fails if emptying the clipboard took
        // the caller's bitmap with it.
        EXPECT_EQ(GetObjectType(mine), (DWORD)OBJ_BITMAP);
        // ...and the clipboard's survives the caller deleting its own
        ASSERT_TRUE(CopyImageToClipboard(mine, false));
        ASSERT_TRUE(DeleteObject(mine));
        ASSERT_TRUE(OpenClipboard(nullptr));
        HBITMAP onClip = (HBITMAP)GetClipboardData(CF_BITMAP);
        ASSERT_NE(onClip, nullptr);
        EXPECT_NE(onClip, mine);
        BITMAP info{};
        ASSERT_TRUE(GetObjectW(onClip, sizeof(info), &info));
        EXPECT_EQ(info.bmWidth, kBmpDx);
        EXPECT_EQ(info.bmHeight, kBmpDy);
        // The far corner, pixel (6, 4), shows that the whole image was copied. It is read while
        // the clipboard is open, since the handle is the clipboard's.
        EXPECT_EQ(PixelOf(onClip, kBmpDx - 1, kBmpDy - 1), kBmpColor);
        CloseClipboard();
    }
}

TEST(Clipboard, NullImageIsRefused) {
    EXPECT_FALSE(CopyImageToClipboard(nullptr, false));
    // Refusing the image must not leave the clipboard open, or later copies would fail.
    EXPECT_TRUE(ClipboardIsClosed());
    EXPECT_FALSE(CopyImageToClipboard(nullptr, true));
}

} // namespace
