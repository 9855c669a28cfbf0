/*
 * Puts three child controls on a plain top-level window, attaches the sizer with a table of
 * anchors, and compares the controls' rectangles after the client area has grown. The batch
 * function used for moving windows can be replaced, which lets one test force a failure; TearDown
 * takes the replacement out again so that it cannot reach the next test.
 */
#include <gtest/gtest.h>

#include "ToolkitTestUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/DialogSizer.h"

struct Sizer : ::testing::Test {
    HWND dlg = nullptr;
    HWND ok = nullptr, list = nullptr, fixed = nullptr;

    HWND Child(int id, Rect r) {
        return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, r.x, r.y, r.dx, r.dy, dlg,
                               (HMENU)(INT_PTR)id, GetInstance(), nullptr);
    }
    void SetUp() override {
        dlg = CreateWindowExW(0, L"STATIC", L"dlg", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr, nullptr,
                              GetInstance(), nullptr);
        ASSERT_TRUE(dlg);
        ok = Child(1, Rect(200, 150, 60, 20));
        list = Child(2, Rect(10, 10, 150, 100));
        fixed = Child(3, Rect(10, 150, 50, 20));
    }
    void TearDown() override {
        SetDialogSizerDeferForTests(nullptr);
        DestroyWindow(dlg);
    }
    void GrowClientBy(int dx, int dy) {
        Rect c = ClientRect(dlg);
        HwndResizeClientArea(dlg, c.dx + dx, c.dy + dy);
    }
};

// Growing by 40 x 30 moves control 1 from (200, 150) to (240, 180) and sizes control 2 from 150 x
// 100 to 190 x 130. Id 99 must be skipped without stopping the entries after it, and the -1 pair
// ends the table.
static const DialogSizerAnchor kAnchors[] = {
    {1, DS_MoveX | DS_MoveY},
    {99, DS_SizeX}, // the dialog has no such control
    {2, DS_SizeX | DS_SizeY},
    {3, 0},
    {-1, -1},
};

TEST_F(Sizer, ControlsFollowTheEdges) {
    ASSERT_TRUE(DialogSizer::Set(dlg, kAnchors, true));
    GrowClientBy(40, 30);
    EXPECT_EQ(WindowRectInParent(ok), Rect(240, 180, 60, 20));
    EXPECT_EQ(WindowRectInParent(list), Rect(10, 10, 190, 130));
    EXPECT_EQ(WindowRectInParent(fixed), Rect(10, 150, 50, 20));

    // minimising is not a size to follow
    SendMessageW(dlg, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_EQ(WindowRectInParent(ok), Rect(240, 180, 60, 20));

    MINMAXINFO mmi{};
    SendMessageW(dlg, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
    EXPECT_EQ(mmi.ptMinTrackSize.x, 300);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 200);

    DialogSizerData* d = DialogSizerGetData(dlg);
    ASSERT_TRUE(d);
    POINT grip = {d->gripRect.x + 1, d->gripRect.y + 1};
    // WM_NCHITTEST carries screen coordinates, while gripRect is in client ones.
    ClientToScreen(dlg, &grip);
    EXPECT_EQ(SendMessageW(dlg, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)), HTBOTTOMRIGHT);
}

// A null result is how DeferWindowPos reports that the batch is lost, so the sizer has to place
// the controls another way.
static HDWP WINAPI FailingDefer(HDWP, HWND, HWND, int, int, int, int, UINT) {
    return nullptr;
}

TEST_F(Sizer, FailedBatchFallsBack) {
    ASSERT_TRUE(DialogSizer::Set(dlg, kAnchors, false));
    SetDialogSizerDeferForTests(FailingDefer);
    GrowClientBy(20, 10);
    EXPECT_EQ(WindowRectInParent(ok), Rect(220, 160, 60, 20));
    EXPECT_EQ(WindowRectInParent(list), Rect(10, 10, 170, 110));
}

TEST_F(Sizer, LaterSubclassersStayHooked) {
    ASSERT_TRUE(DialogSizer::Set(dlg, kAnchors, false));
    MessageRecorder rec;
    rec.Install(dlg);
    // replacing the sizer must not unhook what came after it
    ASSERT_TRUE(DialogSizer::Set(dlg, kAnchors, false));
    SendMessageW(dlg, WM_USER + 3, 0, 0);
    EXPECT_TRUE(rec.Saw(WM_USER + 3));
    GrowClientBy(10, 0);
    EXPECT_EQ(WindowRectInParent(ok).x, 210);
    rec.Remove();
}
