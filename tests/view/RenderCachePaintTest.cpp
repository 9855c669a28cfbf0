// Tiles and painting from the render cache: tile resolution, pixels painted
// from bitmaps of the current and of other zooms, and the walk of the tile
// tree after a zoom-out.
#include "RenderCacheTestUtil.h"

namespace {

const TilePosition kWholePage(0, 0, 0);
const COLORREF kBackground = RGB(0xFF, 0, 0xFF);

} // namespace

TEST_F(RenderCacheTest, TileResolutionFollowsPageSizeZoomAndClipping) {
    struct {
        SizeF page;
        Size viewPort;
        float zoom;
        bool clip;
        Size maxTile;
        u16 res;
    } cases[] = {
        // fits the screen at fit page: one bitmap
        {SizeF(200, 300), Size(800, 600), kZoomFitPage, true, Size(1919, 1079), 0},
        // three tile sizes each way at 400 %: halved to 1.5, still one tile...
        {SizeF(150, 150), Size(400, 400), 400.f, false, Size(199, 199), 0},
        // ...but an engine that renders parts cheaply gets 16 tiles
        {SizeF(150, 150), Size(400, 400), 400.f, true, Size(199, 199), 2},
        {SizeF(150, 150), Size(400, 400), kZoomFitWidth, true, Size(199, 199), 0},
        // row and column are 16-bit: the resolution stops at 16
        {SizeF(20000, 20000), Size(400, 400), 6400.f, true, Size(0, 0), kMaxTileRes},
    };
    for (auto& c : cases) {
        delete dm;
        dm = nullptr;
        MakeEngine(2, c.page);
        engine->clipOptimizations = c.clip;
        MakeModel(DisplayMode::SinglePage, c.viewPort, c.zoom);
        rc->maxTileSize = c.maxTile;
        EXPECT_EQ(c.res, rc->GetTileRes(dm, 1)) << c.page.dx << " at " << c.zoom << " clip " << c.clip;
    }
}

TEST_F(RenderCacheTest, PaintsTheCachedPageAndStretchesAnOldZoomWhileTheNewRenders) {
    MakeRenderModel(3, Size(400, 400), false);
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRepaints(1);

    PageInfo* pi = dm->GetPageInfo(1);
    Rect window(0, 0, 400, 400);
    PaintTarget t(Size(400, 400), kBackground);
    bool outOfDate = true;
    EXPECT_EQ(0, rc->Paint(t.hdc, pi->pageOnScreen.Intersect(window), dm, 1, pi, &outOfDate));
    EXPECT_FALSE(outOfDate);
    Point tl = pi->pageOnScreen.TL();
    EXPECT_TRUE(ColorNear(FakeRenderColor(1, 1.f, 30.5f), t.At(tl.x + 30, tl.y + 5)));

    // zoomed in, the new render waits at the gate: the old bitmap is drawn
    // stretched to twice its size in its place
    engine->gateRenders = true;
    dm->SetZoomVirtual(200.f, nullptr);
    pi = dm->GetPageInfo(1);
    tl = pi->pageOnScreen.TL();
    t.Fill(kBackground);
    EXPECT_EQ(0, rc->Paint(t.hdc, pi->pageOnScreen.Intersect(window), dm, 1, pi, &outOfDate));
    EXPECT_FALSE(outOfDate);
    EXPECT_TRUE(ColorNear(FakeRenderColor(1, 1.f, 30.f), t.At(tl.x + 60, tl.y + 10)));
    EXPECT_TRUE(ColorNear(FakeRenderColor(1, 1.f, 90.f), t.At(tl.x + 180, tl.y + 190)));

    // Paint asked for the missing tile; once it is there it is drawn 1:1
    WaitRenderStarted();
    SetEvent(engine->renderGate);
    WaitRepaints(1);
    t.Fill(kBackground);
    EXPECT_EQ(0, rc->Paint(t.hdc, pi->pageOnScreen.Intersect(window), dm, 1, pi, &outOfDate));
    EXPECT_TRUE(ColorNear(FakeRenderColor(1, 2.f, 30.25f), t.At(tl.x + 60, tl.y + 10), 1));
    TilePosition tile = kWholePage;
    EXPECT_FALSE(rc->Exists(dm, 1, 0, 1.f, &tile));

    // only the right half is asked for: it shows the right half of the
    // page, and nothing is drawn outside it
    Rect rightHalf(tl.x + 100, tl.y, 100, 200);
    t.Fill(kBackground);
    EXPECT_EQ(0, rc->Paint(t.hdc, rightHalf.Intersect(window), dm, 1, pi, &outOfDate));
    EXPECT_TRUE(ColorNear(FakeRenderColor(1, 2.f, 75.25f), t.At(tl.x + 150, tl.y + 10), 1));
    EXPECT_EQ(kBackground, t.At(tl.x + 50, tl.y + 10));
}

TEST_F(RenderCacheTest, OutdatedStandInsFailedRendersAndRemoteSessions) {
    MakeRenderModel(3, Size(400, 400), false);
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRepaints(1);
    engine->failRenders = true;
    rc->RequestRendering(dm, 2, kWholePage);
    WaitRepaints(1);
    PaintTarget t(Size(400, 400), kBackground);
    Rect window(0, 0, 400, 400);

    PageInfo* pi2 = dm->GetPageInfo(2);
    bool outOfDate = false;
    EXPECT_EQ(kRenderDelayFailed, rc->Paint(t.hdc, pi2->pageOnScreen.Intersect(window), dm, 2, pi2, &outOfDate));

    // after a re-render is asked for, the old bitmap is an outdated stand-in
    engine->failRenders = false;
    engine->gateRenders = true;
    rc->KeepForDisplayModel(dm, dm);
    PageInfo* pi = dm->GetPageInfo(1);
    Point tl = pi->pageOnScreen.TL();
    EXPECT_EQ(0, rc->Paint(t.hdc, pi->pageOnScreen.Intersect(window), dm, 1, pi, &outOfDate));
    EXPECT_TRUE(outOfDate);
    EXPECT_TRUE(ColorNear(FakeRenderColor(1, 1.f, 30.5f), t.At(tl.x + 30, tl.y + 5)));
    WaitRenderStarted();

    // over a remote connection no stand-in is drawn: the page waits
    rc->isRemoteSession = true;
    t.Fill(kBackground);
    int delay = rc->Paint(t.hdc, pi->pageOnScreen.Intersect(window), dm, 1, pi, &outOfDate);
    EXPECT_GE(delay, 1);
    EXPECT_LT(delay, kRenderDelayFailed);
    EXPECT_EQ(kBackground, t.At(tl.x + 30, tl.y + 5));
}

TEST_F(RenderCacheTest, AfterAZoomOutPaintVisitsOnlyTilesThatHoldCachedBitmaps) {
    MakeRenderModel(2, Size(400, 400), true);
    // a fine tile left from a deep zoom: resolution 8, 65,536 tiles a page
    const u16 deepRes = 8;
    PageRenderRequest req;
    req.dm = dm;
    req.pageNo = 1;
    req.zoom = 64.f;
    req.tile = TilePosition(deepRes, 200, 13);
    RectF area(0, 0, 1, 1);
    engine->gateRenders = false;
    RenderPageArgs args(1, 1.f, 0, &area);
    rc->Add(req, engine->RenderPage(args));
    engine->gateRenders = true;

    PageInfo* pi = dm->GetPageInfo(1);
    PaintTarget t(Size(400, 400), kBackground);
    engine->transformCount = 0;
    bool outOfDate = false;
    rc->Paint(t.hdc, pi->pageOnScreen.Intersect(Rect(0, 0, 400, 400)), dm, 1, pi, &outOfDate);
    // the path down to the cached tile, not every tile of every resolution
    EXPECT_LT(engine->transformCount, 4 * deepRes + 20);
    // the whole page at the new zoom was asked for
    TilePosition whole = kWholePage;
    EXPECT_NE(kRenderDelayUndefined, rc->GetRenderDelay(dm, 1, whole));
}
