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
