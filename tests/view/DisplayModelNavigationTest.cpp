#include "ViewTestUtil.h"

#include <algorithm>

#include "base/StrUtil.h"

TEST_F(ViewTest, ScreenPointsRoundTripAtEveryRotation) {
    MakeModel(DisplayMode::Continuous, Size(1000, 700), 150.f);
    dm->GoToPage(2, 0, false, -1);
    for (int rotation : {0, 90, 180, 270}) {
        dm->Relayout(150.f, rotation);
        dm->GoToPage(2, 17, false, -1);
        for (Point s : {Point(450, 100), Point(451, 101), Point(600, 250)}) {
            int page = dm->GetPageNoByPoint(s);
            ASSERT_EQ(2, page) << rotation;
            // float transforms may land a hair below the pixel
            Point back = dm->CvtToScreen(page, dm->CvtFromScreen(s, page));
            EXPECT_LE(abs(s.x - back.x) + abs(s.y - back.y), 2) << rotation << " " << s.x << "," << s.y;
        }
        // and a page point comes back within one screen pixel
        PointF pt(37.3f, 81.9f);
        PointF back = dm->CvtFromScreen(dm->CvtToScreen(2, pt), 2);
        EXPECT_NEAR(pt.x, back.x, 1 / 1.5) << rotation;
        EXPECT_NEAR(pt.y, back.y, 1 / 1.5) << rotation;
    }
    // to the screen, a page point rounds to the nearest pixel
    dm->Relayout(150.f, 0);
    dm->GoToPage(2, 0, false, -1);
    Rect onScreen = dm->GetPageInfo(2)->pageOnScreen;
    EXPECT_EQ(Point(onScreen.x + 10, onScreen.y + 30), dm->CvtToScreen(2, PointF(10.2f / 1.5f, 20.f)));
    EXPECT_EQ(Point(onScreen.x + 11, onScreen.y + 30), dm->CvtToScreen(2, PointF(10.7f / 1.5f, 20.f)));
}

TEST_F(ViewTest, CurrentPageWhenScrolledPastEitherEnd) {
    MakeModel(DisplayMode::Continuous, Size(1000, 700));
    dm->ScrollYTo(5000);
    EXPECT_EQ(-1, dm->FirstVisiblePageNo());
    EXPECT_EQ(5, dm->CurrentPageNo());
    dm->ScrollYTo(-2000);
    EXPECT_EQ(1, dm->CurrentPageNo());
    // the page with the largest visible share
    dm->ScrollYTo(700);
    EXPECT_EQ(4, dm->CurrentPageNo());
}

// An idle render thread starts on the first request it gets: every page on
// screen is asked for before any neighbour drawn ahead of them, so that the
// thread never starts on a neighbour that a page on screen then stops half
// drawn.
TEST_F(ViewTest, PagesOnScreenAreAskedForBeforeTheirNeighbours) {
    MakeEngine(12, SizeF(200, 100));
    MakeModel(DisplayMode::Continuous, Size(1000, 250));
    dm->ScrollYTo(dm->GetPageInfo(4)->pos.y + 50);
    std::vector<int> onScreen;
    for (int p = 1; p <= dm->PageCount(); p++) {
        if (dm->PageVisible(p)) {
            onScreen.push_back(p);
        }
    }
    ASSERT_GE(onScreen.size(), 3u);
    cb.renderRequests.clear();
    dm->RenderVisibleParts();
    auto firstNeighbour = std::find_if(cb.renderRequests.begin(), cb.renderRequests.end(),
                                       [&](int p) { return !dm->PageVisible(p); });
    ASSERT_NE(cb.renderRequests.end(), firstNeighbour) << "no neighbour asked for";
    std::vector<int> before(cb.renderRequests.begin(), firstNeighbour);
    std::sort(before.begin(), before.end());
    before.erase(std::unique(before.begin(), before.end()), before.end());
    EXPECT_EQ(onScreen, before);
}

// Small pages show several to a screen: only the page right below the view
// is asked for ahead and counts as nearby (its tiles are rendered, kept and
// not dropped when their turn comes); the page after it is neither.
TEST_F(ViewTest, OnlyThePagesNextToTheViewAreNearby) {
    MakeEngine(12, SizeF(200, 100));
    MakeModel(DisplayMode::Continuous, Size(1000, 250));
    int last = 0;
    for (int p = 1; p <= dm->PageCount(); p++) {
        last = dm->PageVisible(p) ? p : last;
    }
    ASSERT_GE(last, 2);
    Rect view = dm->GetViewPort();
    ASSERT_LT(dm->GetPageInfo(last + 2)->pos.y, view.y + 2 * view.dy) << "the model shows no small pages";
    cb.renderRequests.clear();
    dm->RenderVisibleParts();
    auto asked = [&](int p) {
        return std::find(cb.renderRequests.begin(), cb.renderRequests.end(), p) != cb.renderRequests.end();
    };
    EXPECT_TRUE(asked(last + 1));
    EXPECT_TRUE(dm->PageVisibleNearby(last + 1));
    EXPECT_FALSE(asked(last + 2));
    EXPECT_FALSE(dm->PageVisibleNearby(last + 2));
}

// A row of two is named by its first page: going to the second page of a
// row places the row and reports its first page.
TEST_F(ViewTest, GoToPageReportsTheRowsFirstPageAndRenders) {
    MakeEngine(9);
    MakeModel(DisplayMode::ContinuousFacing, Size(1000, 700));
    cb.pageChanges.clear();
    cb.renderRequests.clear();
    dm->GoToPage(4, false);
    EXPECT_EQ((std::vector<int>{3}), cb.pageChanges);
    EXPECT_EQ(3, dm->CurrentPageNo());
    // the page top lies windowMargin.top below the view's top
    EXPECT_EQ(Pos(3).y - kMarginTop, dm->GetViewPort().y);
    // the page filling the view first, the other pages on screen,
    // neighbours, the other pages on screen again, then that page again
    // (page 1 shows a sliver of its bottom in the margin above page 3)
    ASSERT_FALSE(cb.renderRequests.empty());
    EXPECT_EQ(3, cb.renderRequests.front());
    EXPECT_EQ(3, cb.renderRequests.back());

    // the last row cannot scroll to the top: clamped to the canvas
    dm->GoToPage(9, false);
    EXPECT_EQ(dm->GetCanvasSize().dy - 700, dm->GetViewPort().y);
}

// In the two-column modes without scrolling between rows the current page
// is the row's first page, whichever of its pages was gone to; the last
// page is the last row's first page.
TEST_F(ViewTest, ARowOfTwoIsNamedByItsFirstPage) {
    struct Case {
        DisplayMode mode;
        int rowOfSix;  // first page of the row holding page 6
        int lastRow;   // first page of the last row (12 pages)
    } cases[] = {
        {DisplayMode::Facing, 5, 11},
        {DisplayMode::BookView, 6, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.mode);
        engine = nullptr;
        delete dm;
        MakeEngine(12);
        MakeModel(c.mode, Size(1000, 700));
        dm->GoToPage(6, false);
        EXPECT_EQ(c.rowOfSix, dm->CurrentPageNo());
        EXPECT_TRUE(dm->PageShown(6));
        EXPECT_EQ(-(700 - Pos(c.rowOfSix).dy) / 2, PlaceNow().topOnPage);
        cb.pageChanges.clear();
        EXPECT_TRUE(dm->GoToLastPage());
        EXPECT_EQ(c.lastRow, dm->CurrentPageNo());
        EXPECT_EQ((std::vector<int>{c.lastRow}), cb.pageChanges);
        EXPECT_TRUE(dm->PageShown(12));
        EXPECT_FALSE(dm->GoToLastPage()) << "the last row is shown already";
    }
}

TEST_F(ViewTest, NextPageAlignsAHalfVisiblePageFirst) {
    MakeModel(DisplayMode::Continuous, Size(1000, 400));
    dm->GoToPage(2, 0, false, -1);
    dm->ScrollYBy(-150, false); // page 1's bottom and page 2 partly
    ASSERT_TRUE(dm->PageVisible(1));
    int current = dm->CurrentPageNo();
    ASSERT_LT(dm->GetPageInfo(current)->visibleRatio, 1.0f);
    EXPECT_TRUE(dm->GoToNextPage());
    EXPECT_EQ(Pos(current).y - kMarginTop, dm->GetViewPort().y);
}

TEST_F(ViewTest, PagingInSinglePageMode) {
    // pages taller than the view
    MakeModel(DisplayMode::SinglePage, Size(1000, 200), 100.f, 3);
    // up at the top of page 3: page 2, scrolled down to its bottom
    dm->ScrollYBy(-1, true);
    EXPECT_EQ(2, dm->CurrentPageNo());
    Rect pos = Pos(2);
    Rect view = dm->GetViewPort();
    EXPECT_GT(view.y, 0);
    EXPECT_LE(pos.y + pos.dy - (view.y + view.dy), kMarginTop);

    // down at the bottom of the last page: nothing moves
    dm->GoToPage(5, false);
    dm->ScrollYBy(1000, false);
    int y = dm->GetViewPort().y;
    dm->ScrollYBy(1, true);
    EXPECT_EQ(5, dm->CurrentPageNo());
    EXPECT_EQ(y, dm->GetViewPort().y);

    // each page shown from its top, below the top margin
    int x = dm->GetViewPort().x;
    EXPECT_TRUE(dm->GoToFirstPage());
    EXPECT_EQ(PageTopPlace(1, x), PlaceNow());
    EXPECT_FALSE(dm->GoToFirstPage());
    EXPECT_EQ(PageTopPlace(1, x), PlaceNow());
    EXPECT_TRUE(dm->GoToLastPage());
    EXPECT_EQ(PageTopPlace(5, x), PlaceNow());
    EXPECT_FALSE(dm->GoToNextPage());
    EXPECT_EQ(PageTopPlace(5, x), PlaceNow());
    EXPECT_TRUE(dm->GoToPrevPage(false));
    EXPECT_EQ(PageTopPlace(4, x), PlaceNow());
}

TEST_F(ViewTest, FirstPageOnPageOneAddsNoHistory) {
    MakeModel(DisplayMode::Continuous, Size(1000, 700));
    ViewPlace start = PlaceNow();
    EXPECT_FALSE(dm->GoToFirstPage());
    EXPECT_FALSE(dm->CanNavigate(-1));
    EXPECT_EQ(0u, dm->navHistory.Size());
    EXPECT_EQ(start, PlaceNow());
}

// The state brings the view back to where it was, turned or not: under a
// quarter turn the view's top runs along the page's x axis.
TEST_F(ViewTest, ScrollStateRoundTripAtEveryRotation) {
    struct {
        float zoom;
        int scrollY;
        int scrollX;
    } views[] = {
        {300.f, 120, 250}, // scrolled out on both axes
        {100.f, 120, -1},  // out at the top only, the page centred across
    };
    for (auto& v : views) {
        for (int rotation : {0, 90, 180, 270}) {
            SCOPED_TRACE(testing::Message() << "zoom " << v.zoom << ", rotation " << rotation);
            delete dm;
            engine = nullptr;
            MakeEngine(9);
            MakeModel(DisplayMode::Continuous, Size(1000, 700), v.zoom);
            dm->Relayout(v.zoom, rotation);
            dm->GoToPage(3, v.scrollY, false, v.scrollX);
            Rect left = dm->GetViewPort();
            ScrollState ss = dm->GetScrollState();
            EXPECT_EQ(3, ss.page);
            dm->GoToPage(1, false);
            dm->SetScrollState(ss);
            Rect now = dm->GetViewPort();
            EXPECT_EQ(left.x, now.x);
            EXPECT_EQ(left.y, now.y);
            ScrollState again = dm->GetScrollState();
            EXPECT_EQ(ss.page, again.page);
            EXPECT_NEAR(ss.x, again.x, 0.5);
            EXPECT_NEAR(ss.y, again.y, 0.5);
        }
    }
}

// A saved place (a point on a page) comes back in every layout, right to
// left too: the point at the top-left of the view, and the window told
// once, of that place (each telling redraws its scroll bars and toolbar).
TEST_F(ViewTest, AScrollStateIsPlacedAndReportedOnceInEveryLayout) {
    struct {
        DisplayMode mode;
        bool r2l;
    } layouts[] = {
        {DisplayMode::Continuous, false},       {DisplayMode::SinglePage, false},
        {DisplayMode::Facing, false},           {DisplayMode::BookView, true},
        {DisplayMode::ContinuousFacing, false}, {DisplayMode::ContinuousBookView, true},
    };
    for (auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)l.mode << (l.r2l ? " right to left" : ""));
        engine = nullptr;
        delete dm;
        MakeEngine(9);
        MakeModel(l.mode, Size(300, 200), 300.f);
        dm->SetDisplayR2L(l.r2l);
        dm->Relayout(300.f, 0);
        cb.pageChanges.clear();
        cb.scrollbarUpdates = 0;
        // page 4: the second of a facing row, the first of a book view row
        ScrollState ss;
        ss.page = 4;
        ss.x = 30;
        ss.y = 50;
        dm->SetScrollState(ss);
        EXPECT_EQ(1u, cb.pageChanges.size());
        EXPECT_EQ(1, cb.scrollbarUpdates);
        ScrollState back = dm->GetScrollState();
        EXPECT_EQ(4, back.page);
        EXPECT_NEAR(30, back.x, 0.5);
        EXPECT_NEAR(50, back.y, 0.5);
    }
}

TEST_F(ViewTest, PointDestinations) {
    MakeModel(DisplayMode::Continuous, Size(400, 700), 300.f);
    // x and y given: the point lands windowMargin.top below the view's top
    // and the view starts at the point's distance from the page's left edge
    dm->ScrollTo(3, RectF(50, 100, kDestCoordNotGiven, kDestCoordNotGiven), 0);
    EXPECT_EQ(3, dm->CurrentPageNo());
    EXPECT_EQ(Pos(3).y + 300 - kMarginTop, dm->GetViewPort().y);
    EXPECT_EQ(150, dm->GetViewPort().x);
    // x not given: the horizontal position stays
    dm->ScrollTo(4, RectF(kDestCoordNotGiven, 10, kDestCoordNotGiven, kDestCoordNotGiven), 0);
    EXPECT_EQ(150, dm->GetViewPort().x);
    EXPECT_EQ(Pos(4).y + 30 - kMarginTop, dm->GetViewPort().y);
    // each move added a navigation point: back is the first point's place
    EXPECT_TRUE(dm->CanNavigate(-1));
    dm->Navigate(-1);
    EXPECT_EQ((ViewPlace{3, 300 - kMarginTop, 150}), PlaceNow());
}

TEST_F(ViewTest, ShowRectOnPageScrollsOnlyWhenOutside) {
    MakeModel(DisplayMode::Continuous, Size(1000, 700));
    EXPECT_FALSE(dm->ShowRectOnPage(1, Rect(450, 100, 20, 20)));
    EXPECT_TRUE(dm->ShowRectOnPage(3, Rect(450, 900, 20, 20)));
    // the rectangle's top comes near two fifths of the height
    Rect r = dm->CvtToScreen(3, dm->CvtFromScreen(Rect(450, 900 - dm->GetViewPort().y, 20, 20), 3));
    EXPECT_LT(r.y, 700);
}

// Row spacing as large as the top margin: a page shown at the top leaves
// nothing of the page above it in view, so each position names one page.
static void NoSliverOfPreviousPage() {
    gGlobalPrefs->FixedPageUI.PageSpacing.Dy = kMarginTop;
}

TEST_F(ViewTest, HistoryIsCappedDeduplicatedAndDropsForwardEntries) {
    NoSliverOfPreviousPage();
    MakeEngine(60);
    MakeModel(DisplayMode::Continuous, Size(1000, 700));
    for (int p = 1; p <= 60; p++) {
        dm->GoToPage(p, true);
    }
    EXPECT_EQ(MAX_NAV_HISTORY_LEN, dm->navHistory.Size());
    EXPECT_EQ(MAX_NAV_HISTORY_LEN, dm->navHistoryIdx);
    // the oldest went: the first entry is the position before page 11
    EXPECT_EQ(10, dm->navHistory[0].page);

    // the same position twice adds one entry (a view a page fills: the
    // page it shows is the current one)
    delete dm;
    MakeEngine(10);
    MakeModel(DisplayMode::Continuous, Size(1000, 200));
    dm->GoToPage(2, true);
    dm->AddNavPoint();
    dm->AddNavPoint();
    EXPECT_EQ(2u, dm->navHistory.Size());

    // back, then a new point: the forward entries are gone; back and
    // forward come to the places left, a little into page 2 and page 5
    dm->ScrollYBy(25, false);
    ViewPlace onTwo = PlaceNow();
    ASSERT_EQ((ViewPlace{2, 25 - kMarginTop, onTwo.x}), onTwo);
    dm->GoToPage(4, true);
    dm->Navigate(-1);
    EXPECT_EQ(onTwo, PlaceNow());
    EXPECT_TRUE(dm->CanNavigate(1));
    dm->GoToPage(5, true);
    dm->ScrollYBy(40, false);
    ViewPlace onFive = PlaceNow();
    EXPECT_FALSE(dm->CanNavigate(1));
    dm->Navigate(-1);
    EXPECT_EQ(onTwo, PlaceNow());
    dm->Navigate(1);
    EXPECT_EQ(onFive, PlaceNow());
}

TEST_F(ViewTest, ReloadWithFewerPagesKeepsTheHistoryThatStillFits) {
    NoSliverOfPreviousPage();
    MakeEngine(10);
    MakeModel(DisplayMode::Continuous, Size(1000, 700));
    for (int p : {2, 8, 3, 9, 4}) {
        dm->GoToPage(p, true);
    }
    // history: 1 2 8 3 9, now on 4
    dm->Navigate(-1); // on 9; 4 is the forward entry
    DisplayModel* old = dm;
    engine = nullptr;
    dm = nullptr;
    MakeEngine(5);
    MakeModel(DisplayMode::Continuous, Size(1000, 700));
    dm->CopyNavHistory(old);
    delete old;
    std::vector<int> pages;
    for (auto& ss : dm->navHistory) {
        pages.push_back(ss.page);
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), pages);
    EXPECT_EQ(3u, dm->navHistoryIdx);
    int x = dm->GetViewPort().x;
    dm->Navigate(-1);
    EXPECT_EQ(PageTopPlace(3, x), PlaceNow());
    dm->Navigate(-1);
    EXPECT_EQ(PageTopPlace(2, x), PlaceNow());
    EXPECT_TRUE(dm->CanNavigate(1));
}

TEST_F(ViewTest, DisplayStateInPresentationAndTheProtectedKey) {
    MakeEngine(5);
    const char* key = "00112233445566778899aabbccddeeff";
    engine->decryptionKey = str::Dup(key);
    engine->SetFilePath("C:\\docs\\a.pdf");
    MakeModel(DisplayMode::ContinuousFacing, Size(1000, 700), 125.f);
    dm->GoToPage(3, false);
    dm->SetPresentationMode(true);
    FileState* fs = NewFileState(nullptr);
    dm->GetDisplayState(fs);
    EXPECT_STREQ("C:\\docs\\a.pdf", fs->FilePath);
    EXPECT_STREQ("continuous facing", fs->DisplayMode);
    EXPECT_STREQ("125", fs->Zoom);
    EXPECT_EQ(0.f, fs->ScrollPos.X);
    EXPECT_EQ(0.f, fs->ScrollPos.Y);
    EXPECT_STREQ(key, fs->DecryptionKey);

    // the settings file gets the protected form only
    gGlobalPrefs->FileStates->Append(fs);
    ByteSlice text = SerializeGlobalPrefs(gGlobalPrefs, nullptr);
    std::string saved((const char*)text.d, text.size);
    free(text.d);
    EXPECT_NE(std::string::npos, saved.find("DecryptionKey"));
    EXPECT_EQ(std::string::npos, saved.find(key));
}

// In every layout, at a zoom that fits a page and at one a page is taller
// and wider than the view: a page gone to stands with its row at the view's
// top, below the margin (a row a non-continuous view fits is centred);
// back and forward come to the very view left, across too; a switch to
// another layout and back keeps the page (one on from book view to facing)
// and shows its row from the top.
TEST_F(ViewTest, EveryMoveLeavesTheViewAtThePlaceItNames) {
    const Size view(400, 300);
    // the view's top below page's top where page's row is placed at the top
    auto rowTopPlace = [&](int page) {
        Rect row = Pos(page);
        if (!IsContinuous(dm->GetDisplayMode()) && row.dy + kMarginTop + kMarginBottom <= view.dy) {
            return -(view.dy - row.dy) / 2;
        }
        return -kMarginTop;
    };
    // the row of page is current, named by its first page
    auto expectRowAtTop = [&](int page, const char* what) {
        DisplayMode m = dm->GetDisplayMode();
        int first = FirstPageInARowNo(page, ColumnsFromDisplayMode(m), IsBookView(m));
        EXPECT_EQ(first, dm->CurrentPageNo()) << what;
        EXPECT_EQ(rowTopPlace(first), dm->GetViewPort().y - Pos(first).y) << what;
    };
    // from book view to facing the page after the current one is shown
    auto pageAfterSwitch = [&](int page, DisplayMode from, DisplayMode to) {
        return IsBookView(from) && IsFacing(to) && page < dm->PageCount() ? page + 1 : page;
    };
    const DisplayMode modes[] = {DisplayMode::Continuous,       DisplayMode::SinglePage,
                                 DisplayMode::Facing,           DisplayMode::BookView,
                                 DisplayMode::ContinuousFacing, DisplayMode::ContinuousBookView};
    for (DisplayMode mode : modes) {
        for (float zoom : {50.f, 125.f}) {
            SCOPED_TRACE(testing::Message() << "mode " << (int)mode << ", zoom " << zoom);
            engine = nullptr;
            delete dm;
            MakeEngine(12);
            MakeModel(mode, view, zoom);

            dm->GoToPage(7, true);
            expectRowAtTop(7, "page 7");

            // a little down and across, then the last page and back
            dm->ScrollYBy(30, false);
            dm->ScrollXBy(12);
            Rect left = dm->GetViewPort();
            dm->GoToPage(12, true);
            Rect atLast = dm->GetViewPort();
            dm->Navigate(-1);
            EXPECT_EQ(left, dm->GetViewPort()) << "back";
            dm->Navigate(1);
            EXPECT_EQ(atLast, dm->GetViewPort()) << "forward";
            dm->Navigate(-1);

            // another layout and back
            int page = dm->CurrentPageNo();
            DisplayMode other = IsContinuous(mode) ? DisplayMode::SinglePage : DisplayMode::ContinuousFacing;
            dm->SetDisplayMode(other, false);
            page = pageAfterSwitch(page, mode, other);
            expectRowAtTop(page, "switched");
            page = dm->CurrentPageNo();
            dm->SetDisplayMode(mode, false);
            expectRowAtTop(pageAfterSwitch(page, other, mode), "switched back");
        }
    }
}
