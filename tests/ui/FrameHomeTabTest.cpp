// The Home tab of a window that holds documents: switching to it shows the
// home page and leaves nothing of the document in the toolbar or canvas.
#include <gtest/gtest.h>

#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "core/GlobalPrefs.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "ui/menus/CommandIds.h"

namespace {

class FrameHomeTabTest : public DocWindowTest {
  protected:
    bool prevNoHomeTab = false;
    bool prevUseTabs = true;

    void SetUp() override {
        EnsureDefaultPolicies();
        prevNoHomeTab = gGlobalPrefs->NoHomeTab;
        prevUseTabs = gGlobalPrefs->UseTabs;
        gGlobalPrefs->NoHomeTab = false;
        gGlobalPrefs->UseTabs = true;
    }
    void TearDown() override {
        DocWindowTest::TearDown();
        gGlobalPrefs->NoHomeTab = prevNoHomeTab;
        gGlobalPrefs->UseTabs = prevUseTabs;
    }
};

} // namespace

TEST_F(FrameHomeTabTest, ShowsTheHomePageAndClearsWhatTheDocumentLeft) {
    MainWindow* win = LoadShown(WriteDoc("tessary-home-tab.pdf", {"one", "two", "three"}));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(2, win->TabCount());
    PostMessageW(win->hwndFrame, WM_KEYDOWN, VK_END, 0);
    SetWindowTextW(win->hwndFindEdit, L"something");
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePageInfo, 0);
    ASSERT_TRUE(PumpUntil([&] {
        return str::Eq(HwndGetTextTemp(win->hwndPageEdit), "3") &&
               !ChildTextsStartingWith(win->hwndCanvas, "Page:").empty();
    }));

    // the Home tab is next after the last tab
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdNextTab, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->IsCurrentTabAbout(); }));
    EXPECT_TRUE(PumpUntil([&] { return win->staticLinks.len > 0; })) << "the home page was not painted";
    EXPECT_STREQ("", HwndGetTextTemp(win->hwndPageEdit));
    EXPECT_STREQ("", HwndGetTextTemp(win->hwndFindEdit));
    EXPECT_TRUE(ChildTextsStartingWith(win->hwndCanvas, "Page:").empty());

    // back on the document, its page shows again
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdNextTab, 0);
    EXPECT_TRUE(PumpUntil([&] { return str::Eq(HwndGetTextTemp(win->hwndPageEdit), "3"); }));
}

// Closing the last document of a window leaves only its Home tab: with
// another window open, that window goes; the only window stays on the home
// page.
TEST_F(FrameHomeTabTest, ClosingTheLastDocumentBesideTheHomeTabClosesThatWindowWhenOthersStay) {
    MainWindow* first = Load(WriteDoc("tessary-home-first.pdf", {"one"}));
    ASSERT_NE(nullptr, first);
    MainWindow* second = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, second);
    ASSERT_EQ(second, Load(WriteDoc("tessary-home-second.pdf", {"two"}), second));
    ASSERT_EQ(2, second->TabCount());
    HWND secondFrame = second->hwndFrame;
    // the user's close of the document tab (Ctrl+W)
    PostMessageW(secondFrame, WM_COMMAND, CmdClose, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(secondFrame); })) << "the window of the Home tab alone stays";
    ASSERT_EQ(1, (int)gWindows.len);
    EXPECT_EQ(first, gWindows[0]);

    // the only window: it stays on its home page
    PostMessageW(first->hwndFrame, WM_COMMAND, CmdClose, 0);
    EXPECT_TRUE(PumpUntil([&] { return first->IsCurrentTabAbout() || first->TabCount() == 0; }));
    EXPECT_TRUE(IsWindow(first->hwndFrame));
    EXPECT_EQ(1, (int)gWindows.len);
}
