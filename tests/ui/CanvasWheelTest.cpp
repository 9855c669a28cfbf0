// The mouse wheels on a frame's canvas, as the system sends them: Shift and
// the side wheel scroll sideways by lines, and Ctrl with the wheel zooms
// around the pointer.
// sideways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "UiTestUtil.h"
#include "ui/menus/CommandIds.h"
#include "view/ViewSettings.h"

namespace {

struct SavedWheelSettings {
    bool smooth = ViewSettings()->SmoothScroll;
    ~SavedWheelSettings() {
        ViewSettings()->SmoothScroll = smooth;
    }
};

class CanvasWheelTest : public QuietDocWindowTest {
  protected:
    SavedWheelSettings saved;

    MainWindow* LoadPages(const char* name, int n) {
        ViewSettings()->SmoothScroll = false;
        std::vector<std::string> pages;
        for (int i = 1; i <= n; i++) {
            pages.push_back("page " + std::to_string(i));
        }
        return LoadShown(WriteDoc(name, pages));
    }

    static void Drain() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // one wheel message as the system posts it: the pointer at the canvas's
    // middle, in screen coordinates
    static void Wheel(MainWindow* win, int delta, WORD keys = 0, UINT msg = WM_MOUSEWHEEL) {
        RECT rc;
        GetClientRect(win->hwndCanvas, &rc);
        POINT pt = {rc.right / 2, rc.bottom / 2};
        ClientToScreen(win->hwndCanvas, &pt);
        PostMessageW(win->hwndCanvas, msg, MAKEWPARAM(keys, (WORD)(short)delta), MAKELPARAM(pt.x, pt.y));
        Drain();
    }

    static void Command(MainWindow* win, int cmd) {
        SendMessageW(win->hwndFrame, WM_COMMAND, cmd, 0);
        Drain();
    }

    static int Top(MainWindow* win) {
        return win->AsFixed()->viewPort.y;
    }
    static int Left(MainWindow* win) {
        return win->AsFixed()->viewPort.x;
    }
    static float Zoom(MainWindow* win) {
        return win->ctrl->GetZoomVirtual(true);
    }
};

} // namespace

// The system scrolls three lines a notch; what a line is in pixels is the
// canvas's own, measured here by one line of the side wheel.
TEST_F(CanvasWheelTest, ShiftAndTheSideWheelScrollSidewaysByLines) {
    MainWindow* win = LoadPages("tessary-wheel-side.pdf", 3);
    ASSERT_NE(nullptr, win);
    Command(win, CmdZoomFitWidthAndContinuous);
    Command(win, CmdZoom400);
    ASSERT_TRUE(win->AsFixed()->NeedHScroll());
    UINT lines = 0;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0);
    SendMessageW(win->hwndFrame, WM_WININICHANGE, SPI_SETWHEELSCROLLLINES, 0);

    int top = Top(win);
    int x = Left(win);
    Wheel(win, WHEEL_DELTA / 3, 0, WM_MOUSEHWHEEL);
    int line = Left(win) - x;
    ASSERT_GT(line, 0) << "the side wheel turned right scrolls right";
    struct Case {
        const char* name;
        UINT msg;
        WORD keys;
        bool shiftHeld;
        int delta;
        int lines;  // to the right
    };
    const Case cases[] = {
        {"side wheel left", WM_MOUSEHWHEEL, 0, false, -WHEEL_DELTA, -3},
        {"Shift in the message, wheel down", WM_MOUSEWHEEL, MK_SHIFT, false, -WHEEL_DELTA, 3},
        {"Shift held, wheel up", WM_MOUSEWHEEL, 0, true, WHEEL_DELTA, -3},
        {"a sixth of a notch", WM_MOUSEWHEEL, MK_SHIFT, false, -WHEEL_DELTA / 6, 0},
        {"another sixth makes a line", WM_MOUSEWHEEL, MK_SHIFT, false, -WHEEL_DELTA / 6, 1},
    };
    for (const Case& c : cases) {
        x = Left(win);
        if (c.shiftHeld) {
            HeldKeys shift({VK_SHIFT});
            Wheel(win, c.delta, c.keys, c.msg);
        } else {
            Wheel(win, c.delta, c.keys, c.msg);
        }
        EXPECT_EQ(c.lines * line, Left(win) - x) << c.name;
        EXPECT_EQ(top, Top(win)) << c.name;
    }
    EXPECT_EQ(1, SendMessageW(win->hwndCanvas, WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0));

    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, lines, nullptr, 0);
    SendMessageW(win->hwndFrame, WM_WININICHANGE, SPI_SETWHEELSCROLLLINES, 0);
}

// Ctrl and the wheel zoom around the pointer: the point of the page under it
// stays there, across as far as the page can scroll sideways (a page
// narrower than the canvas stays centred).
TEST_F(CanvasWheelTest, CtrlWheelZoomsAroundThePointer) {
    MainWindow* win = LoadPages("tessary-wheel-pointer.pdf", 3);
    ASSERT_NE(nullptr, win);
    Command(win, CmdZoomFitWidthAndContinuous);
    Command(win, CmdZoom100);
    Point at = CanvasPointOnPage(win, 1, 400, 300);
    POINT screen = {at.x, at.y};
    ClientToScreen(win->hwndCanvas, &screen);
    SetCursorPos(screen.x, screen.y);
    Wheel(win, WHEEL_DELTA, MK_CONTROL);
    EXPECT_NEAR(110, Zoom(win), 0.6f);
    Point after = CanvasPointOnPage(win, 1, 400, 300);
    if (win->AsFixed()->GetPageInfo(1)->pageOnScreen.dx > ClientRect(win->hwndCanvas).dx) {
        EXPECT_NEAR(at.x, after.x, 2);
    }
    EXPECT_NEAR(at.y, after.y, 2);
}
