// RenderCache: the request queue - queuing tiles and thumbnails, reusing
// queued requests, clearing and cancelling a model's requests, and how long
// a tile has been waiting.
#include "view/RenderCache.h"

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

bool RenderCache::Render(DisplayModel* dm, int pageNo, int rotation, float zoom, TilePosition* tile,
                         RectF* pageRect, OnBitmapRendered* renderCb) {
    logf("RenderCache::Render: pageNo %d\n", pageNo);
    if (ReportIf(!dm) || dm->dontRenderFlag) {
        return false;
    }
    if (ReportIf(!(tile || (pageRect && renderCb)))) {
        return false;
    }
    DroppedCallbacks dropped;
    EnterCriticalSection(requestAccess);
    ReportIf(requestCount > MAX_PAGE_REQUESTS);
    if (requestCount >= MAX_PAGE_REQUESTS) {
        // the oldest request makes room for the newest
        dropped.Add(requests[0].renderCb);
        for (int i = 0; i < MAX_PAGE_REQUESTS - 1; i++) {
            requests[i] = requests[i + 1];
        }
        requestCount = MAX_PAGE_REQUESTS - 1;
    }
    PageRenderRequest& req = requests[requestCount++];
    req = PageRenderRequest();
    req.dm = dm;
    req.pageNo = pageNo;
    req.rotation = rotation;
    req.zoom = zoom;
    if (tile) {
        req.tile = *tile;
        EngineBase* engine = dm->GetEngine();
        Rect onScreen = GetTileRect(engine, pageNo, rotation, zoom, *tile);
        req.pageRect = engine->Transform(RectF::FromRect(onScreen), pageNo, zoom, rotation, true);
    } else {
        req.tile = TilePosition(kTileNone, 0, 0);
        req.pageRect = *pageRect;
    }
    req.timestamp = GetTickCount();
    req.renderCb = renderCb;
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
    for (int i = 0; i < requestCount; i++) {
        PageRenderRequest& req = requests[i];
        if (!IsSameTile(&req, dm, pageNo, tile)) {
            continue;
        }
        if (req.zoom != zoom || req.rotation != rotation) {
            req.zoom = zoom;
            req.rotation = rotation;
        } else if (i != requestCount - 1) {
            // the thread takes the newest slot next
            PageRenderRequest tmp = requests[requestCount - 1];
            requests[requestCount - 1] = req;
            requests[i] = tmp;
        }
        LeaveCriticalSection(requestAccess);
        return;
    }
    if (!Exists(dm, pageNo, rotation, zoom, &tile)) {
        Render(dm, pageNo, rotation, zoom, &tile, nullptr, nullptr);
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
    }
    LeaveCriticalSection(requestAccess);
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
