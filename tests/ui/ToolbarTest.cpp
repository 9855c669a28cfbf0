// The toolbar as a user meets it: the icons of the first frame (rendered on
// a thread while start-up makes the frame) are the icons every frame draws,
// and a button tells its command and shortcut when the pointer rests on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engines/RenderedPixels.h"
#include "DocWindowTest.h"
#include "base/WinUtil.h"
#include "view/ViewSettings.h"
#include "ui/menus/CommandIds.h"
#include "ui/toolbar/Toolbar.h"

#include <commctrl.h>

namespace {

// the pixels of a toolbar's image list (all icons, as the list keeps them),
// with the icon size; empty when it has none
struct ToolbarImages {
    int iconDx = 0;
    int count = 0;
    std::vector<u32> pixels;
};

ToolbarImages ReadToolbarImages(HWND hwndTb) {
    ToolbarImages res;
    auto list = (HIMAGELIST)SendMessageW(hwndTb, TB_GETIMAGELIST, 0, 0);
    int dy = 0;
    IMAGEINFO info{};
    if (!list || !ImageList_GetIconSize(list, &res.iconDx, &dy) || !ImageList_GetImageInfo(list, 0, &info)) {
        return res;
    }
    res.count = ImageList_GetImageCount(list);
    BITMAP bm{};
    GetObjectW(info.hbmImage, sizeof(bm), &bm);
    res.pixels = PixelsOfHbitmap(info.hbmImage, bm.bmWidth, bm.bmHeight);
    return res;
}

int OpaquePixels(const ToolbarImages& images) {
    int n = 0;
    for (u32 px : images.pixels) {
        n += (px >> 24) == 0xff ? 1 : 0;
    }
    return n;
}

class ToolbarTest : public DocWindowTest {};

} // namespace

// The icons rendered ahead serve the first frame only when they are of its
// size and colours; either way its toolbar shows what a frame that renders
// its own shows.
TEST_F(ToolbarTest, TheFirstFramesIconsAreTheIconsEveryFrameDraws) {
    struct Case {
        const char* what;
        // the toolbar size the settings have once the frame is made (0: as
        // when the icons were started)
        int toolbarSizeAtFrame;
    };
    const Case cases[] = {
        {"settings unchanged", 0},
        {"toolbar size changed meanwhile", 32},
    };
    GlobalPrefs* prefs = ViewSettings();
    int prevSize = prefs->ToolbarSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRenderingToolbarIconsAhead();
        if (c.toolbarSizeAtFrame) {
            prefs->ToolbarSize = c.toolbarSizeAtFrame;
        }
        MainWindow* first = CreateAndShowMainWindow();
        ASSERT_NE(nullptr, first);
        // made with nothing rendered ahead
        MainWindow* later = CreateAndShowMainWindow();
        ASSERT_NE(nullptr, later);
        ToolbarImages a = ReadToolbarImages(first->hwndToolbar);
        ToolbarImages b = ReadToolbarImages(later->hwndToolbar);
        prefs->ToolbarSize = prevSize;
        EXPECT_EQ(kTbBuiltInButtons, a.count);
        if (c.toolbarSizeAtFrame) {
            EXPECT_EQ(c.toolbarSizeAtFrame, a.iconDx);
        }
        EXPECT_EQ(b.iconDx, a.iconDx);
        EXPECT_GT(OpaquePixels(a), 16 * a.iconDx) << "the icons are not drawn";
        EXPECT_TRUE(a.pixels == b.pixels) << "the first frame's icons differ from a later frame's";
        DestroyWindow(later->hwndFrame);
        DestroyWindow(first->hwndFrame);
    }
}

// Resting the pointer on a button shows its tooltip: the command's name and
// its shortcut.
TEST_F(ToolbarTest, AHoveredButtonTellsItsCommandAndShortcut) {
    MainWindow* win = LoadShown(WriteDoc("tessary-toolbar-tip.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    HWND tb = win->hwndToolbar;
    auto tip = (HWND)SendMessageW(tb, TB_GETTOOLTIPS, 0, 0);
    ASSERT_NE(nullptr, tip);
    RECT r{};
    ASSERT_TRUE(SendMessageW(tb, TB_GETRECT, CmdGoToNextPage, (LPARAM)&r));
    POINT pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    POINT screen = pt;
    ClientToScreen(tb, &screen);
    SetForegroundWindow(win->hwndFrame);
    SetCursorPos(screen.x, screen.y);
    // the pointer's move over the button, as the system posts it
    PostMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; })) << "no tooltip came up";
    std::string shown = HwndGetTextTemp(tip);
    EXPECT_EQ("Next Page (N)", shown);
}
