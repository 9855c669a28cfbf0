// Tab and Shift+Tab move the keyboard focus around the frame's parts: the
// frame, the toolbar's page and find boxes and the shown outline.
#include <gtest/gtest.h>

#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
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
