#include "ViewTestUtil.h"
#include "view/Synchronizer.h"

// 5 pages of 200 x 300 at 100 % in a 1000 x 700 view: every mode's page
// places. Canvas 466 wide for two columns (centred: offX 267), 260 for one
// (offX 370).
TEST_F(ViewTest, LayoutOfEachDisplayMode) {
    struct {
        DisplayMode mode;
        int startPage;
        std::vector<Rect> expected; // pos of pages 1..5, empty for pages not shown
    } cases[] = {
        {DisplayMode::Continuous, 1,
         {{410, 10, 200, 300}, {410, 318, 200, 300}, {410, 626, 200, 300}, {410, 934, 200, 300},
          {410, 1242, 200, 300}}},
        // a lone row is centred vertically with the top margin counted twice:
        // (700 - 340) / 2 + 10 below its place
        {DisplayMode::SinglePage, 2, {{}, {410, 200, 200, 300}, {}, {}, {}}},
        {DisplayMode::Facing, 3, {{}, {}, {307, 200, 200, 300}, {513, 200, 200, 300}, {}}},
        // book view: page 1 alone, centred over both columns
        {DisplayMode::BookView, 1, {{410, 200, 200, 300}, {}, {}, {}, {}}},
        {DisplayMode::BookView, 2, {{}, {307, 200, 200, 300}, {513, 200, 200, 300}, {}, {}}},
        {DisplayMode::ContinuousFacing, 1,
         {{307, 10, 200, 300}, {513, 10, 200, 300}, {307, 318, 200, 300}, {513, 318, 200, 300},
          {307, 626, 200, 300}}},
        // continuous book view: page 1 in the second column
        {DisplayMode::ContinuousBookView, 1,
         {{513, 10, 200, 300}, {307, 318, 200, 300}, {513, 318, 200, 300}, {307, 626, 200, 300},
          {513, 626, 200, 300}}},
    };
    for (auto& c : cases) {
        engine = nullptr;
        delete dm;
        MakeModel(c.mode, Size(1000, 700), 100.f, c.startPage);
        for (int p = 1; p <= 5; p++) {
            if (c.expected[p - 1].IsZero()) {
                EXPECT_FALSE(dm->PageShown(p)) << (int)c.mode << " page " << p;
            } else {
                EXPECT_EQ(c.expected[p - 1], Pos(p)) << (int)c.mode << " page " << p;
            }
        }
    }
}

TEST_F(ViewTest, AutomaticFollowsTheEnginesPreferredLayout) {
    MakeEngine(5);
    engine->preferredLayout = 2;
    MakeModel(DisplayMode::Automatic, Size(1000, 700));
    EXPECT_EQ(DisplayMode::ContinuousBookView, dm->GetDisplayMode());

    delete dm;
    MakeEngine(5);
    engine->preferredLayout = 1;
    engine->preferNonContinuous = true;
    engine->isRightToLeft = true;
    MakeModel(DisplayMode::Automatic, Size(1000, 700));
    EXPECT_EQ(DisplayMode::Facing, dm->GetDisplayMode());
    // right to left: the columns are mirrored
    EXPECT_EQ(Rect(493, 200, 200, 300), Pos(1));
    EXPECT_EQ(Rect(287, 200, 200, 300), Pos(2));
}

TEST_F(ViewTest, OnePageDocumentInTwoColumns) {
    MakeEngine(1);
    MakeModel(DisplayMode::Facing, Size(1000, 700));
    // two equal columns (canvas 466), the page right-aligned in the first
    EXPECT_EQ(Rect(307, 200, 200, 300), Pos(1));
    delete dm;
    MakeEngine(1);
    MakeModel(DisplayMode::ContinuousBookView, Size(1000, 700));
    EXPECT_EQ(513, Pos(1).x);
}

TEST_F(ViewTest, ScrollBarRoomIsTakenOnlyWhenNeeded) {
    gGlobalPrefs->FixedPageUI.HideScrollbars = false;
    MakeModel(DisplayMode::Continuous, Size(1000, 700));
    int barDx = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(Size(1000 - barDx, 700), dm->GetViewPort().Size());
    EXPECT_EQ(1572, dm->GetCanvasSize().dy);
    EXPECT_TRUE(dm->NeedVScroll());
    EXPECT_FALSE(dm->NeedHScroll());

    // a page wider than the view at 600 % needs both bars
    dm->SetZoomVirtual(600.f, nullptr);
    int barDy = GetSystemMetrics(SM_CYHSCROLL);
    EXPECT_EQ(Size(1000 - barDx, 700 - barDy), dm->GetViewPort().Size());
    EXPECT_EQ(40 + 1200 + 20, dm->GetCanvasSize().dx);

    gGlobalPrefs->FixedPageUI.HideScrollbars = true;
    dm->Relayout(600.f, 0);
    EXPECT_EQ(Size(1000, 700), dm->GetViewPort().Size());
}

TEST_F(ViewTest, ZoomSteps) {
    // fit width 110 % (area 220 / 200), fit page 80 % (area 240 / 300)
    MakeModel(DisplayMode::SinglePage, Size(280, 280));
    EXPECT_EQ(kZoomFitWidth, dm->GetNextZoomStep(kZoomMax));
    dm->SetZoomVirtual(90.f, nullptr);
    EXPECT_EQ(100.f, dm->GetNextZoomStep(kZoomMax));
    dm->SetZoomVirtual(125.f, nullptr);
    EXPECT_EQ(kZoomFitWidth, dm->GetNextZoomStep(kZoomMin));
    EXPECT_EQ(150.f, dm->GetNextZoomStep(kZoomMax));
    EXPECT_EQ(125.f, dm->GetNextZoomStep(125.f));

    // fit page and fit width both 110 %: zooming out from 125 % gives fit page
    dm->SetViewPortSize(Size(280, 370));
    EXPECT_EQ(kZoomFitPage, dm->GetNextZoomStep(kZoomMin));

    gGlobalPrefs->ZoomIncrement = 10;
    dm->SetZoomVirtual(100.f, nullptr);
    EXPECT_FLOAT_EQ(110.f, dm->GetNextZoomStep(kZoomMax));
    EXPECT_FLOAT_EQ(100.f / 1.1f, dm->GetNextZoomStep(kZoomMin));
    EXPECT_FLOAT_EQ(105.f, dm->GetNextZoomStep(105.f));
    EXPECT_FLOAT_EQ(102.f, dm->GetNextZoomStep(102.f));
}

TEST_F(ViewTest, SetZoomVirtualClampsAndReports) {
    MakeModel(DisplayMode::Continuous, Size(1000, 700));
    cb.zoomUpdates.clear();
    dm->SetZoomVirtual(100000.f, nullptr);
    EXPECT_EQ(kZoomMax, dm->GetZoomVirtual(false));
    dm->SetZoomVirtual(1.f, nullptr);
    EXPECT_EQ(kZoomMin, dm->GetZoomVirtual(false));
    dm->SetZoomVirtual(-7.f, nullptr);
    EXPECT_EQ(kZoomMin, dm->GetZoomVirtual(false));
    dm->SetZoomVirtual(kZoomMin, nullptr); // the same zoom: nothing happens
    EXPECT_EQ((std::vector<float>{kZoomMax, kZoomMin}), cb.zoomUpdates);
    dm->SetZoomVirtual(kZoomFitWidth, nullptr);
    EXPECT_FLOAT_EQ(940.f / 200.f, dm->zoomReal);
    EXPECT_FLOAT_EQ(470.f, dm->GetZoomVirtual(true));
}

TEST_F(ViewTest, ZoomAroundAFixedPointKeepsItUnderTheMouse) {
    MakeModel(DisplayMode::Continuous, Size(300, 700));
    dm->GoToPage(2, 0, false, -1);
    Point mouse(150, 300);
    PointF before = dm->CvtFromScreen(mouse, 2);
    dm->SetZoomVirtual(200.f, &mouse);
    PointF after = dm->CvtFromScreen(mouse, 2);
    EXPECT_NEAR(before.x, after.x, 1.0);
    EXPECT_NEAR(before.y, after.y, 1.0);
}

TEST_F(ViewTest, FitContentKeepsZoomWithinHysteresis) {
    MakeEngine(3, SizeF(200, 300));
    MakeModel(DisplayMode::Continuous, Size(260, 1000), kZoomFitContent);
    // content is the whole page: area 200 / 200
    EXPECT_FLOAT_EQ(1.0f, dm->zoomReal);
    // a slightly larger content zoom (within 1 / 0.95) is not taken
    dm->GetPageInfo(1)->contentBox = RectF(0, 0, 195, 300);
    dm->UpdateZoomReal(kZoomFitContent);
    EXPECT_FLOAT_EQ(1.0f, dm->zoomReal);
    // a clearly larger one is
    dm->GetPageInfo(1)->contentBox = RectF(0, 0, 100, 150);
    dm->UpdateZoomReal(kZoomFitContent);
    EXPECT_FLOAT_EQ(2.0f, dm->zoomReal);
    // a smaller one at once
    dm->GetPageInfo(1)->contentBox = RectF(0, 0, 195, 300);
    dm->UpdateZoomReal(kZoomFitContent);
    EXPECT_FLOAT_EQ(200.f / 195.f, dm->zoomReal);
    // never above 8
    dm->GetPageInfo(1)->contentBox = RectF(0, 0, 5, 5);
    dm->UpdateZoomReal(kZoomFitContent);
    EXPECT_FLOAT_EQ(8.0f, dm->zoomReal);
}

TEST_F(ViewTest, PresentationRestoresModeAndZoom) {
    MakeModel(DisplayMode::ContinuousFacing, Size(1000, 700), 125.f);
    dm->SetPresentationMode(true);
    EXPECT_EQ(DisplayMode::SinglePage, dm->GetDisplayMode());
    EXPECT_EQ(kZoomFitPage, dm->GetZoomVirtual(false));
    EXPECT_EQ(0, dm->windowMargin.top);
    dm->SetZoomVirtual(300.f, nullptr);
    dm->SetPresentationMode(false);
    EXPECT_EQ(DisplayMode::ContinuousFacing, dm->GetDisplayMode());
    EXPECT_EQ(125.f, dm->GetZoomVirtual(false));
    EXPECT_EQ(kMarginTop, dm->windowMargin.top);
}

TEST_F(ViewTest, RotationSwapsPageExtents) {
    MakeModel(DisplayMode::Continuous, Size(1000, 700));
    dm->GoToPage(3, false);
    dm->RotateBy(90);
    EXPECT_EQ(90, dm->GetRotation());
    EXPECT_EQ(Size(300, 200), Pos(1).Size());
    EXPECT_EQ(3, dm->CurrentPageNo());
    dm->RotateBy(-450);
    EXPECT_EQ(0, dm->GetRotation());
    dm->RotateBy(360); // no change: reported and ignored
    EXPECT_EQ(0, dm->GetRotation());
}

// A layout turns each page's box by the rotation once: fitting the zoom,
// placing the rows and the pass again for a scroll bar's room used to ask
// the engine three times a page, most of a long document's layout. A turned
// size kept from another rotation is never used: pages of two shapes land
// where they did after a turn and back.
TEST_F(ViewTest, ALayoutTurnsEachPageOnceForItsRotation) {
    constexpr int kPages = 200;
    gGlobalPrefs->FixedPageUI.HideScrollbars = false;
    MakeEngine(kPages);
    for (int p = 2; p <= kPages; p += 2) {
        engine->boxes[p - 1] = RectF(0, 0, 400, 250);
    }
    dm = new DisplayModel(engine, &cb);
    dm->SetInitialViewSettings(DisplayMode::Continuous, 1, Size(1000, 700), kScreenDpi);
    struct {
        float zoom;
        int rotation;
        int turns; // at most, for the whole layout
    } cases[] = {
        {kZoomFitWidth, 0, kPages}, {kZoomFitWidth, 0, 0}, {kZoomFitPage, 0, 0},
        {kZoomFitWidth, 90, kPages}, {100.f, 90, 0},     {kZoomFitWidth, 0, kPages},
    };
    std::vector<Rect> firstLayout;
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " rotation " << c.rotation);
        engine->transformCount = 0;
        dm->Relayout(c.zoom, c.rotation);
        EXPECT_LE(engine->transformCount, c.turns);
        EXPECT_TRUE(dm->NeedVScroll());
        EXPECT_EQ(c.rotation == 0 ? SizeF(400, 250) : SizeF(250, 400), dm->PageSizeAfterRotation(2));
        if (c.zoom == kZoomFitWidth && c.rotation == 0) {
            std::vector<Rect> layout;
            for (int p = 1; p <= kPages; p++) {
                layout.push_back(Pos(p));
            }
            if (firstLayout.empty()) {
                firstLayout = layout;
            }
            EXPECT_EQ(firstLayout, layout);
        }
    }
}

// A book view pairs a page with the one before it, a facing view with the
// one after it: going from book view to facing moves on a page, so that the
// reader sees the next pages, not again the page before (the place: the
// row's first page, the row centred in the view it fits in).
TEST_F(ViewTest, SwitchingBookViewToFacingMovesOnAPage) {
    // book view rows (1), (2, 3), (4, 5), (6); facing (1, 2), (3, 4), (5, 6)
    MakeEngine(6);
    MakeModel(DisplayMode::BookView, Size(1000, 700), 100.f, 3);
    cb.pageChanges.clear();
    dm->GoToPage(3, false);
    auto centred = [&](int page) { return ViewPlace{page, -(700 - Pos(page).dy) / 2, dm->GetViewPort().x}; };
    // the row (2, 3) is named by its first page
    EXPECT_EQ(centred(2), PlaceNow());
    EXPECT_EQ((std::vector<int>{2}), cb.pageChanges);
    // (2, 3) becomes (3, 4)
    dm->SetDisplayMode(DisplayMode::Facing, false);
    EXPECT_EQ(centred(3), PlaceNow());
    EXPECT_TRUE(dm->PageShown(4));
    EXPECT_FALSE(dm->PageShown(2));
    // back again the page stays: (3, 4) becomes (2, 3)
    dm->SetDisplayMode(DisplayMode::BookView, false);
    EXPECT_EQ(centred(2), PlaceNow());
    EXPECT_TRUE(dm->PageShown(3));
    // the last page has no page after it: it stays, in the row (5, 6)
    dm->GoToPage(6, false);
    ASSERT_EQ(6, dm->CurrentPageNo());
    dm->SetDisplayMode(DisplayMode::Facing, false);
    EXPECT_EQ(centred(5), PlaceNow());
    EXPECT_TRUE(dm->PageShown(6));
    dm->SetDisplayMode(DisplayMode::Continuous, false);
    dm->SetDisplayMode(DisplayMode::SinglePage, true);
    EXPECT_EQ(DisplayMode::Continuous, dm->GetDisplayMode());
}

namespace {
// counts its own destruction, for the model's ownership of its synchroniser
class CountingSynchronizer : public Synchronizer {
  public:
    int* deleted;
    explicit CountingSynchronizer(int* deleted) : Synchronizer("C:\\doc.pdfsync", nullptr), deleted(deleted) {}
    ~CountingSynchronizer() override { (*deleted)++; }
    int DocToSource(int, Point, char**, int*, int*) override { return 1; }
    int SourceToDoc(const char*, int, int, int*, std::vector<Rect>&) override { return 1; }
};
} // namespace

TEST_F(ViewTest, ModelDeletesItsSynchronizer) {
    MakeModel(DisplayMode::Continuous, Size(1000, 700));
    EXPECT_EQ(nullptr, dm->pdfSync);
    int deleted = 0;
    dm->pdfSync = new CountingSynchronizer(&deleted);
    delete dm;
    dm = nullptr;
    EXPECT_EQ(1, deleted);
}
