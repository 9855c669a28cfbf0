// Where and in which state a new frame window comes up, read back from the
// real window.
#include <gtest/gtest.h>

#include "UiTestUtil.h"
#include "app/GlobalPrefs.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "ui/frame/Frame.h"

#include <vector>

namespace {

// every size the canvas is given while the frame is made
std::vector<Size>* gCanvasSizes = nullptr;

LRESULT CALLBACK RecordCanvasSizes(int code, WPARAM wp, LPARAM lp) {
    auto* m = (CWPRETSTRUCT*)lp;
    WCHAR cls[64];
    if (code == HC_ACTION && gCanvasSizes && m->message == WM_SIZE && GetClassNameW(m->hwnd, cls, 64) &&
        lstrcmpW(cls, kCanvasClassName) == 0) {
        Size sz(LOWORD(m->lParam), HIWORD(m->lParam));
        if (!sz.IsEmpty()) {
            gCanvasSizes->push_back(sz);
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// the settings' window state and position come back after each test
class FramePlacementTest : public testing::Test {
  protected:
    SettingsRect prevPos{};
    int prevState = 0;

    void SetUp() override {
        prevPos = gGlobalPrefs->WindowPos;
        prevState = gGlobalPrefs->WindowState;
    }

    void TearDown() override {
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        gGlobalPrefs->WindowPos = prevPos;
        gGlobalPrefs->WindowState = prevState;
    }
};

} // namespace

TEST_F(FramePlacementTest, ShownMaximizedAndLaidOutOnlyAtThatSizeKeepingTheSavedPlace) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    Rect saved(work.left + 60, work.top + 50, 640, 480);
    gGlobalPrefs->WindowPos = SettingsRect{saved.x, saved.y, saved.dx, saved.dy};
    gGlobalPrefs->WindowState = 1;

    std::vector<Size> sizes;
    gCanvasSizes = &sizes;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, RecordCanvasSizes, nullptr, GetCurrentThreadId());
    MainWindow* win = CreateAndShowMainWindow();
    UnhookWindowsHookEx(hook);
    gCanvasSizes = nullptr;
    ASSERT_NE(nullptr, win);

    EXPECT_TRUE(IsZoomed(win->hwndFrame));
    Size canvas = ClientRect(win->hwndCanvas).Size();
    ASSERT_FALSE(canvas.IsEmpty());
    // its height changes as the bars above it come; its width follows the
    // frame's
    for (const Size& sz : sizes) {
        EXPECT_EQ(canvas.dx, sz.dx) << "the canvas was laid out for a frame width it is not shown at";
    }

    // the saved position is where the frame goes when restored
    WINDOWPLACEMENT wp{sizeof(wp)};
    ASSERT_TRUE(GetWindowPlacement(win->hwndFrame, &wp));
    EXPECT_EQ(SW_SHOWMAXIMIZED, (int)wp.showCmd);
    ShowWindow(win->hwndFrame, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(win->hwndFrame));
    EXPECT_EQ(saved, WindowRect(win->hwndFrame));
}
