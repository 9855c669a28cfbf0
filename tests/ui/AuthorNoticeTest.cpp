// The author notice opened from the home page: one window, its close
// button, its keys, where it is placed and its focus.
#include <gtest/gtest.h>

#include "UiTestUtil.h"
#include "base/Dpi.h"
#include "base/WindowPlacement.h"
#include "ui/frame/Frame.h"
#include "ui/home/AuthorNotice.h"
#include "ui/home/HomePage.h"

namespace {

// Drives the author notice with window messages sent straight to it and checks the outcome through
// gHwndAuthorNotice, which has to be null again once the notice is closed. Each test starts with
// its own main window, which owns the notice and serves as the parent it is placed against.
// Placement is checked by calling AuthorNoticeRect directly, without opening the notice, while the
// paint test reads pixels back from the screen. Teardown destroys a notice left open first and
// then the main windows, so no test inherits a window from the one before.
class AuthorNoticeTest : public testing::Test {
  protected:
    MainWindow* win = nullptr;
    void SetUp() override {
        win = CreateAndShowMainWindow();
        ASSERT_NE(nullptr, win);
    }
    void TearDown() override {
        if (gHwndAuthorNotice) {
            DestroyWindow(gHwndAuthorNotice);
        }
        while (gWindows.len > 0) {
            // The loop ends only because destroying a frame takes its entry out of gWindows, so
            // the first entry is a different window each time.
            DestroyWindow(gWindows[0]->hwndFrame);
        }
    }
    static LPARAM At(Point pt) {
        return MAKELPARAM(pt.x, pt.y);
    }
};

TEST_F(AuthorNoticeTest, TheFooterLinkOpensOneWindow) {
    ASSERT_NE(nullptr, gShowAuthorNotice);
    gShowAuthorNotice(win);
    HWND first = gHwndAuthorNotice;
    ASSERT_TRUE(IsWindow(first));
    // A second call while the notice is open has to keep the same window, not create another.
    gShowAuthorNotice(win);
    EXPECT_EQ(first, gHwndAuthorNotice);
    EXPECT_EQ(win->hwndFrame, GetWindow(first, GW_OWNER));
    EXPECT_TRUE(GetWindowLongW(first, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    RECT r;
    GetWindowRect(first, &r);
    // The outer size, borders included, scaled from 96 DPI: at 150% the 800 by 660 become 1200 by
    // 990.
    EXPECT_EQ(DpiScale(win->hwndFrame, 800), r.right - r.left);
    EXPECT_EQ(DpiScale(win->hwndFrame, 660), r.bottom - r.top);
}

TEST_F(AuthorNoticeTest, OnlyAReleaseOnTheCloseButtonClosesIt) {
    ShowAuthorNotice(win);
    HWND hwnd = gHwndAuthorNotice;
    Rect btn = NoticeCloseButtonRect(hwnd, ClientRect(hwnd));
    Point inside(btn.x + btn.dx / 2, btn.y + btn.dy / 2);
    // pressed on the button, released elsewhere
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(inside));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, At(Point(10, 10)));
    EXPECT_TRUE(IsWindow(hwnd));
    // pressed elsewhere, released on the button
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(Point(10, 10)));
    // Where the press began does not matter: the position of the release alone decides, so this
    // closes the notice.
    SendMessageW(hwnd, WM_LBUTTONUP, 0, At(inside));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(nullptr, gHwndAuthorNotice);
}

TEST_F(AuthorNoticeTest, EscapeEnterAndCloseEndIt) {
    // The 0 stands for no key: that round closes the notice with WM_CLOSE instead.
    for (UINT key : {(UINT)VK_ESCAPE, (UINT)VK_RETURN, 0u}) {
        ShowAuthorNotice(win);
        HWND hwnd = gHwndAuthorNotice;
        // An ordinary key has to leave it open, which shows that the next key is what closes it.
        SendMessageW(hwnd, WM_KEYDOWN, 'A', 0);
        EXPECT_TRUE(IsWindow(hwnd));
        if (key) {
            SendMessageW(hwnd, WM_KEYDOWN, key, 0);
        } else {
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
        }
        EXPECT_FALSE(IsWindow(hwnd)) << key;
        EXPECT_EQ(nullptr, gHwndAuthorNotice);
    }
}

TEST_F(AuthorNoticeTest, FocusComesBackWhenItIsActivatedAgain) {
    ShowAuthorNotice(win);
    HWND hwnd = gHwndAuthorNotice;
    SetActiveWindow(win->hwndFrame);
    SetFocus(win->hwndFrame);
    // Without this the check after reactivation could pass merely because the focus had never
    // left.
    ASSERT_NE(hwnd, GetFocus());
    SetActiveWindow(hwnd);
    EXPECT_EQ(hwnd, GetFocus());
    // and the keys reach it again
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(AuthorNoticeTest, PlacedInsideTheWorkArea) {
    Size size(800, 660);
    RECT wa{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    Rect work = Rect::FromRECT(wa);
    // without a parent: centred on the primary work area
    Rect r = AuthorNoticeRect(nullptr, size);
    // A work area 1920 wide, starting at 0, gives x = (1920 - 800) / 2 = 560.
    EXPECT_EQ(work.x + (work.dx - size.dx) / 2, r.x);
    EXPECT_EQ(work.y + (work.dy - size.dy) / 2, r.y);

    struct Case {
        const char* what;
        // The first frame would centre the notice at x = -700 + (900 - 800) / 2 = -650 and y =
        // -500 + (700 - 660) / 2 = -480, so it has to be pushed back into the work area.
        Rect frame;
    } cases[] = {
        {"partly off the left and top", Rect(-700, -500, 900, 700)},
        {"partly off the right and bottom", Rect(work.x + work.dx - 200, work.y + work.dy - 150, 900, 700)},
        {"centred on screen", Rect(work.x + 100, work.y + 50, 1000, 800)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowPos(win->hwndFrame, nullptr, c.frame.x, c.frame.y, c.frame.dx, c.frame.dy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        Rect got = AuthorNoticeRect(win->hwndFrame, size);
        // Read back from the window, because the system may not give it exactly the size asked
        // for.
        Rect pw = WindowRect(win->hwndFrame);
        Rect area = GetWorkAreaRect(pw, win->hwndFrame);
        EXPECT_GE(got.x, area.x);
        EXPECT_GE(got.y, area.y);
        // A notice larger than the work area cannot fit, so then only its left and top edges are
        // held to it.
        if (size.dx <= area.dx && size.dy <= area.dy) {
            EXPECT_LE(got.x + got.dx, area.x + area.dx);
            EXPECT_LE(got.y + got.dy, area.y + area.dy);
        }
        Rect centred(pw.x + (pw.dx - size.dx) / 2, pw.y + (pw.dy - size.dy) / 2, size.dx, size.dy);
        // Exact centring is required only when the centred rectangle lies wholly inside the work
        // area; otherwise the bounds above are all that is checked.
        if (centred.x >= area.x && centred.y >= area.y && centred.x + size.dx <= area.x + area.dx &&
            centred.y + size.dy <= area.y + area.dy) {
            EXPECT_EQ(centred.x, got.x);
            EXPECT_EQ(centred.y, got.y);
        }
    }
}

TEST_F(AuthorNoticeTest, PaintsItsPageAndButton) {
    ShowAuthorNotice(win);
    HWND hwnd = gHwndAuthorNotice;
    // Has the pending paint handled now instead of when the queue runs empty.
    UpdateWindow(hwnd);
    Rect client = ClientRect(hwnd);
    Rect btn = NoticeCloseButtonRect(hwnd, client);
    POINT origin = {0, 0};
    // The capture takes screen coordinates, while the button and the separator are measured in
    // client ones.
    ClientToScreen(hwnd, &origin);
    RECT screen = {origin.x, origin.y, origin.x + client.dx, origin.y + client.dy};
    // the screen shows the paint once the X server has it: read it until
    // the button is there (the checks below then say what is wrong)
    Capture c;
    PumpUntil([&] {
        c = CaptureScreenRect(screen);
        // The size is compared first, so no pixel is read from a capture of another size.
        return c.dx == client.dx && c.At(btn.x + 6, btn.y + btn.dy / 2) == 0x2B2D33u;
    });
    SaveCaptureBmp(c, "tessary-author-notice.bmp");
    ASSERT_EQ(client.dx, c.dx);
    EXPECT_EQ(0xFAFAFBu, c.At(5, 5));
    // the button's fill, left of its text
    EXPECT_EQ(0x2B2D33u, c.At(btn.x + 6, btn.y + btn.dy / 2));
    // the separator above the button
    int lineY = client.dy - DpiScale(hwnd, 76);
    EXPECT_EQ(0xDDDFE4u, c.At(client.dx / 2, lineY));
    // the body table ends with the statement's heading
    EXPECT_EQ(17, gNoticeLinesCount);
    EXPECT_EQ(NoticeLineKind::Heading, gNoticeLines[gNoticeLinesCount - 1].kind);
}

} // namespace
