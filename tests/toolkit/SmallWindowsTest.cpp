/*
 * Drives small toolkit windows through real window handles and checks their state, the commands
 * their parent receives and the pixels they paint. Input is sent with SendMessageW, which returns
 * only after the window has handled it, so results can be read on the next line. Painting is
 * forced with UpdateWindow before pixels are read back. GDI+ is started once around the whole run,
 * and the web view tests expect creation to fail without leaving anything behind.
 */
#include <gtest/gtest.h>

#include <objidl.h>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

#include "../base/ReportWatch.h"
#include "ToolkitTestUtil.h"
#include "base/Dpi.h"
#include "base/WindowPlacement.h"
#include "toolkit/CloseButton.h"
#include "toolkit/FrameRateWnd.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "toolkit/VirtWnd.h"
#include "toolkit/WebViewCtrl.h"
#include "toolkit/WebViewFrameWnd.h"

// GDI+ for the close button, started once for these tests
struct GdiplusEnv : ::testing::Environment {
    // Filled in by the startup call and needed again to shut down the same session.
    ULONG_PTR token = 0;
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
    void TearDown() override {
        Gdiplus::GdiplusShutdown(token);
    }
};
// Registering during static initialisation puts the environment in place before the tests run.
// googletest takes ownership of it, so nothing here deletes it.
static ::testing::Environment* const gGdiplusEnv = ::testing::AddGlobalTestEnvironment(new GdiplusEnv);

// The duration is in milliseconds and the rate is cut, not rounded: 1000 / 16.7 = 59.88 gives 59.
// A zero duration gives 0, and a tiny one is capped at the maximum.
TEST(FrameRate, FromDuration) {
    EXPECT_EQ(FrameRateFromDur(16.7), 59);
    EXPECT_EQ(FrameRateFromDur(0), 0);
    EXPECT_EQ(FrameRateFromDur(1e-12), kMaxFrameRate);

    RecordingWnd top;
    ASSERT_TRUE(top.CreateTopLevel(Rect(10, 10, 300, 200), true));
    FrameRateWnd fr;
    ASSERT_TRUE(fr.Create(top.hwnd));
    EXPECT_NE(fr.subclassId, 0u);
    fr.ShowFrameRate(9);
    Size narrow = fr.maxSizeSoFar;
    fr.ShowFrameRate(10);
    // Two digits need more room than one. The size then stays at the largest seen, so going back
    // to 9 does not shrink the overlay.
    EXPECT_GT(fr.maxSizeSoFar.dx, narrow.dx);
    Size wide = fr.maxSizeSoFar;
    fr.ShowFrameRate(9);
    EXPECT_EQ(fr.maxSizeSoFar, wide);
    // no duration to divide by: the value shown stays
    fr.ShowFrameRateDur(0);
    fr.ShowFrameRateDur(-3);
    EXPECT_EQ(fr.frameRate, 9);
    // the overlay sits in the top-right corner of the window
    Rect wr = WindowRect(fr.hwnd);
    // The client width is the x just past the last pixel, which matches the overlay's x + dx once
    // converted to screen coordinates.
    POINT tr = {ClientRect(top.hwnd).dx, 0};
    ClientToScreen(top.hwnd, &tr);
    EXPECT_EQ(wr.x + wr.dx, tr.x);
    EXPECT_EQ(wr.y, tr.y);
}

// Members are destroyed in reverse order, so the label object goes before the parent object it was
// created under.
struct Label : ::testing::Test {
    RecordingWnd parent;
    LabelWithCloseWnd label;
    void SetUp() override {
        ASSERT_TRUE(parent.CreateTopLevel(Rect(10, 10, 300, 200), true));
        LabelWithCloseCreateArgs args;
        args.parent = parent.hwnd;
        args.cmd = 1234;
        ASSERT_TRUE(label.Create(args));
        label.SetLabel("Bookmarks");
        // The close button's position follows from this size, so the bounds must be set before the
        // tests read closeBtnPos.
        label.SetBounds(Rect(0, 0, 200, 24));
    }
    // The centre is read afresh from the current button position, so it stays right at any DPI. It
    // is packed in client coordinates, as mouse messages expect.
    LPARAM OnButton() {
        Rect b = label.closeBtnPos;
        return MAKELPARAM(b.x + b.dx / 2, b.y + b.dy / 2);
    }
};

TEST_F(Label, TheReleaseOverTheButtonCloses) {
    int b = DpiScale(label.hwnd, kCloseButtonDx);
    // The button touches the right edge and is centred vertically: with b = 16 it would be
    // Rect(184, 4, 16, 16).
    EXPECT_EQ(label.closeBtnPos, Rect(200 - b, (24 - b) / 2, b, b));
    LPARAM off = MAKELPARAM(5, 5);
    // pressed on the button, released off it: nothing
    SendMessageW(label.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, OnButton());
    SendMessageW(label.hwnd, WM_LBUTTONUP, 0, off);
    EXPECT_EQ(parent.commands, 0);
    // released over it, wherever the press was
    SendMessageW(label.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, off);
    SendMessageW(label.hwnd, WM_LBUTTONUP, 0, OnButton());
    EXPECT_EQ(parent.commands, 1);
    SendMessageW(label.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, OnButton());
    SendMessageW(label.hwnd, WM_LBUTTONUP, 0, OnButton());
    EXPECT_EQ(parent.commands, 2);
    // The mouse capture must not outlive the click, or later mouse input would still go to the
    // label.
    EXPECT_NE(GetCapture(), label.hwnd);
}

// Compares three paints: at rest there is a grey cross and no red, hovering adds the red, and
// leaving removes it again.
TEST_F(Label, HoverPaintsARedDisc) {
    UpdateWindow(label.hwnd);
    Pixels before = ReadClientPixels(label.hwnd);
    const COLORREF red = RGB(193, 53, 53);
    EXPECT_EQ(before.Count(label.closeBtnPos, red, 10), 0);
    EXPECT_GT(before.Count(label.closeBtnPos, RGB(160, 160, 160), 40), 0);
    SendMessageW(label.hwnd, WM_MOUSEMOVE, 0, OnButton());
    UpdateWindow(label.hwnd);
    Pixels after = ReadClientPixels(label.hwnd);
    EXPECT_GT(after.Count(label.closeBtnPos, red, 10), 20);
    SendMessageW(label.hwnd, WM_MOUSELEAVE, 0, 0);
    UpdateWindow(label.hwnd);
    EXPECT_EQ(ReadClientPixels(label.hwnd).Count(label.closeBtnPos, red, 10), 0);
    Size ideal = label.GetIdealSize();
    EXPECT_GE(ideal.dy, DpiScale(label.hwnd, kCloseButtonDx));
}

// The button is drawn at x 0 in a strip 100 wide. Mirrored, it moves to 100 - 16 = 84, inside the
// right-hand sample that starts at 80. noMirror overrides isRtl.
TEST(CloseButton, MirroringFollowsTheFlag) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    // The negative height makes the bitmap top-down, with row 0 at the top.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 100, -20, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ prev = SelectObject(dc, bmp);
    struct Case {
        bool isRtl;
        bool noMirror;
        bool expectRight;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
    for (const Case& c : cases) {
        // Each case starts from white, otherwise the disc of the previous case would still be
        // counted.
        PatBlt(dc, 0, 0, 100, 20, WHITENESS);
        DrawCloseButtonArgs args;
        args.hdc = dc;
        args.r = Rect(0, 0, 16, 16);
        args.isHover = true;
        args.colHoverBg = RGB(255, 0, 0);
        args.colXHover = RGB(255, 255, 255);
        args.isRtl = c.isRtl;
        args.noMirror = c.noMirror;
        args.mirrorDx = 100;
        DrawCloseButton(args);
        Pixels px = ReadPixels(dc, Rect(0, 0, 100, 20));
        int left = px.Count(Rect(0, 0, 20, 20), RGB(255, 0, 0), 30);
        int right = px.Count(Rect(80, 0, 20, 20), RGB(255, 0, 0), 30);
        EXPECT_EQ(right > 0, c.expectRight) << c.isRtl << c.noMirror;
        EXPECT_EQ(left > 0, !c.expectRight) << c.isRtl << c.noMirror;
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, prev);
    DeleteObject(bmp);
    DeleteDC(dc);
}

TEST(VirtWnd, TextLeaf) {
    RecordingWnd owner;
    ASSERT_TRUE(owner.CreateTopLevel());
    VirtWndText t(owner.hwnd, "Recent files", nullptr);
    Size s = t.GetIdealSize(false);
    EXPECT_GT(s.dx, 0);
    // Without limits the text gets exactly its ideal size.
    EXPECT_EQ(t.Layout(Constraints::Unbounded()), s);
    EXPECT_EQ(GetMinIntrinsicSize(&t, 0, 0), s);
    ReportWatch reports;
    HDC dc = GetDC(owner.hwnd);
    // SetBounds has not been called, so there is no rectangle to paint into and Paint reports it.
    t.Paint(dc);
    EXPECT_EQ(reports.Last(), "lastBounds.IsEmpty()");
    ReleaseDC(owner.hwnd, dc);

    WebViewCtrl web;
    // No web view is expected here: creation gives no window and there is no version string.
    EXPECT_EQ(web.Create(CreateCustomArgs()), nullptr);
    EXPECT_FALSE(IsWebViewAvailable());
    EXPECT_EQ(GetWebView2Version(), nullptr);
}

TEST(WebViewFrame, NotCreatedWithoutAWebView) {
    // The count is compared with its earlier value, not with zero, so windows already listed do
    // not matter. A failed creation must not leave an entry in the list.
    int before = WndListCount();
    WebViewFrameWndArgs args;
    args.url = "https://example.invalid/";
    EXPECT_EQ(NewWebViewFrameWnd(args), nullptr);
    EXPECT_EQ(WndListCount(), before);
}
