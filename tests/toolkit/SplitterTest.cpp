#include <gtest/gtest.h>

#include "ToolkitTestUtil.h"
#include "base/WinUtil.h"
#include "toolkit/SplitterCtrl.h"

struct DragLog {
    int moves = 0;
    int finished = 0;
    bool refuse = false;
};

static void OnDrag(DragLog* log, SplitterMoveEvent* ev) {
    if (ev->finishedDragging) {
        log->finished++;
        return;
    }
    log->moves++;
    if (log->refuse) {
        ev->resizeAllowed = false;
    }
}

struct Splitter : ::testing::Test {
    RecordingWnd parent;
    SplitterCtrl splitter;
    DragLog log;

    void Make(bool isLive) {
        ASSERT_TRUE(parent.CreateTopLevel(Rect(40, 40, 300, 200), true));
        ASSERT_TRUE(HwndHasStyle(parent.hwnd, WS_CLIPCHILDREN));
        SplitterCreateArgs args;
        args.parent = parent.hwnd;
        args.type = SplitterType::Vert;
        args.isLive = isLive;
        ASSERT_TRUE(splitter.Create(args));
        splitter.SetBounds(Rect(100, 0, 6, 150));
        splitter.onDrag = MkFnCallback(OnDrag, &log);
    }
};

TEST_F(Splitter, LineModeDragEndsWhenCaptureIsLost) {
    Make(false);
    SendMessageW(splitter.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 10));
    if (GetCapture() != splitter.hwnd) {
        GTEST_SKIP() << "no mouse capture on this display";
    }
    // the line is drawn over the parent's children meanwhile
    EXPECT_FALSE(HwndHasStyle(parent.hwnd, WS_CLIPCHILDREN));
    SendMessageW(splitter.hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 10));
    EXPECT_EQ(log.moves, 1);
    // another window takes the capture: the drag ends cleanly
    ReleaseCapture();
    EXPECT_EQ(log.finished, 1);
    EXPECT_FALSE(splitter.isDragging);
    EXPECT_TRUE(HwndHasStyle(parent.hwnd, WS_CLIPCHILDREN));
    // a button-up without the capture belongs to no drag
    SendMessageW(splitter.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    EXPECT_EQ(log.finished, 1);
}

TEST_F(Splitter, CancelModeAndRefusal) {
    Make(true);
    SendMessageW(splitter.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 10));
    if (GetCapture() != splitter.hwnd) {
        GTEST_SKIP() << "no mouse capture on this display";
    }
    // live mode never touches the parent's styles
    EXPECT_TRUE(HwndHasStyle(parent.hwnd, WS_CLIPCHILDREN));
    log.refuse = true;
    SendMessageW(splitter.hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 10));
    EXPECT_EQ(GetCursor(), GetCachedCursor(IDC_NO));
    SendMessageW(splitter.hwnd, WM_CANCELMODE, 0, 0);
    EXPECT_EQ(log.finished, 1);
    EXPECT_NE(GetCapture(), splitter.hwnd);
    SendMessageW(splitter.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    EXPECT_EQ(log.finished, 1);
}

TEST_F(Splitter, PaintsAndValidates) {
    Make(true);
    InvalidateRect(splitter.hwnd, nullptr, TRUE);
    UpdateWindow(splitter.hwnd);
    // painted through BeginPaint: nothing is left to paint
    RECT r;
    EXPECT_FALSE(GetUpdateRect(splitter.hwnd, &r, FALSE));
    Pixels px = ReadClientPixels(splitter.hwnd);
    EXPECT_EQ(px.Count(Rect(0, 0, px.dx, px.dy), GetSysColor(COLOR_BTNFACE)), px.dx * px.dy);
}

// In line mode a dotted 4-pixel line follows the mouse over the parent: a
// refused position keeps the last allowed line, the next allowed one moves
// it, and letting go leaves no line.
TEST_F(Splitter, LineModeDrawsTheDragLineWhereTheMouseIs) {
    Make(false);
    UpdateWindow(parent.hwnd);
    Rect area(0, 0, 300, 150);
    Pixels ground = ReadClientPixels(parent.hwnd);
    // pixels of the parent's strip at x that differ from the ground
    auto changedAt = [&](int x) {
        Pixels now = ReadClientPixels(parent.hwnd);
        int n = 0;
        for (int y = 0; y < 150; y++) {
            for (int dx = 0; dx < kSplitterLineDx; dx++) {
                n += now.At(x + dx, y) != ground.At(x + dx, y);
            }
        }
        return n;
    };
    auto changedAnywhere = [&] {
        Pixels now = ReadClientPixels(parent.hwnd);
        int n = 0;
        for (int y = area.y; y < area.y + area.dy; y++) {
            for (int x = area.x; x < area.x + area.dx; x++) {
                n += (x < 100 || x >= 106) && now.At(x, y) != ground.At(x, y);
            }
        }
        return n;
    };
    auto cursorTo = [&](int x) {
        POINT p = {x, 10};
        ClientToScreen(parent.hwnd, &p);
        SetCursorPos(p.x, p.y);
    };
    const int full = 150 * kSplitterLineDx;
    cursorTo(150);
    SendMessageW(splitter.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 10));
    if (GetCapture() != splitter.hwnd) {
        GTEST_SKIP() << "no mouse capture on this display";
    }
    // a checkerboard of single pixels: half of the strip is inverted
    EXPECT_EQ(changedAt(150), full / 2);
    EXPECT_EQ(changedAnywhere(), full / 2);
    cursorTo(180);
    SendMessageW(splitter.hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(32, 10));
    EXPECT_EQ(changedAt(150), 0);
    EXPECT_EQ(changedAt(180), full / 2);
    log.refuse = true;
    cursorTo(220);
    SendMessageW(splitter.hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(72, 10));
    EXPECT_EQ(GetCursor(), GetCachedCursor(IDC_NO));
    EXPECT_EQ(changedAt(180), full / 2);
    EXPECT_EQ(changedAt(220), 0);
    log.refuse = false;
    cursorTo(200);
    SendMessageW(splitter.hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(52, 10));
    EXPECT_EQ(GetCursor(), GetCachedCursor(IDC_SIZEWE));
    EXPECT_EQ(changedAt(180), 0);
    EXPECT_EQ(changedAt(200), full / 2);
    // let go outside the splitter: the drag ends, no line is left
    SendMessageW(splitter.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(52, 10));
    EXPECT_EQ(log.finished, 1);
    EXPECT_NE(GetCapture(), splitter.hwnd);
    EXPECT_EQ(changedAnywhere(), 0);
    EXPECT_TRUE(HwndHasStyle(parent.hwnd, WS_CLIPCHILDREN));
}
