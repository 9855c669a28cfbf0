// RenderCache: the request queue - queuing tiles and thumbnails, reusing
// queued requests, clearing and cancelling a model's requests, and how long
// a tile has been waiting.
#include "view/RenderCache.h"

#include <algorithm>

#include "base/Atomic.h"
#include "base/Log.h"

// Callbacks of requests that leave the queue unrendered get null once the
// request lock is released: a callback may call into the cache again.
struct DroppedCallbacks {
    OnBitmapRendered* cbs[MAX_PAGE_REQUESTS + 1];
    int n = 0;

    void Add(OnBitmapRendered* cb) {
        if (cb && n < (int)dimof(cbs)) {
            cbs[n++] = cb;
        }
    }
    void CallWithNull() {
        for (int i = 0; i < n; i++) {
            cbs[i]->Call(nullptr);
        }
        n = 0;
    }
};

static bool IsSameTile(const PageRenderRequest* req, DisplayModel* dm, int pageNo, TilePosition tile) {
    return req && req->dm == dm && req->pageNo == pageNo && !req->renderCb && req->tile == tile;
}

// The render thread's request still counts for its tile: neither stored yet
// nor aborted. An aborted render delivers nothing, so its tile must be asked
// for again, even at the zoom it had.
static bool IsCurrentTilePending(PageRenderRequest* cur, DisplayModel* dm, int pageNo, TilePosition tile) {
    return IsSameTile(cur, dm, pageNo, tile) && !cur->delivered && !AtomicBoolGet(&cur->abort);
}

RenderPriority RenderCache::PriorityOf(const PageRenderRequest& req) {
    if (req.renderCb) {
        return RenderPriority::Thumbnail;
    }
    // after the pages on screen, whose renders read them as well
    if (req.readElementsOnly) {
        return RenderPriority::Prefetch;
    }
    if (!req.dm->PageVisible(req.pageNo)) {
        return RenderPriority::Prefetch;
    }
    return req.dm->IsMainPage(req.pageNo) ? RenderPriority::Main : RenderPriority::Visible;
}

// The view may have moved since a request was queued: a page drawn ahead
// may be on screen now, and a long render may keep it waiting.
void RenderCache::RefreshPriorities() {
    for (int i = 0; i < requestCount; i++) {
        requests[i].priority = PriorityOf(requests[i]);
    }
}

void RenderCache::HoldOffScreenRenders() {
    DWORD now = GetTickCount();
    // 0 says "not held": the tick count's one moment at 0 is taken for 1
    offScreenHeldAt = now != 0 ? now : 1;
    offScreenHolds++;
}

u32 RenderCache::OffScreenHoldsBeforePaint() const {
    return offScreenHolds.load();
}

void RenderCache::ReleaseOffScreenRenders(u32 holdsBeforePaint) {
    if (offScreenHolds.load() != holdsBeforePaint) {
        return;
    }
    if (offScreenHeldAt.exchange(0) != 0) {
        SetEvent(startRendering);
    }
}

// the queue's last request is the one taken next
DWORD RenderCache::OffScreenHoldLeftMs() {
    DWORD heldAt = offScreenHeldAt;
    if (heldAt == 0) {
        return 0;
    }
    EnterCriticalSection(requestAccess);
    bool offScreen = requestCount > 0 && !IsOnScreen(requests[requestCount - 1].priority);
    LeaveCriticalSection(requestAccess);
    DWORD held = GetTickCount() - heldAt;
    if ((LONG)held < 0) {
        // a tick count read on another core may lag behind by a tick
        held = 0;
    }
    if (!offScreen || held >= offScreenHoldMaxMs) {
        return 0;
    }
    return offScreenHoldMaxMs - held;
}

void RenderCache::RemoveRequest(int idx) {
    for (int i = idx; i < requestCount - 1; i++) {
        requests[i] = requests[i + 1];
    }
    requestCount--;
}

void RenderCache::OweRepaint(DisplayModel* dm) {
    for (int i = 0; i < repaintsOwedCount; i++) {
        if (repaintsOwed[i] == dm) {
            return;
        }
    }
    if (ReportIf(repaintsOwedCount >= kMaxRepaintsOwed)) {
        return;
    }
    repaintsOwed[repaintsOwedCount++] = dm;
}

bool RenderCache::HasRoomForTile(DisplayModel* dm) {
    EnterCriticalSection(requestAccess);
    bool room = requestCount < MAX_PAGE_REQUESTS;
    if (!room) {
        OweRepaint(dm);
    }
    LeaveCriticalSection(requestAccess);
    return room;
}

// Called under the request lock: a model is taken off the list by
// ClearQueueForDisplayModel before it goes away, and Repaint only posts.
void RenderCache::PostRepaintsOwed() {
    EnterCriticalSection(requestAccess);
    for (int i = 0; i < repaintsOwedCount; i++) {
        logf("RenderCache: repainting for a tile that left the queue unrendered\n");
        repaintsOwed[i]->cb->Repaint();
    }
    repaintsOwedCount = 0;
    LeaveCriticalSection(requestAccess);
}

bool RenderCache::Render(DisplayModel* dm, int pageNo, int rotation, float zoom, TilePosition* tile,
                         RectF* pageRect, OnBitmapRendered* renderCb) {
    logf("RenderCache::Render: pageNo %d\n", pageNo);
    if (ReportIf(!dm) || dm->dontRenderFlag) {
        return false;
    }
    if (ReportIf(!(tile || (pageRect && renderCb)))) {
        return false;
    }
    PageRenderRequest newReq;
    newReq.dm = dm;
    newReq.pageNo = pageNo;
    newReq.rotation = rotation;
    newReq.zoom = zoom;
    if (tile) {
        newReq.tile = *tile;
        EngineBase* engine = dm->GetEngine();
        Rect onScreen = GetTileRect(engine, pageNo, rotation, zoom, *tile);
        newReq.pageRect = engine->Transform(RectF::FromRect(onScreen), pageNo, zoom, rotation, true);
    } else {
        newReq.tile = TilePosition(kTileNone, 0, 0);
        newReq.pageRect = *pageRect;
    }
    newReq.timestamp = GetTickCount();
    newReq.renderCb = renderCb;
    newReq.priority = PriorityOf(newReq);

    DroppedCallbacks dropped;
    EnterCriticalSection(requestAccess);
    RefreshPriorities();
    ReportIf(requestCount > MAX_PAGE_REQUESTS);
    if (requestCount >= MAX_PAGE_REQUESTS) {
        // the oldest request makes room
        PageRenderRequest& gone = requests[0];
        dropped.Add(gone.renderCb);
        if (IsOnScreen(gone.priority)) {
            // nothing else would ask for it: the window's next paint will
            OweRepaint(gone.dm);
        }
        RemoveRequest(0);
    }
    // the newest slot, which the render thread takes next
    requests[requestCount++] = newReq;
    // a page on screen may wait behind a long render
    StartWatchdogIfNeeded();
    SetEvent(startRendering);
    LeaveCriticalSection(requestAccess);
    dropped.CallWithNull();
    return true;
}

void RenderCache::RequestRendering(DisplayModel* dm, int pageNo, TilePosition tile, bool clearQueueForPage) {
    logf("RenderCache::RequestRendering: pageNo %d\n", pageNo);
    if (ReportIf(!dm) || dm->dontRenderFlag) {
        return;
    }
    int rotation = NormalizeRotation(dm->GetRotation());
    float zoom = dm->GetZoomReal(pageNo);
    EnterCriticalSection(requestAccess);
    if (IsCurrentTilePending(curReq, dm, pageNo, tile)) {
        if (curReq->zoom == zoom && curReq->rotation == rotation) {
            LeaveCriticalSection(requestAccess);
            return;
        }
        AbortCurrentRequest();
    }
    if (clearQueueForPage) {
        ClearQueueForDisplayModel(dm, pageNo, &tile);
    }
    RefreshPriorities();
    for (int i = 0; i < requestCount; i++) {
        PageRenderRequest& req = requests[i];
        if (!IsSameTile(&req, dm, pageNo, tile)) {
            continue;
        }
        if (req.zoom != zoom || req.rotation != rotation) {
            req.zoom = zoom;
            req.rotation = rotation;
        } else if (req.preemptions == 0) {
            // asked for again: it trades places with the newest request,
            // so that the render thread takes it next; one that made way
            // for others keeps its place behind them
            std::swap(req, requests[requestCount - 1]);
        }
        // the request may have come on screen behind a long render
        StartWatchdogIfNeeded();
        LeaveCriticalSection(requestAccess);
        return;
    }
    if (!Exists(dm, pageNo, rotation, zoom, &tile)) {
        Render(dm, pageNo, rotation, zoom, &tile, nullptr, nullptr);
    }
    LeaveCriticalSection(requestAccess);
}

void RenderCache::RequestElementsRead(DisplayModel* dm) {
    int pageNo = dm->GetEngine()->PageAwaitingElements();
    if (pageNo == 0 || dm->dontRenderFlag) {
        return;
    }
    EnterCriticalSection(requestAccess);
    bool asked = curReq && curReq->dm == dm && curReq->readElementsOnly;
    for (int i = 0; i < requestCount && !asked; i++) {
        asked = requests[i].dm == dm && requests[i].readElementsOnly;
    }
    // a full queue holds renders, after each of which the reading comes
    if (!asked && requestCount < MAX_PAGE_REQUESTS) {
        PageRenderRequest req;
        req.dm = dm;
        req.pageNo = pageNo;
        req.tile = TilePosition(kTileNone, 0, 0);
        req.readElementsOnly = true;
        req.timestamp = GetTickCount();
        req.priority = RenderPriority::Prefetch;
        // the oldest slot: the render thread takes it after what is queued now
        InsertOldest(req);
        SetEvent(startRendering);
    }
    LeaveCriticalSection(requestAccess);
}

void RenderCache::RenderWithCallback(DisplayModel* dm, int pageNo, int rotation, float zoom, RectF pageRect,
                                     OnBitmapRendered* renderCb) {
    if (!Render(dm, pageNo, rotation, zoom, nullptr, &pageRect, renderCb) && renderCb) {
        renderCb->Call(nullptr);
    }
}

void RenderCache::ClearQueueForDisplayModel(DisplayModel* dm, int pageNo, TilePosition* tile) {
    DroppedCallbacks dropped;
    EnterCriticalSection(requestAccess);
    // all of a model's requests go only when it is cancelled: the render it
    // may still run is unwanted too
    if (pageNo == kInvalidPageNo && curReq && curReq->dm == dm) {
        curReq->cancelled = true;
    }
    // a model that goes away is owed nothing
    if (pageNo == kInvalidPageNo) {
        int owed = 0;
        for (int i = 0; i < repaintsOwedCount; i++) {
            if (repaintsOwed[i] != dm) {
                repaintsOwed[owed++] = repaintsOwed[i];
            }
        }
        repaintsOwedCount = owed;
    }
    int kept = 0;
    for (int i = 0; i < requestCount; i++) {
        PageRenderRequest& req = requests[i];
        bool keep = req.dm != dm || (pageNo != kInvalidPageNo && req.pageNo != pageNo);
        if (!keep && tile && req.tile.res == tile->res) {
            keep = IsTileVisible(req.dm, req.pageNo, req.tile, 0.5f);
        }
        if (!keep) {
            dropped.Add(req.renderCb);
            continue;
        }
        if (kept != i) {
            requests[kept] = req;
        }
        kept++;
    }
    requestCount = kept;
    LeaveCriticalSection(requestAccess);
    dropped.CallWithNull();
}

// The engine's abort is cooperative: the render ends when it next looks at
// its cookie, so the wait polls.
void RenderCache::CancelRendering(DisplayModel* dm) {
    ClearQueueForDisplayModel(dm);
    EnterCriticalSection(requestAccess);
    while (curReq && curReq->dm == dm) {
        AbortCurrentRequest();
        LeaveCriticalSection(requestAccess);
        Sleep(kCancelPollMs);
        EnterCriticalSection(requestAccess);
    }
    LeaveCriticalSection(requestAccess);
    ClearQueueForDisplayModel(dm);
}

void RenderCache::AbortCurrentRequest() {
    EnterCriticalSection(requestAccess);
    if (curReq) {
        // the flag first: the render may end the moment its cookie fires,
        // and must then be seen as aborted
        AtomicBoolSet(&curReq->abort, true);
        if (curReq->abortCookie) {
            curReq->abortCookie->Abort();
        }
        // the engine may not stop: the watchdog then gives up on the thread
        StartWatchdogIfNeeded();
    }
    LeaveCriticalSection(requestAccess);
}

void RenderCache::PreemptCurrentRequest() {
    PageRenderRequest* cur = curReq;
    // a stored tile only has its text read, which stops by itself for a
    // waiting page; a cancelled or aborted one is not wanted again
    if (!cur || cur->delivered || cur->cancelled || AtomicBoolGet(&cur->abort)) {
        return;
    }
    logf("RenderCache: the render of page %d%s makes way for a page on screen\n", cur->pageNo,
         cur->renderCb ? " (thumbnail)" : "");
    cur->preempted = true;
    AbortCurrentRequest();
}

void RenderCache::PreemptLongRender() {
    PageRenderRequest* cur = curReq;
    if (!cur || exitFlag || cur->preemptions >= kMaxPreemptions) {
        return;
    }
    // A page on screen whose render surely ends is only slow: stopped, it
    // would draw again from the start after the pages it made way for, and
    // the page the user waits for (a heavy one on a busy machine) would
    // come last. Anything else still makes way.
    if (cur->abortCookie && cur->abortCookie->endsSurely && IsOnScreen(PriorityOf(*cur))) {
        return;
    }
    DWORD allowance = preemptAfterMs << cur->preemptions;
    if (GetTickCount() - cur->startedAt < allowance) {
        return;
    }
    for (int i = 0; i < requestCount; i++) {
        const PageRenderRequest& req = requests[i];
        // another tile of the same page would take as long
        bool samePage = req.dm == cur->dm && req.pageNo == cur->pageNo;
        if (IsOnScreen(req.priority) && !samePage) {
            PreemptCurrentRequest();
            return;
        }
    }
}

// The oldest slot: the queue is rendered from the last, so the requests
// queued now go first.
void RenderCache::InsertOldest(const PageRenderRequest& req) {
    if (ReportIf(requestCount >= MAX_PAGE_REQUESTS)) {
        return;
    }
    for (int i = requestCount; i > 0; i--) {
        requests[i] = requests[i - 1];
    }
    requests[0] = req;
    requestCount++;
}

bool RenderCache::PutBackPreempted(PageRenderRequest* req) {
    DroppedCallbacks dropped;
    EnterCriticalSection(requestAccess);
    bool preempted = req->preempted && !req->cancelled && !exitFlag;
    req->preempted = false;
    if (!preempted) {
        LeaveCriticalSection(requestAccess);
        return false;
    }
    if (!req->renderCb && !req->dm->PageVisibleNearby(req->pageNo)) {
        // scrolled past meanwhile: not worth rendering, nor showing
        LeaveCriticalSection(requestAccess);
        return true;
    }
    int preemptions = req->preemptions + 1;
    bool givenUp = preemptions >= kMaxPreemptions;
    bool putBack = false;
    for (int i = 0; i < requestCount && !givenUp && !req->renderCb && !putBack; i++) {
        // a paint asked for the tile again since its abort: that request
        // (of the zoom now) goes behind the others in its place
        if (IsSameTile(&requests[i], req->dm, req->pageNo, req->tile)) {
            PageRenderRequest again = requests[i];
            again.preemptions = std::max(again.preemptions, preemptions);
            RemoveRequest(i);
            InsertOldest(again);
            putBack = true;
        }
    }
    if (!givenUp && !putBack && requestCount < MAX_PAGE_REQUESTS) {
        PageRenderRequest again = *req;
        // the view may have moved since it was queued
        again.priority = PriorityOf(again);
        again.preemptions = preemptions;
        again.abort = 0;
        again.abortCookie = nullptr;
        again.delivered = false;
        InsertOldest(again);
        putBack = true;
    } else if (!givenUp && !putBack) {
        // no room: a tile is asked for again by the window's next paint, a
        // pane asks again for its picture
        if (!req->renderCb) {
            OweRepaint(req->dm);
        }
        dropped.Add(req->renderCb);
    }
    LeaveCriticalSection(requestAccess);
    if (givenUp) {
        logf("RenderCache: page %d made way %d times, it cannot be rendered\n", req->pageNo, preemptions);
        if (req->renderCb) {
            dropped.Add(req->renderCb);
        } else {
            Add(*req, nullptr);
            req->dm->cb->Repaint();
        }
    }
    // from here the callback, if any, is the queued request's or has its null
    req->renderCb = nullptr;
    dropped.CallWithNull();
    return true;
}

bool RenderCache::IsTileQueued(DisplayModel* dm, int pageNo, TilePosition tile) {
    EnterCriticalSection(requestAccess);
    bool queued = false;
    for (int i = 0; i < requestCount && !queued; i++) {
        queued = IsSameTile(&requests[i], dm, pageNo, tile);
    }
    LeaveCriticalSection(requestAccess);
    return queued;
}

bool RenderCache::IsQueueFull() {
    EnterCriticalSection(requestAccess);
    bool full = requestCount >= MAX_PAGE_REQUESTS;
    LeaveCriticalSection(requestAccess);
    return full;
}

static int DelaySince(DWORD timestamp) {
    DWORD delay = GetTickCount() - timestamp;
    return delay > (DWORD)kRenderDelayFailed - 1 ? kRenderDelayFailed - 1 : (int)delay;
}

int RenderCache::GetRenderDelay(DisplayModel* dm, int pageNo, TilePosition tile) {
    int delay = kRenderDelayUndefined;
    EnterCriticalSection(requestAccess);
    // a request whose bitmap is already stored is no longer pending
    if (IsCurrentTilePending(curReq, dm, pageNo, tile)) {
        delay = DelaySince(curReq->timestamp);
    }
    for (int i = 0; i < requestCount && delay == kRenderDelayUndefined; i++) {
        if (IsSameTile(&requests[i], dm, pageNo, tile)) {
            delay = DelaySince(requests[i].timestamp);
        }
    }
    LeaveCriticalSection(requestAccess);
    return delay;
}
