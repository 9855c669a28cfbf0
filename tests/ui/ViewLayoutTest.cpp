// How the real frame lays out, zooms and turns a document's pages: in every
// display mode the fitting zooms fit the window, and the layout follows the
// zoom and layout settings and commands.
#include <gtest/gtest.h>

#include <string>

#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "ui/menus/CommandIds.h"

namespace {

class ViewLayoutTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
    }

    // the display mode a mode command and the continuous toggle lead to
    static void ShowMode(MainWindow* win, int modeCmd, bool continuous) {
        SendMessageW(win->hwndFrame, WM_COMMAND, modeCmd, 0);
        if (IsContinuous(win->AsFixed()->GetDisplayMode()) != continuous) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleContinuousView, 0);
        }
    }
};

} // namespace

// Fit page and fit width leave no horizontal scroll bar in any mode, and fit
// width fills the window's width: with two columns the gap between them
// made a row a few pixels wider than the window.
TEST_F(ViewLayoutTest, FittingZoomsFitTheWindowInEveryMode) {
    MainWindow* win = LoadShown(WriteDoc("tessary-layout-fit.pdf", {"a", "b", "c", "d", "e"}));
    ASSERT_TRUE(win);
    DisplayModel* dm = win->AsFixed();
    const struct {
        const char* name;
        int modeCmd;
        bool continuous;
    } modes[] = {
        {"single page", CmdSinglePageView, false}, {"facing", CmdFacingView, false},
        {"book view", CmdBookView, false},         {"continuous", CmdSinglePageView, true},
        {"continuous facing", CmdFacingView, true}, {"continuous book view", CmdBookView, true},
    };
    for (const auto& m : modes) {
        for (int zoomCmd : {CmdZoomFitPage, CmdZoomFitWidth}) {
            SCOPED_TRACE(std::string(m.name) + (zoomCmd == CmdZoomFitPage ? ", fit page" : ", fit width"));
            ShowMode(win, m.modeCmd, m.continuous);
            SendMessageW(win->hwndFrame, WM_COMMAND, zoomCmd, 0);
            ASSERT_EQ(IsContinuous(dm->GetDisplayMode()), m.continuous);
            EXPECT_FALSE(HwndHasStyle(win->hwndCanvas, WS_HSCROLL));
            Rect client = ClientRect(win->hwndCanvas);
            EXPECT_EQ(dm->GetViewPort().x, 0);
            EXPECT_EQ(dm->GetViewPort().dx, client.dx);
            EXPECT_EQ(dm->GetCanvasSize().dx, client.dx);
            // a row of two pages (book view shows page 1 alone) reaches from
            // the left margin to the right one, within a pixel of centring
            if (dm->GetDisplayMode() == DisplayMode::BookView) {
                SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToNextPage, 0);
            }
            int left = client.dx, right = 0;
            for (int p = 1; p <= dm->PageCount(); p++) {
                if (dm->PageVisible(p)) {
                    PageInfo* pi = dm->GetPageInfo(p);
                    left = std::min(left, pi->pos.x);
                    right = std::max(right, pi->pos.x + pi->pos.dx);
                }
            }
            if (zoomCmd == CmdZoomFitWidth) {
                EXPECT_LE(std::abs(left - dm->windowMargin.left), 1) << left;
                EXPECT_LE(std::abs(client.dx - dm->windowMargin.right - right), 1) << right;
            }
            EXPECT_LE(right + dm->windowMargin.right, client.dx);
        }
    }
}
