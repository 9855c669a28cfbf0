// The page box and the place the canvas shows agree: in every layout, with
// and without rotation and page labels, after every kind of move a user
// makes in the real frame, after a layout switch (which keeps the page) and
// after the document is closed and opened again (which restores the place).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CanvasInputTestUtil.h"
#include "../TableCases.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "UiCommandTestUtil.h"
#include "base/WinUtil.h"
#include "core/GlobalPrefs.h"
#include "ui/menus/CommandIds.h"

namespace {

constexpr int kPages = 12;
constexpr int kLinkTarget = 10;

// The view a user sees, read back from the frame's model and toolbar.
struct Place {
    int page = 0;
    Point scroll;
    DisplayMode mode = DisplayMode::Automatic;
    int rotation = 0;
    float zoom = 0;

    bool operator==(const Place& o) const {
        return page == o.page && scroll == o.scroll && mode == o.mode && rotation == o.rotation && zoom == o.zoom;
    }
};

std::string Describe(const Place& p) {
    return "page " + std::to_string(p.page) + " at (" + std::to_string(p.scroll.x) + ", " +
           std::to_string(p.scroll.y) + "), mode " + std::to_string((int)p.mode) + ", rotation " +
           std::to_string(p.rotation) + ", zoom " + std::to_string(p.zoom);
}

// Twelve pages; page 1 holds a link to the top of page 10. With labels,
// pages 1 to 3 are "i" to "iii" and the rest count from "1".
std::string MakePlacePdf(bool labels) {
    std::vector<PdfPageLines> pages;
    for (int i = 1; i <= kPages; i++) {
        pages.push_back({"Page " + std::to_string(i)});
    }
    // page objects are 4, 6, 8 ...
    std::string target = std::to_string(4 + 2 * (kLinkTarget - 1)) + " 0 R";
    std::string link = "/Annots [<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [100 580 400 600] /Dest [" +
                       target + " /XYZ 0 792 0] >>]";
    std::string pdf = MakeTextPdf(pages, link);
    if (labels) {
        std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
        pdf.replace(pdf.find(catalog), catalog.size(),
                    "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 3 << /S /D >>] >> >>");
    }
    return pdf;
}

class PagePlaceTest : public DocWindowTest {
  protected:
    bool useTabs = false;
    bool rememberState = true;
    SettingsRect framePos{};
    int frameState = 1;

    void SetUp() override {
        EnsureDefaultPolicies();
        gDontSaveSettings = true;
        useTabs = gGlobalPrefs->UseTabs;
        rememberState = gGlobalPrefs->RememberStatePerDocument;
        framePos = gGlobalPrefs->WindowPos;
        frameState = gGlobalPrefs->WindowState;
        gGlobalPrefs->UseTabs = true;
        gGlobalPrefs->RememberStatePerDocument = true;
        // a frame of the default size, not maximized as an earlier test may
        // have left it: zoomed in, the page must be wider than the view
        gGlobalPrefs->WindowPos = SettingsRect{};
        gGlobalPrefs->WindowState = 1;
    }
    void TearDown() override {
        DocWindowTest::TearDown();
        gGlobalPrefs->UseTabs = useTabs;
        gGlobalPrefs->RememberStatePerDocument = rememberState;
        gGlobalPrefs->WindowPos = framePos;
        gGlobalPrefs->WindowState = frameState;
        gDontSaveSettings = false;
    }

    static Place PlaceOf(MainWindow* win) {
        DisplayModel* dm = win->AsFixed();
        Place p;
        if (!dm) {
            return p;
        }
        p.page = dm->CurrentPageNo();
        p.scroll = Point(dm->viewPort.x, dm->viewPort.y);
        p.mode = dm->GetDisplayMode();
        p.rotation = dm->GetRotation();
        p.zoom = dm->GetZoomVirtual(false);
        return p;
    }

    // what the page box and the count beside it must read for a page
    static std::string BoxTextFor(MainWindow* win, int page) {
        if (win->ctrl->HasPageLabels()) {
            return win->ctrl->GetPageLabel(page);
        }
        return std::to_string(page);
    }
    static std::string CountTextFor(MainWindow* win, int page) {
        if (win->ctrl->HasPageLabels()) {
            return std::to_string(page) + " / " + std::to_string(kPages);
        }
        return " / " + std::to_string(kPages);
    }

    // Waits until the place is as wanted and the toolbar names its page;
    // on failure, says what the frame shows.
    static testing::AssertionResult Settles(MainWindow* win, const std::function<bool(const Place&)>& wanted) {
        auto agrees = [&] {
            if (!IsMainWindowValid(win) || !win->AsFixed()) {
                return false;
            }
            Place p = PlaceOf(win);
            return wanted(p) && HwndGetTextTemp(win->hwndPageEdit) == BoxTextFor(win, p.page) &&
                   HwndGetTextTemp(win->hwndPageTotal) == CountTextFor(win, p.page);
        };
        // keys reach the frame through its shortcuts, as in the program's loop
        if (PumpWithShortcutsUntil(agrees)) {
            return testing::AssertionSuccess();
        }
        if (!IsMainWindowValid(win) || !win->AsFixed()) {
            return testing::AssertionFailure() << "no document shown";
        }
        return testing::AssertionFailure() << "shows " << Describe(PlaceOf(win)) << "; the page box reads '"
                                           << HwndGetTextTemp(win->hwndPageEdit) << "' and the count '"
                                           << HwndGetTextTemp(win->hwndPageTotal) << "'";
    }

    static void Command(MainWindow* win, int cmd) {
        PostMessageW(win->hwndFrame, WM_COMMAND, cmd, 0);
    }
    static void Key(MainWindow* win, WPARAM vk) {
        PostMessageW(win->hwndFrame, WM_KEYDOWN, vk, 0);
    }
    static void TypeInPageBox(MainWindow* win, const std::string& text) {
        HwndSetText(win->hwndPageEdit, text.c_str());
        PostMessageW(win->hwndPageEdit, WM_CHAR, VK_RETURN, 0);
    }
};

struct Layout {
    const char* name;
    int modeCmd;
    bool continuous;
    std::vector<int> commands;  // zoom and rotation
    int rotation;
    bool labels;
    // the other layouts a switch goes through before coming back
    std::vector<int> switches;
    // the view is scrolled a little to the right before the link is followed
    bool nudged = false;
};

void CloseAllWindows() {
    while (gWindows.len > 0) {
        DestroyWindow(gWindows[0]->hwndFrame);
    }
}

} // namespace

TEST_F(PagePlaceTest, PageBoxNamesThePlaceAfterEveryMoveInEveryLayout) {
    const Layout layouts[] = {
        {"single page", CmdSinglePageView, false, {CmdZoomFitPage}, 0, false,
         {CmdFacingView, CmdBookView, CmdSinglePageView}},
        {"facing, labels", CmdFacingView, false, {CmdZoomFitPage}, 0, true,
         {CmdBookView, CmdSinglePageView, CmdFacingView}},
        {"book, rotated", CmdBookView, false, {CmdZoom50, CmdRotateRight}, 90, false,
         {CmdFacingView, CmdSinglePageView, CmdBookView}},
        {"continuous, fit width", CmdSinglePageView, true, {CmdZoomFitWidth}, 0, false,
         {CmdFacingView, CmdBookView, CmdSinglePageView}},
        {"continuous, rotated, labels", CmdSinglePageView, true, {CmdZoomFitWidth, CmdRotateRight}, 90, true,
         {CmdBookView, CmdFacingView, CmdSinglePageView}},
        {"continuous facing, rotated, small", CmdFacingView, true, {CmdZoom25, CmdRotateRight}, 90, false,
         {CmdBookView, CmdSinglePageView, CmdFacingView}},
        {"continuous facing, labels", CmdFacingView, true, {CmdZoomFitWidth}, 0, true,
         {CmdSinglePageView, CmdBookView, CmdFacingView}},
        {"continuous book, rotated, labels", CmdBookView, true, {CmdZoom50, CmdRotateLeft}, 270, true,
         {CmdFacingView, CmdSinglePageView, CmdBookView}},
        {"continuous, zoomed in, scrolled a little across", CmdSinglePageView, true, {CmdZoom125}, 0, false,
         {CmdFacingView, CmdBookView, CmdSinglePageView}, true},
    };
    // a second document keeps the window when the first one's tab closes
    std::string other = WriteDoc("tessary-place-other.pdf", {"other"});
    // each layout a case of its own: one that fails costs its share of the
    // test's time, and the others are still checked
    const unsigned long caseBound = CaseBoundForEachOf((int)std::size(layouts));
    for (const Layout& layout : layouts) {
        RunTableCase(layout.name, caseBound, [&] {
            CloseAllWindows();
            std::string name = std::string("tessary-place-") + std::to_string(&layout - layouts) + ".pdf";
            std::string path = WriteRaw(name.c_str(), MakePlacePdf(layout.labels));
            MainWindow* win = LoadShown(other);
            ASSERT_NE(nullptr, win);
            ASSERT_EQ(win, Load(path, win));
            ASSERT_NE(nullptr, win->AsFixed());
            DisplayModel* dm = win->AsFixed();
            Command(win, layout.modeCmd);
            ASSERT_TRUE(PumpUntil([&] { return dm->GetDisplayMode() != DisplayMode::Automatic; }));
            ASSERT_TRUE(PumpUntil([&] {
                DisplayMode m = dm->GetDisplayMode();
                int cmd = IsBookView(m) ? CmdBookView : IsFacing(m) ? CmdFacingView : CmdSinglePageView;
                return cmd == layout.modeCmd;
            }));
            if (IsContinuous(dm->GetDisplayMode()) != layout.continuous) {
                Command(win, CmdToggleContinuousView);
            }
            for (int cmd : layout.commands) {
                Command(win, cmd);
            }
            ASSERT_TRUE(Settles(win, [&](const Place& p) {
                return IsContinuous(p.mode) == layout.continuous && p.rotation == layout.rotation && p.page == 1;
            }));
            DisplayMode mode = dm->GetDisplayMode();

            auto pageIs = [](int page) { return [page](const Place& p) { return p.page == page; }; };
            // two columns: a row is named by its first page
            auto rowOf = [dm](int page, DisplayMode m) {
                return FirstPageInARowNo(page, ColumnsFromDisplayMode(m), IsBookView(m));
            };
            // a page gone to is current (its row's first page with two
            // columns), or shown beside pages shown more fully where the end
            // of the document keeps it from the top of the view
            auto pageShown = [dm, rowOf](int page) {
                return [dm, page, rowOf](const Place& p) {
                    return p.page == rowOf(page, p.mode) || (dm->PageVisible(page) && p.page > page);
                };
            };
            // End shows the last row
            auto lastRowIs = [rowOf](const Place& p) { return p.page == rowOf(kPages, p.mode); };
            // Page Down goes on down the document: to a later page, or further
            // down a page taller than the view (fit width in a wide frame), or
            // it stays at the end of a document that nearly fits the view
            Place before = PlaceOf(win);
            auto wentOnDown = [&](const Place& p) {
                return p.page > before.page || (p.page == before.page && p.scroll.y > before.scroll.y) ||
                       p.page == kPages;
            };
            Key(win, VK_NEXT);
            EXPECT_TRUE(Settles(win, wentOnDown)) << "Page Down";
            before = PlaceOf(win);
            Key(win, VK_NEXT);
            EXPECT_TRUE(Settles(win, wentOnDown)) << "Page Down again";

            TypeInPageBox(win, BoxTextFor(win, 7));
            EXPECT_TRUE(Settles(win, pageShown(7))) << "go to page 7";
            Key(win, VK_END);
            EXPECT_TRUE(Settles(win, lastRowIs)) << "End";
            Key(win, VK_HOME);
            EXPECT_TRUE(Settles(win, pageIs(1))) << "Home";

            if (layout.nudged) {
                // at the left edge, the page dragged left by two pixels: it
                // still starts inside the view
                SendMessageW(win->hwndCanvas, WM_HSCROLL, SB_LEFT, 0);
                Point from = CanvasPointOnPage(win, 1, 300, 500);
                // where the drag ends: a move the pointer itself reports meanwhile
                // takes the drag there too
                POINT end = CanvasToScreen(win, Point(from.x - 2, from.y));
                SetCursorPos(end.x, end.y);
                SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(from));
                for (int dx : {10, 2}) {
                    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(Point(from.x - dx, from.y)));
                }
                SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(Point(from.x - 2, from.y)));
                EXPECT_TRUE(Settles(win, [](const Place& p) { return p.page == 1 && p.scroll.x == 2; }))
                    << "dragged; the canvas is " << ClientRect(win->hwndCanvas).dx << " wide";
            }
            Place atStart = PlaceOf(win);
            Point link = CanvasPointOnPage(win, 1, 250, 792 - 590);
            ASSERT_TRUE(ClientRect(win->hwndCanvas).ContainsPoint(link)) << "the link is out of view";
            LeftClick(win, link);
            EXPECT_TRUE(Settles(win, pageShown(kLinkTarget))) << "link click";
            Place atTarget = PlaceOf(win);
            // the history keeps the height, and the offset across of a page
            // wider than the view; across, a page the view holds whole may stay
            // where the link left it
            auto sameHeight = [&](const Place& was) {
                return [was, &layout](const Place& p) {
                    return p.scroll.y == was.scroll.y && (!layout.nudged || p.scroll.x == was.scroll.x);
                };
            };
            Command(win, CmdNavigateBack);
            EXPECT_TRUE(Settles(win, sameHeight(atStart))) << "back to " << Describe(atStart);
            Command(win, CmdNavigateForward);
            EXPECT_TRUE(Settles(win, sameHeight(atTarget))) << "forward to " << Describe(atTarget);

            // every layout switch keeps the page the user is on, in its row;
            // from book view to facing the next page, which pairs the pages
            // as the reader saw them
            for (int cmd : layout.switches) {
                Place was = PlaceOf(win);
                Command(win, cmd);
                EXPECT_TRUE(Settles(win, [&](const Place& p) {
                    int page = IsBookView(was.mode) && IsFacing(p.mode) && was.page < kPages ? was.page + 1 : was.page;
                    return p.mode != was.mode && p.page == rowOf(page, p.mode);
                })) << "layout switch " << cmd << " from " << Describe(was);
                before = PlaceOf(win);
            }
            EXPECT_EQ(mode, PlaceOf(win).mode);

            // the place comes back whole, wherever it was left
            struct Leave {
                const char* what;
                std::function<void()> input;
                std::function<bool(const Place&)> wanted;
            } leaves[] = {
                {"End", [&] { Key(win, VK_END); }, lastRowIs},
                {"page 5, then Page Down",
                 [&] {
                     TypeInPageBox(win, BoxTextFor(win, 5));
                     Key(win, VK_NEXT);
                 },
                 [](const Place& p) { return p.page > 5; }},
                // with two columns, the second page of a row below the first
                // row in view
                {"page 8, then a line up",
                 [&] {
                     TypeInPageBox(win, BoxTextFor(win, 8));
                     Key(win, VK_UP);
                 },
                 [](const Place& p) { return p.page >= 5 && p.page <= 8; }},
            };
            for (const Leave& leave : leaves) {
                leave.input();
                EXPECT_TRUE(Settles(win, leave.wanted)) << leave.what;
                Place left = PlaceOf(win);
                Command(win, CmdClose);
                ASSERT_TRUE(PumpUntil([&] { return !FindTabByFile(path.c_str()); }));
                ASSERT_EQ(win, Load(path, win));
                EXPECT_TRUE(Settles(win, [&](const Place& p) { return p == left; }))
                    << "reopened after " << leave.what << "; left at " << Describe(left);
            }
        });
    }
}

// Facing and book view without scrolling between rows name a row by its
// first page: the page box says so after a page is typed and after End, and
// a switch from book view to facing moves on a page, so that the pairs of
// pages are the ones the reader saw.
TEST_F(PagePlaceTest, ARowOfTwoPagesIsNamedByItsFirstPage) {
    std::string path = WriteRaw("tessary-place-rows.pdf", MakePlacePdf(false));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(nullptr, dm);
    Command(win, CmdFacingView);
    ASSERT_TRUE(PumpUntil([&] { return IsFacing(dm->GetDisplayMode()); }));
    if (IsContinuous(dm->GetDisplayMode())) {
        Command(win, CmdToggleContinuousView);
    }
    Command(win, CmdZoomFitPage);
    auto isFacing = [](const Place& p) { return p.mode == DisplayMode::Facing && p.zoom == kZoomFitPage; };
    ASSERT_TRUE(Settles(win, [&](const Place& p) { return isFacing(p) && p.page == 1; }));
    // the row the page box and the view show: its two pages, the view at
    // the top of a canvas as high as the view
    auto row = [&](int first, int second, DisplayMode mode) {
        return [=](const Place& p) {
            return p.mode == mode && p.page == first && dm->PageShown(first) && dm->PageShown(second) &&
                   dm->PageVisible(first) && dm->PageVisible(second) && p.scroll.y == 0;
        };
    };

    TypeInPageBox(win, "6");
    EXPECT_TRUE(Settles(win, row(5, 6, DisplayMode::Facing))) << "page 6 typed";
    Key(win, VK_END);
    EXPECT_TRUE(Settles(win, row(11, 12, DisplayMode::Facing))) << "End";

    // the rows (10, 11), (12) of book view hold the pages shown
    Command(win, CmdBookView);
    EXPECT_TRUE(Settles(win, row(10, 11, DisplayMode::BookView))) << "book view from the last row";
    TypeInPageBox(win, "2");
    EXPECT_TRUE(Settles(win, row(2, 3, DisplayMode::BookView))) << "page 2 typed in book view";
    Command(win, CmdFacingView);
    EXPECT_TRUE(Settles(win, row(3, 4, DisplayMode::Facing))) << "from book view to facing";
}
