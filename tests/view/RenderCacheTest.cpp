// The render cache's queue, render thread, cancelling, eviction and shut-down,
// with renders gated by events.
#include "RenderCacheTestUtil.h"

#include <tlhelp32.h>

#include <algorithm>

#include "engines/MupdfAllocator.h"

namespace {

const TilePosition kWholePage(0, 0, 0);

int ThreadsOfThisProcess() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int n = 0;
    THREADENTRY32 te{};
    te.dwSize = sizeof(te);
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
        n += te.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    }
    CloseHandle(snap);
    return n;
}

// waits until the process runs n threads; the count last seen
int WaitForThreadCount(int n) {
    int seen = ThreadsOfThisProcess();
    for (DWORD start = GetTickCount(); seen != n && GetTickCount() - start < kFakeGateTimeoutMs;) {
        Sleep(20);
        seen = ThreadsOfThisProcess();
    }
    return seen;
}

} // namespace

TEST_F(RenderCacheTest, QueueDropsTheOldestAndReusesQueuedTiles) {
    MakeRenderModel(20, Size(400, 1200), true);
    // the thread is busy with page 1 until the gate opens
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRenderStarted();

    ThumbRecord thumbs[MAX_PAGE_REQUESTS + 1];
    for (int i = 0; i <= MAX_PAGE_REQUESTS; i++) {
        rc->RenderWithCallback(dm, 2 + i, 0, 1.f, RectF(0, 0, 10, 10), &thumbs[i].cb);
    }
    // the ninth request pushed out the oldest, whose callback got null at once
    EXPECT_EQ(1, thumbs[0].calls);
    EXPECT_FALSE(thumbs[0].gotBitmap);
    EXPECT_EQ(cb.uiThread, thumbs[0].thread);
    for (int i = 1; i <= MAX_PAGE_REQUESTS; i++) {
        EXPECT_EQ(0, thumbs[i].calls) << i;
    }
    EXPECT_EQ((std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}), QueuedPages());

    rc->ClearQueueForDisplayModel(dm);
    EXPECT_TRUE(QueuedPages().empty());
    for (int i = 1; i <= MAX_PAGE_REQUESTS; i++) {
        EXPECT_EQ(1, thumbs[i].calls) << i;
        EXPECT_FALSE(thumbs[i].gotBitmap) << i;
    }

    struct {
        int pageNo;
        float zoom;
        std::vector<int> queue;
    } steps[] = {
        {2, 100.f, {2}},
        {3, 100.f, {2, 3}},
        {4, 100.f, {2, 3, 4}},
        // queued already: trades places with the newest, which renders next
        {2, 100.f, {4, 3, 2}},
        {2, 100.f, {4, 3, 2}},
        // queued at another zoom: updated where it is
        {3, 200.f, {4, 3, 2}},
    };
    for (auto& step : steps) {
        if (dm->GetZoomVirtual(false) != step.zoom) {
            dm->SetZoomVirtual(step.zoom, nullptr);
        }
        rc->RequestRendering(dm, step.pageNo, kWholePage, false);
        EXPECT_EQ(step.queue, QueuedPages()) << "page " << step.pageNo;
    }
    EnterCriticalSection(rc->requestAccess);
    EXPECT_EQ(1.f, rc->requests[0].zoom);
    EXPECT_EQ(2.f, rc->requests[1].zoom);
    LeaveCriticalSection(rc->requestAccess);

    SetEvent(engine->renderGate);
    WaitRepaints(4);
    // the newest request first
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), RenderOrder());
    TilePosition tile = kWholePage;
    EXPECT_TRUE(rc->Exists(dm, 3, 0, 2.f, &tile));
    EXPECT_EQ(4, cb.postedRepaints);
}

TEST_F(RenderCacheTest, TheTileBeingRenderedIsNotQueuedAgainUnlessTheZoomChanged) {
    MakeRenderModel(3, Size(400, 400), true);
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRenderStarted();

    rc->RequestRendering(dm, 1, kWholePage);
    EXPECT_TRUE(QueuedPages().empty());

    dm->SetZoomVirtual(200.f, nullptr);
    rc->RequestRendering(dm, 1, kWholePage);
    // the new zoom's request is queued, or the render thread, freed by the
    // old render's abort, has already taken it
    EnterCriticalSection(rc->requestAccess);
    bool queued = rc->requestCount == 1 && rc->requests[0].pageNo == 1 && rc->requests[0].zoom == 2.f;
    bool taken = rc->requestCount == 0 && rc->curReq && rc->curReq->pageNo == 1 && rc->curReq->zoom == 2.f;
    LeaveCriticalSection(rc->requestAccess);
    EXPECT_TRUE(queued || taken);
    // the old render gave up; the new one starts
    WaitRenderStarted();
    EXPECT_EQ(1, engine->abortedRenders);

    SetEvent(engine->renderGate);
    WaitRepaints(1);
    TilePosition tile = kWholePage;
    EXPECT_TRUE(rc->Exists(dm, 1, 0, 2.f, &tile));
    EXPECT_FALSE(rc->Exists(dm, 1, 0, 1.f, &tile));
    // the aborted render delivered nothing
    EXPECT_EQ(1, cb.postedRepaints);
}

// A render aborted for a new zoom whose own request then left the queue (a
// full queue gave it up for pane pictures) delivers nothing, and nothing
// would ask for its tile again: the window is told to repaint, and its
// paint asks for the page anew.
TEST_F(RenderCacheTest, AnAbortedTileThatNothingAsksForAgainRepaintsTheWindow) {
    MakeRenderModel(30, Size(400, 250), true);
    // the test asks for every tile itself
    cb.renderCache = nullptr;
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRenderStarted();
    // held by the test, the request lock keeps the render thread, back from
    // the aborted render, from looking at the queue before it is full
    EnterCriticalSection(rc->requestAccess);
    dm->SetZoomVirtual(200.f, nullptr);
    rc->RequestRendering(dm, 1, kWholePage);
    ThumbRecord thumbs[MAX_PAGE_REQUESTS];
    for (int i = 0; i < MAX_PAGE_REQUESTS; i++) {
        rc->RenderWithCallback(dm, 10 + i, 0, 0.5f, RectF(0, 0, 10, 10), &thumbs[i].cb);
    }
    // no ASSERT while the lock is held: returning with it would leave the
    // render thread blocked and the test's end waiting for it
    EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17}), QueuedPages());
    LeaveCriticalSection(rc->requestAccess);

    SetEvent(engine->renderGate);
    WaitRepaints(1);
    EXPECT_EQ(1, engine->abortedRenders);
    for (ThumbRecord& t : thumbs) {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t.called, kFakeGateTimeoutMs));
    }
    ASSERT_TRUE(WaitIdle());
    uitask::DrainQueue();
    while (WaitForSingleObject(cb.repaintPosted, 0) == WAIT_OBJECT_0) {
    }
    TilePosition tile = kWholePage;
    EXPECT_FALSE(rc->Exists(dm, 1, 0, 2.f, &tile));
    // the repaint's paint asks again
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRepaints(1);
    EXPECT_TRUE(rc->Exists(dm, 1, 0, 2.f, &tile));
}

// The render thread takes the newest request, whatever it is for: a tile
// asked for again trades places with the newest one. A tile whose page is
// no longer near the view when its turn comes is dropped unrendered.
TEST_F(RenderCacheTest, TheNewestRequestRendersFirstAndFarTilesAreDropped) {
    // pages 1-3 are on screen, page 4 is next to them, page 5 is not
    MakeRenderModel(30, Size(400, 250), true);
    cb.renderCache = nullptr;
    ASSERT_TRUE(dm->PageVisible(3));
    ASSERT_TRUE(dm->PageVisibleNearby(4));
    ASSERT_FALSE(dm->PageVisibleNearby(5));
    // the thread is busy with a pane's picture until the gate opens
    engine->gatePage = 20;
    ThumbRecord busy;
    rc->RenderWithCallback(dm, 20, 0, 0.5f, RectF(0, 0, 10, 10), &busy.cb);
    WaitRenderStarted();

    for (int pageNo : {1, 2, 3, 5, 4}) {
        rc->RequestRendering(dm, pageNo, kWholePage, false);
    }
    for (int pageNo : {3, 2, 1}) {
        rc->RequestRendering(dm, pageNo, kWholePage, false);
    }
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 1}), QueuedPages());
    ThumbRecord thumb;
    rc->RenderWithCallback(dm, 10, 0, 0.5f, RectF(0, 0, 10, 10), &thumb.cb);

    SetEvent(engine->renderGate);
    for (ThumbRecord* t : {&busy, &thumb}) {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t->called, kFakeGateTimeoutMs));
        EXPECT_TRUE(t->gotBitmap);
    }
    ASSERT_TRUE(WaitIdle());
    // page 5's turn came while pages 1-3 were shown: never drawn
    EXPECT_EQ((std::vector<int>{20, 10, 1, 4, 3, 2}), RenderOrder());
    EXPECT_FALSE(rc->Exists(dm, 5, 0));
}

// A page drawn ahead of the view is stored without a repaint of the window:
// nothing on screen changed, and the paint that brings the page there
// finds its bitmap.
TEST_F(RenderCacheTest, APageDrawnAheadOfTheViewRepaintsNothing) {
    // pages 1-3 are on screen, page 4 is next to them
    MakeRenderModel(30, Size(400, 250), false);
    cb.renderCache = nullptr;
    ASSERT_FALSE(dm->PageVisible(4));
    rc->RequestRendering(dm, 4, kWholePage);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(rc->Exists(dm, 4, dm->GetRotation()));
    uitask::DrainQueue();
    EXPECT_EQ(0, cb.postedRepaints.load());
}

// Going to the last page: the page that fills the view, the sliver of the
// page above it and the neighbour before are each rendered once, however
// the render thread's takes fall between the requests.
TEST_F(RenderCacheTest, GoingToThePageRendersItsScreenAndTheNeighbourOnce) {
    // page 30 fills the view, 12 pixels of page 29 show above it
    MakeRenderModel(30, Size(400, 150), true);
    cb.dm = dm;
    dm->GoToPage(30, false);
    ASSERT_TRUE(dm->PageVisible(29));
    ASSERT_LT(dm->GetPageInfo(29)->visibleRatio, 0.5f);
    ASSERT_EQ(1.0f, dm->GetPageInfo(30)->visibleRatio);
    WaitRenderStarted();
    SetEvent(engine->renderGate);
    // page 28 is drawn ahead of the view: it repaints nothing
    WaitRepaints(2);
    ASSERT_TRUE(WaitIdle());
    std::vector<int> order = RenderOrder();
    std::sort(order.begin(), order.end());
    EXPECT_EQ((std::vector<int>{28, 29, 30}), order);
}

// A page on screen whose render does not end (or not soon) must not keep
// the other pages on screen blank: past its allowance it makes way for them
// and renders again after them, with twice the allowance each time. One
// that had to make way again and again is taken for a page that never ends
// and shows as one that cannot be rendered.
TEST_F(RenderCacheTest, ALongRenderMakesWayForTheOtherPagesOnScreen) {
    // pages 1-3 are on screen; page 2 renders until its abort
    MakeRenderModel(30, Size(400, 250), true);
    cb.renderCache = nullptr;
    engine->gatePage = 2;
    rc->preemptAfterMs = 200;
    rc->RequestRendering(dm, 2, kWholePage);
    struct {
        int waiting;
        DWORD allowance;
        // the third time page 2 is given up on, and repainted as failed
        int repaints;
    } steps[] = {{1, 200, 1}, {3, 400, 1}, {1, 800, 2}};
    for (auto& step : steps) {
        SCOPED_TRACE(step.waiting);
        WaitRenderStarted();
        DWORD start = engine->lastRenderStartedAt;
        rc->FreePage(dm, step.waiting, nullptr);
        rc->RequestRendering(dm, step.waiting, kWholePage, false);
        WaitRepaints(step.repaints);
        EXPECT_GE(GetTickCount() - start, step.allowance - 50) << "it made way before its time";
        EXPECT_TRUE(rc->Exists(dm, step.waiting, 0));
    }
    EXPECT_EQ(kMaxPreemptions, engine->abortedRenders.load());
    EXPECT_EQ((std::vector<int>{2, 1, 2, 3, 2, 1}), RenderOrder());
    BitmapCacheEntry* failed = rc->Find(dm, 2, 0);
    ASSERT_NE(nullptr, failed);
    EXPECT_EQ(nullptr, failed->bitmap);
    rc->DropCacheEntry(failed);
    EXPECT_EQ(0, rc->abandonedThreads);
}

// A render past its allowance with a page on screen waiting behind it is
// drawn once, before that page, when the engine says it surely ends (it
// draws a page it has read whole: only slow, it would draw again from the
// start after the others, and the page the user waits for would come last)
// or when it ended its page whole as it was asked to make way (the abort
// came too late to stop it).
TEST_F(RenderCacheTest, ARenderThatSurelyEndsOrEndedWholeIsNotDrawnAgain) {
    // pages 1-3 are on screen; page 2 waits at the gate
    MakeRenderModel(30, Size(400, 250), true);
    cb.renderCache = nullptr;
    engine->gatePage = 2;
    rc->preemptAfterMs = 0;
    const struct {
        const char* what;
        bool endsSurely;
        bool ignoresAbort;
    } cases[] = {{"it surely ends", true, false}, {"it ends its page whatever the abort", false, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        rc->FreeForDisplayModel(dm);
        engine->endsSurely = c.endsSurely;
        engine->ignoreAbort = c.ignoresAbort;
        ResetEvent(engine->renderGate);
        size_t renderedBefore = RenderOrder().size();
        rc->RequestRendering(dm, 2, kWholePage);
        WaitRenderStarted();
        rc->RequestRendering(dm, 1, kWholePage, false);
        // the watchdog's look, past any allowance
        EnterCriticalSection(rc->requestAccess);
        rc->PreemptLongRender();
        LeaveCriticalSection(rc->requestAccess);
        SetEvent(engine->renderGate);
        WaitRepaints(2);
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(rc->Exists(dm, 2, 0));
        EXPECT_TRUE(rc->Exists(dm, 1, 0));
        EXPECT_EQ(0, engine->abortedRenders.load());
        std::vector<int> order = RenderOrder();
        order.erase(order.begin(), order.begin() + renderedBefore);
        EXPECT_EQ((std::vector<int>{2, 1}), order);
    }
}

// Text is extracted for hover, selection and search, but a page waiting to
// be shown goes first: no text before a page's render, none while a tile of
// a page on screen waits, then the text of every page on screen that has
// rendered. A page not rendered yet may be one whose contents never end,
// and an extraction cannot be stopped: its text waits for its render.
TEST_F(RenderCacheTest, TextIsExtractedOnceThePagesOnScreenAreRendered) {
    // pages 1-3 are on screen
    MakeRenderModel(30, Size(400, 250), true);
    cb.renderCache = nullptr;
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRenderStarted();
    rc->RequestRendering(dm, 2, kWholePage, false);
    SetEvent(engine->renderGate);
    WaitRepaints(2);
    auto waitForText = [&](int pageNo) {
        DWORD start = GetTickCount();
        while (!dm->textCache->HasTextForPage(pageNo) && GetTickCount() - start < kFakeGateTimeoutMs) {
            Sleep(5);
        }
    };
    waitForText(2);
    rc->RequestRendering(dm, 3, kWholePage, false);
    WaitRepaints(1);
    waitForText(3);
    EnterCriticalSection(&engine->renderOrderLock);
    std::vector<std::string> work = engine->workOrder;
    LeaveCriticalSection(&engine->renderOrderLock);
    EXPECT_EQ((std::vector<std::string>{"render 1", "render 2", "text 1", "text 2", "render 3", "text 3"}), work);
}

// A full queue gives up its oldest request for a new one. When that was a
// tile of a page on screen, its window is repainted once the render thread
// has rendered its next request, and its paint asks for the tile again; the
// same when a paint finds the queue full. Without it the page stayed blank
// until something else repainted.
TEST_F(RenderCacheTest, AFullQueueDropsTheOldestAndItsWindowPaintsAgain) {
    MakeRenderModel(30, Size(400, 250), true);
    cb.renderCache = nullptr;
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRenderStarted();

    // two other windows: one whose tile a full queue gives up, one whose
    // paint finds the queue full
    RecordingCallback cbDropped;
    RecordingCallback cbPainted;
    auto makeModel = [](RecordingCallback* modelCb) {
        auto* m = new DisplayModel(new FakeEngine(3, SizeF(kRenderPageDx, kRenderPageDy)), modelCb);
        m->SetInitialViewSettings(DisplayMode::Continuous, 1, Size(400, 250), kScreenDpi);
        m->SetZoomVirtual(100.f, nullptr);
        return m;
    };
    DisplayModel* dropped = makeModel(&cbDropped);
    DisplayModel* painted = makeModel(&cbPainted);
    rc->RequestRendering(dropped, 1, kWholePage, false);
    ThumbRecord thumbs[MAX_PAGE_REQUESTS];
    for (int i = 0; i < MAX_PAGE_REQUESTS; i++) {
        rc->RenderWithCallback(dm, 10 + i, 0, 0.5f, RectF(0, 0, 10, 10), &thumbs[i].cb);
    }
    EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17}), QueuedPages());
    EXPECT_FALSE(rc->HasRoomForTile(painted));
    PaintTarget target(Size(400, 250), RGB(0, 0, 0));
    bool cue = false;
    EXPECT_EQ(kRenderDelayUndefined, rc->Paint(target.hdc, Rect(0, 0, 400, 250), painted, 1,
                                               painted->GetPageInfo(1), &cue));
    EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17}), QueuedPages());
    // no repaint before a render made room: a full queue makes no storm of paints
    uitask::DrainQueue();
    EXPECT_EQ(0, cbDropped.postedRepaints);
    EXPECT_EQ(0, cbPainted.postedRepaints);

    SetEvent(engine->renderGate);
    for (RecordingCallback* owed : {&cbDropped, &cbPainted}) {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(owed->repaintPosted, kFakeGateTimeoutMs));
    }
    for (ThumbRecord& t : thumbs) {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t.called, kFakeGateTimeoutMs));
    }
    WaitRepaints(1);
    uitask::DrainQueue();
    EXPECT_EQ(1, cbDropped.postedRepaints);
    EXPECT_EQ(1, cbPainted.postedRepaints);
    // the repaint's paint asks again, and this time the tile comes
    EXPECT_NE(0, rc->Paint(target.hdc, Rect(0, 0, 400, 250), painted, 1, painted->GetPageInfo(1), &cue));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(cbPainted.repaintPosted, kFakeGateTimeoutMs));
    EXPECT_TRUE(rc->Exists(painted, 1, 0));
    for (DisplayModel* m : {dropped, painted}) {
        rc->CancelRendering(m);
        rc->FreeForDisplayModel(m);
        delete m;
    }
    uitask::DrainQueue();
}

TEST_F(RenderCacheTest, CancelWaitsForTheBlockedRenderAndLeavesNothingOfTheModel) {
    MakeRenderModel(5, Size(400, 600), true);
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRenderStarted();
    rc->RequestRendering(dm, 2, kWholePage, false);
    rc->RequestRendering(dm, 3, kWholePage, false);
    ThumbRecord thumb;
    rc->RenderWithCallback(dm, 4, 0, 1.f, RectF(0, 0, 10, 10), &thumb.cb);
    ASSERT_EQ(3u, QueuedPages().size());
    int uiRepaints = cb.directRepaints;

    rc->CancelRendering(dm);

    // the blocked render was aborted and had ended before Cancel returned
    EXPECT_EQ(0, engine->rendersRunning);
    EXPECT_EQ(1, engine->abortedRenders);
    EXPECT_TRUE(QueuedPages().empty());
    EnterCriticalSection(rc->requestAccess);
    EXPECT_EQ(nullptr, rc->curReq);
    LeaveCriticalSection(rc->requestAccess);
    for (int pageNo = 1; pageNo <= 3; pageNo++) {
        EXPECT_FALSE(rc->Exists(dm, pageNo, 0)) << pageNo;
    }
    EXPECT_EQ(1, thumb.calls);
    EXPECT_FALSE(thumb.gotBitmap);
    // nothing was delivered, so nothing repaints; least of all from here
    uitask::DrainQueue();
    EXPECT_EQ(0, cb.postedRepaints);
    EXPECT_EQ(uiRepaints, cb.directRepaints);
}

// The render thread reads the model and its text cache until its request
// ends, past the repaint, through the text extraction after the render: a
// cancel waits for that too, since the model is freed right after it.
TEST_F(RenderCacheTest, CancelWaitsForTheTextExtractionThatFollowsARender) {
    MakeRenderModel(3, Size(400, 600), false);
    engine->gateTexts = true;
    rc->RequestRendering(dm, 1, kWholePage);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(engine->textStarted, kFakeGateTimeoutMs));

    rc->CancelRendering(dm);

    EXPECT_EQ(0, engine->textsRunning.load());
    EnterCriticalSection(rc->requestAccess);
    EXPECT_EQ(nullptr, rc->curReq);
    LeaveCriticalSection(rc->requestAccess);
}

TEST_F(RenderCacheTest, RendersOnItsOwnThreadAndMapsColoursExceptForImageCollections) {
    MakeRenderModel(2, Size(400, 400), false);
    rc->textColor = RGB(0, 0, 0);
    rc->backgroundColor = RGB(0x80, 0x80, 0x80);
    struct {
        bool imageCollection;
        bool mapped;
    } cases[] = {{false, true}, {true, false}};
    for (auto& c : cases) {
        engine->isImageCollection = c.imageCollection;
        rc->FreeForDisplayModel(dm);
        rc->RequestRendering(dm, 1, kWholePage);
        WaitRepaints(1);
        EXPECT_NE(cb.uiThread, engine->lastRenderThread.load());

        TilePosition tile = kWholePage;
        BitmapCacheEntry* e = rc->Find(dm, 1, 0, 1.f, &tile);
        ASSERT_NE(nullptr, e);
        ASSERT_NE(nullptr, e->bitmap);
        PaintTarget t(e->bitmap->GetSize(), RGB(0, 0, 0));
        e->bitmap->Blit(t.hdc, Rect(0, 0, e->bitmap->GetSize().dx, e->bitmap->GetSize().dy));
        COLORREF rendered = FakeRenderColor(1, 1.f, 60.5f);
        // white maps to the grey background: every channel about halves
        COLORREF expected = c.mapped ? RGB(GetRValue(rendered) * 0x80 / 0xFF, GetGValue(rendered) * 0x80 / 0xFF,
                                           GetBValue(rendered) * 0x80 / 0xFF)
                                     : rendered;
        EXPECT_TRUE(ColorNear(expected, t.At(60, 10))) << "image collection: " << c.imageCollection;
        rc->DropCacheEntry(e);
    }
    EXPECT_EQ(2, cb.postedRepaints);

    // a thumbnail's bitmap goes to its callback, on the render thread
    ThumbRecord thumb;
    rc->RenderWithCallback(dm, 2, 0, 0.5f, RectF(0, 0, kRenderPageDx, kRenderPageDy), &thumb.cb);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thumb.called, kFakeGateTimeoutMs));
    EXPECT_EQ(1, thumb.calls);
    EXPECT_TRUE(thumb.gotBitmap);
    EXPECT_NE(cb.uiThread, thumb.thread);
}

// The render thread posts its repaint before it takes the next request;
// a tile dropped from the cache and asked for again in that moment (as a
// render-quality change does) must render again, not count as in progress.
TEST_F(RenderCacheTest, ATileDroppedRightAfterItsRenderIsRenderedAgain) {
    MakeRenderModel(2, Size(400, 400), false);
    HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    cb.holdRepaintingThread = hold;
    rc->RequestRendering(dm, 1, kWholePage);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(cb.repaintPosted, kFakeGateTimeoutMs));
    // the render thread now waits inside the repaint, its request still
    // current but no longer pending
    EXPECT_EQ(kRenderDelayUndefined, rc->GetRenderDelay(dm, 1, kWholePage));
    rc->FreeForDisplayModel(dm);
    rc->RequestRendering(dm, 1, kWholePage);
    EXPECT_EQ(std::vector<int>{1}, QueuedPages());
    cb.holdRepaintingThread = nullptr;
    SetEvent(hold);
    WaitRepaints(1);
    TilePosition tile = kWholePage;
    BitmapCacheEntry* e = rc->Find(dm, 1, 0, 1.f, &tile);
    EXPECT_NE(nullptr, e);
    if (e) {
        rc->DropCacheEntry(e);
    }
    uitask::DrainQueue();
    CloseHandle(hold);
}

TEST_F(RenderCacheTest, AFullCacheEvictsOnlyEntriesNobodyPaints) {
    MakeRenderModel(300, Size(400, 400), false);
    auto* engine2 = new FakeEngine(300, SizeF(kRenderPageDx, kRenderPageDy));
    auto* dm2 = new DisplayModel(engine2, &cb);
    dm2->SetInitialViewSettings(DisplayMode::Continuous, 1, Size(400, 400), kScreenDpi);
    dm2->SetZoomVirtual(100.f, nullptr);

    auto add = [&](DisplayModel* model, FakeEngine* eng, int pageNo) {
        PageRenderRequest req;
        req.dm = model;
        req.pageNo = pageNo;
        req.zoom = 1.f;
        RectF area(0, 0, 10, 10);
        RenderPageArgs args(pageNo, 1.f, 0, &area);
        rc->Add(req, eng->RenderPage(args));
    };
    auto countOf = [&](DisplayModel* model) {
        int n = 0;
        for (int i = 0; i < rc->cacheCount; i++) {
            n += rc->cache[i]->dm == model ? 1 : 0;
        }
        return n;
    };
    // half another model's, half this model's pages far from the view
    for (int i = 0; i < MAX_BITMAPS_CACHED / 2; i++) {
        add(dm2, engine2, 1 + i);
        add(dm, engine, 100 + i);
    }
    ASSERT_EQ(MAX_BITMAPS_CACHED, rc->cacheCount);

    std::vector<BitmapCacheEntry*> held;
    for (int i = 0; i < MAX_BITMAPS_CACHED; i++) {
        held.push_back(rc->Find(rc->cache[i]->dm, rc->cache[i]->pageNo, 0));
    }
    int liveBefore = FakeEngine::liveBitmaps;
    add(dm, engine, 250);
    // every entry is being painted: the new bitmap is not kept, none is lost
    EXPECT_EQ(MAX_BITMAPS_CACHED, rc->cacheCount);
    EXPECT_EQ(liveBefore, FakeEngine::liveBitmaps);
    EXPECT_FALSE(rc->Exists(dm, 250, 0));
    for (BitmapCacheEntry* e : held) {
        EXPECT_FALSE(rc->DropCacheEntry(e));
    }

    // unheld, the first to go is this model's page away from the view
    add(dm, engine, 250);
    EXPECT_TRUE(rc->Exists(dm, 250, 0));
    EXPECT_EQ(MAX_BITMAPS_CACHED / 2, countOf(dm2));
    EXPECT_EQ(MAX_BITMAPS_CACHED / 2, countOf(dm));

    // an entry the cache let go of while it was painted is never dropped
    // by the cache again; the painter's release deletes it
    BitmapCacheEntry* painted = rc->Find(dm2, 1, 0);
    ASSERT_NE(nullptr, painted);
    rc->FreePage(dm2, 1, nullptr);
    EXPECT_EQ(-1, painted->cacheIdx);
    EXPECT_FALSE(rc->Exists(dm2, 1, 0));
    liveBefore = FakeEngine::liveBitmaps;
    rc->FreeForDisplayModel(dm2);
    EXPECT_EQ(liveBefore - (MAX_BITMAPS_CACHED / 2 - 1), FakeEngine::liveBitmaps);
    EXPECT_NE(nullptr, painted->bitmap->GetBitmap());
    EXPECT_TRUE(rc->DropCacheEntry(painted));
    EXPECT_EQ(liveBefore - MAX_BITMAPS_CACHED / 2, FakeEngine::liveBitmaps);
    delete dm2;
}

TEST_F(RenderCacheTest, ReduceTileSizeHalvesTheLongerSideDownTo200Pixels) {
    MakeRenderModel(2, Size(400, 400), false);
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRepaints(1);
    rc->maxTileSize = Size(400, 300);
    EXPECT_TRUE(rc->ReduceTileSize());
    EXPECT_EQ(Size(200, 300), rc->maxTileSize);
    EXPECT_EQ(0, rc->cacheCount);
    rc->maxTileSize = Size(400, 199);
    EXPECT_FALSE(rc->ReduceTileSize());
    EXPECT_EQ(Size(400, 199), rc->maxTileSize);
}

// Takes 5 seconds: the shut-down waits that long for a render that hangs.
TEST_F(RenderCacheTest, ShutdownThatTimesOutLeavesTheLocksToTheLiveThread) {
    MakeRenderModel(2, Size(400, 400), true);
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRenderStarted();
    HANDLE thread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), rc->renderThread, GetCurrentProcess(), &thread, SYNCHRONIZE,
                                FALSE, 0));

    EXPECT_FALSE(rc->WaitForShutdown());
    // the render ends late, stores its bitmap under the locks and the thread exits
    SetEvent(engine->renderGate);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, kFakeGateTimeoutMs));
    CloseHandle(thread);
    WaitRepaints(1);
    EXPECT_TRUE(rc->Exists(dm, 1, 0));
}

// The render thread starts with the cache and serves it until the shut-down,
// however long it waits for work. Each live thread costs the process about
// 1 MB under Wine: the watchdog runs only while a render needs one (a page
// on screen waits behind it, or it was aborted), and gives up on a stuck
// render, whose place a new render thread takes.
TEST_F(RenderCacheTest, TheRenderThreadLivesFromTheCachesStartToItsShutDown) {
    // pages 1-3 are on screen
    MakeRenderModel(3, Size(400, 250), true);
    EXPECT_EQ(1, rc->renderThreadStarts.load()) << "no render thread before the first request";
    int running = ThreadsOfThisProcess();
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRenderStarted();
    EXPECT_EQ(running, ThreadsOfThisProcess()) << "a render with nothing behind it runs unwatched";
    rc->RequestRendering(dm, 2, kWholePage, false);
    EXPECT_EQ(running + 1, ThreadsOfThisProcess()) << "a page on screen waits: the watchdog watches";
    SetEvent(engine->renderGate);
    WaitRepaints(2);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(running, WaitForThreadCount(running)) << "the watchdog kept without work";
    EXPECT_EQ(1, rc->renderThreadStarts.load());

    ResetEvent(engine->renderGate);
    // page 2's start, which nothing waited for
    ResetEvent(engine->renderStarted);
    HANDLE stuck = StartStuckRender(3);
    ASSERT_NE(nullptr, stuck);
    EXPECT_EQ(running, ThreadsOfThisProcess());
    rc->AbortCurrentRequest();
    EXPECT_EQ(running + 1, ThreadsOfThisProcess()) << "aborted: the watchdog watches";
    ThumbRecord thumb;
    rc->RenderWithCallback(dm, 1, 0, 0.25f, RectF(0, 0, 10, 10), &thumb.cb);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thumb.called, kGivenUpWithinMs));
    EXPECT_TRUE(thumb.gotBitmap);
    EXPECT_EQ(1, rc->abandonedThreads);
    EXPECT_EQ(2, rc->renderThreadStarts.load());
    WaitRepaints(1);
    SetEvent(engine->renderGate);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stuck, kFakeGateTimeoutMs));
    CloseHandle(stuck);
    EXPECT_EQ(running, WaitForThreadCount(running));

    // the window's clean-up, then the program's exit
    cb.renderCache = nullptr;
    rc->CancelRendering(dm);
    rc->FreeForDisplayModel(dm);
    EXPECT_TRUE(rc->WaitForShutdown());
    EXPECT_EQ(running - 1, WaitForThreadCount(running - 1));
}

// An engine that never looks at its cookie: the aborted render is given up
// on, a request after it renders on a new thread, the page shows as one that
// cannot be rendered (not asked for again), and the old thread, when its
// engine returns at last, touches nothing of the cache, here already gone.
// Until then the thread keeps a reference to its engine: closing the
// document must not delete the engine under it.
TEST_F(RenderCacheTest, ARenderThatIgnoresItsAbortIsGivenUpOnAndTheQueueGoesOn) {
    MakeRenderModel(3, Size(400, 600), true);
    HANDLE stuck = StartStuckRender(1);
    ASSERT_NE(nullptr, stuck);

    DWORD start = GetTickCount();
    rc->AbortCurrentRequest();
    ThumbRecord thumb;
    rc->RenderWithCallback(dm, 2, 0, 0.25f, RectF(0, 0, 10, 10), &thumb.cb);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thumb.called, kGivenUpWithinMs));
    EXPECT_GE(GetTickCount() - start, kAbandonRenderAfterMs - 50) << "given up on before its time";
    EXPECT_TRUE(thumb.gotBitmap);
    EXPECT_NE(GetThreadId(stuck), thumb.thread);
    EXPECT_EQ(1, rc->abandonedThreads);
    EXPECT_EQ(2, engine->refCount);
    BitmapCacheEntry* failed = rc->Find(dm, 1, 0);
    ASSERT_NE(nullptr, failed);
    EXPECT_EQ(nullptr, failed->bitmap);
    rc->DropCacheEntry(failed);
    WaitRepaints(1);

    // asked for again (at another zoom), the page it is stuck in is never
    // rendered a second time: that would only loop as the first does
    int rendersBefore = engine->renderCount;
    ThumbRecord again;
    rc->RenderWithCallback(dm, 1, 0, 0.5f, RectF(0, 0, 10, 10), &again.cb);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(again.called, kFakeGateTimeoutMs));
    EXPECT_FALSE(again.gotBitmap);
    EXPECT_EQ(rendersBefore, engine->renderCount);

    ASSERT_TRUE(rc->WaitForShutdown());
    delete rc;
    rc = nullptr;
    cb.renderCache = nullptr;
    SetEvent(engine->renderGate);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stuck, kFakeGateTimeoutMs));
    CloseHandle(stuck);
    EXPECT_EQ(0, engine->rendersRunning);
    EXPECT_EQ(1, engine->refCount);
}

// A render aborted while it waits for its document (a read of the rest or a
// save holds it), or for a core of a busy machine, ignores nothing: it is not
// given up on, however long the wait. Given up on, it was parked as soon as
// it ran again, in the middle of its drawing, and kept the document's locks
// for good.
TEST_F(RenderCacheTest, ARenderWaitingPastItsAbortIsNotGivenUpOnNorParkedWithItsDocument) {
    MakeRenderModel(3, Size(400, 600), true);
    engine->waitsForDocument = true;
    engine->gateAboveZoom = 0.5f;
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRenderStarted();
    rc->AbortCurrentRequest();
    // the document is held past the time after which a render that ignored
    // its abort was given up on, and the watchdog's looks after it
    DWORD heldUntil = GetTickCount() + kAbandonRenderAfterMs + 3 * kRenderWatchdogPollMs;
    while ((LONG)(heldUntil - GetTickCount()) > 0) {
        Sleep(kRenderWatchdogPollMs);
    }
    EXPECT_EQ(0, rc->abandonedThreads);
    SetEvent(engine->renderGate);
    // the render draws, lets go of the document and ends
    bool documentFree = false;
    for (DWORD start = GetTickCount(); GetTickCount() - start < kFakeGateTimeoutMs; Sleep(20)) {
        if (engine->rendersRunning == 0 && TryEnterCriticalSection(&engine->documentLock)) {
            LeaveCriticalSection(&engine->documentLock);
            documentFree = true;
            break;
        }
    }
    EXPECT_TRUE(documentFree) << "the render was parked holding its document";
    EXPECT_TRUE(WaitIdle());
}

// Once the render thread has been without work for a moment, what was kept
// for the next render (MuPDF's freed pixmaps, freed page bitmaps) is the
// process's memory for nobody while the user reads: it goes back, and the
// thread stays.
TEST_F(RenderCacheTest, SpareRenderMemoryGoesBackWhenTheThreadIdles) {
    MakeRenderModel(3, Size(400, 600), true);
    // the render thread runs already
    int running = ThreadsOfThisProcess();
    mupdfalloc::Trim();
    // a freed pixmap of an earlier render, and a freed page bitmap
    fz_alloc_context* alloc = mupdfalloc::Context();
    alloc->free(alloc->user, alloc->malloc(alloc->user, 1024 * 1024));
    ASSERT_EQ(1, mupdfalloc::CachedBlocks());
    delete NewPagedBitmap(Size(300, 200), 32);
    ASSERT_GT(PagedBitmapPoolBytes(), 0u);

    SetEvent(engine->renderGate);
    rc->RequestRendering(dm, 1, kWholePage);
    WaitRepaints(1);
    // the thread stays for the reader's next page; its spare memory doesn't
    DWORD until = GetTickCount() + kFakeGateTimeoutMs;
    while ((mupdfalloc::CachedBytes() > 0 || PagedBitmapPoolBytes() > 0) && GetTickCount() < until) {
        Sleep(10);
    }
    EXPECT_EQ(0u, mupdfalloc::CachedBytes());
    EXPECT_EQ(0u, PagedBitmapPoolBytes());
    EXPECT_EQ(running, ThreadsOfThisProcess()) << "the render thread ended at its first pause";
}

// Thumbnails render after the view's pages: when the thread turns to them,
// every spare block of the view's renders goes back. A thumbnail's pixmap
// never fits them, and the pane may draw for seconds.
TEST_F(RenderCacheTest, SpareRenderBlocksGoBackWhenThumbnailsStart) {
    MakeRenderModel(3, Size(400, 600), true);
    // the spare blocks of page renders, freed while the thread waits
    mupdfalloc::Trim();
    fz_alloc_context* alloc = mupdfalloc::Context();
    void* blocks[5];
    for (void*& b : blocks) {
        b = alloc->malloc(alloc->user, 1024 * 1024);
        ASSERT_NE(nullptr, b);
    }
    for (void* b : blocks) {
        alloc->free(alloc->user, b);
    }
    ASSERT_EQ(5, mupdfalloc::CachedBlocks());

    ThumbRecord thumb;
    rc->RenderWithCallback(dm, 2, 0, 0.25f, RectF(0, 0, 10, 10), &thumb.cb);
    WaitRenderStarted();
    EXPECT_EQ(0, mupdfalloc::CachedBlocks()) << "spare blocks kept while a thumbnail renders";
    SetEvent(engine->renderGate);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thumb.called, kFakeGateTimeoutMs));
    mupdfalloc::Trim();
}
