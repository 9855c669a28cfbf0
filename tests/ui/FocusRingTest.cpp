// The frame's parts as the keyboard reaches them: Tab and Shift+Tab move the
// focus around the frame, the toolbar's page and find boxes and the shown
// outline; F8 moves the outline without losing its title.
#include <gtest/gtest.h>

#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/menus/CommandIds.h"

namespace {

class FocusRingTest : public DocWindowTest {
  protected:
    // a Tab key press as the keyboard makes it: to the focused window
    static void PressTab() {
        HWND focused = GetFocus();
        PostMessageW(focused, WM_KEYDOWN, VK_TAB, 0x000F0001);
        PostMessageW(focused, WM_KEYUP, VK_TAB, 0xC00F0001);
    }
};

} // namespace

TEST_F(FocusRingTest, TabCyclesThroughTheShownPartsBothWays) {
    MainWindow* win = LoadShown(WriteRaw("tessary-focus-ring.pdf", MakeOutlinePdf()));
    ASSERT_NE(nullptr, win);
    if (!win->tocVisible) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    }
    ASSERT_TRUE(win->tocVisible && win->tocLoaded);
    HWND toc = win->tocTreeView->hwnd;
    SetFocus(win->hwndFrame);
    ASSERT_EQ(win->hwndFrame, GetFocus());

    HWND ring[] = {win->hwndPageEdit, win->hwndFindEdit, toc, win->hwndFrame};
    const char* names[] = {"page box", "find box", "outline", "frame"};
    for (int i = 0; i < 4; i++) {
        PressTab();
        EXPECT_TRUE(PumpUntil([&] { return GetFocus() == ring[i]; })) << "Tab to the " << names[i];
    }
    // backwards from the frame: the outline, then the find box
    for (int i : {2, 1}) {
        {
            HeldKeys shift({VK_SHIFT});
            PressTab();
            PumpUntil([&] { return GetFocus() == ring[i]; }, 2000);
        }
        EXPECT_EQ(ring[i], GetFocus()) << "Shift+Tab to the " << names[i];
    }

    // a hidden toolbar leaves its boxes out of the ring
    SetFocus(win->hwndFrame);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleToolbar, 0);
    PressTab();
    EXPECT_TRUE(PumpUntil([&] { return GetFocus() == toc; }));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleToolbar, 0);
}

// F6 moves the keyboard from the frame to the shown outline and back.
TEST_F(FocusRingTest, F6MovesBetweenTheFrameAndTheOutline) {
    MainWindow* win = LoadShown(WriteRaw("tessary-f6-focus.pdf", MakeOutlinePdf()));
    ASSERT_NE(nullptr, win);
    if (!win->tocVisible) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    }
    ASSERT_TRUE(win->tocVisible && win->tocLoaded);
    HWND toc = win->tocTreeView->hwnd;
    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_F6});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return GetFocus() == toc; })) << "F6 leaves the focus in " << GetFocus();
    Type({VK_F6});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return GetFocus() == win->hwndFrame; }));
}

// F8 hides and shows the toolbar; the outline keeps its title all along.
TEST_F(FocusRingTest, OutlineTitleStaysThroughF8) {
    MainWindow* win = LoadShown(WriteRaw("tessary-f8-title.pdf", MakeOutlinePdf()));
    ASSERT_NE(nullptr, win);
    if (!win->tocVisible) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    }
    ASSERT_TRUE(win->tocVisible);
    HWND title = win->tocLabelWithClose->hwnd;
    // read from the screen as the window painted it by itself
    auto titleInk = [&] {
        RECT r;
        GetWindowRect(title, &r);
        if (!IsWindowVisible(title) || r.right - r.left < 10 || r.bottom - r.top < 5) {
            return 0;
        }
        Capture c = CaptureScreenRect(r);
        int dark = 0;
        for (unsigned px : c.px) {
            dark += Brightness(px) < 100;
        }
        return dark;
    };
    ASSERT_TRUE(PumpUntil([&] { return titleInk() > 10; }));
    for (int i = 0; i < 2; i++) {
        // F8's command, as its accelerator sends it
        PostMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(CmdToggleToolbar, 1), 0);
        bool shown = i == 1;
        EXPECT_TRUE(PumpUntil([&] { return (IsWindowVisible(win->hwndReBar) != FALSE) == shown; }));
        EXPECT_TRUE(PumpUntil([&] { return titleInk() > 10; }, 3000)) << "no title after F8 number " << i + 1;
    }
}
