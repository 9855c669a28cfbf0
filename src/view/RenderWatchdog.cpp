// RenderCache: the watchdog that gives up on a render thread whose engine
// does not stop when its render is aborted. MuPDF looks at its cookie only
// between drawing steps; a damaged page can loop inside one step for ever.
// The thread then keeps the engine (and its document locks); the cache
// forgets it and a new thread serves the queue, so that other pages and
// documents still render. A render that is still wanted is never aborted,
// so only pages nobody waits for are given up on.
#include "view/RenderCache.h"

#include "base/Atomic.h"
#include "base/Log.h"

OnBitmapRendered* RenderCache::AbandonStuckRender(DWORD abortedForMs) {
    RenderWorker* w = worker;
    if (!w || curReq != &w->req || abortedForMs < kAbandonRenderAfterMs || exitFlag) {
        return nullptr;
    }
    RenderWorkerState expected = RenderWorkerState::InEngine;
    if (!w->state.compare_exchange_strong(expected, RenderWorkerState::Abandoned)) {
        // between renders, or just leaving its engine: it ends by itself
        return nullptr;
    }
    PageRenderRequest& req = w->req;
    logf("RenderCache::AbandonStuckRender: page %d ignored its abort for %d ms, starting a new render thread\n",
         req.pageNo, (int)abortedForMs);
    abandonedThreads++;
    curReq = nullptr;
    OnBitmapRendered* renderCb = req.renderCb;
    req.renderCb = nullptr;
    if (!renderCb && !req.cancelled && !req.delivered) {
        // the page shows as one that cannot be rendered rather than being
        // asked for again, which would only catch the next thread (a page
        // stuck in its text extraction after its render keeps the render)
        Add(req, nullptr);
        req.dm->cb->Repaint();
    }
    CloseHandle(renderThread);
    renderThread = nullptr;
    StartRenderThread();
    // the new thread serves what waits
    SetEvent(startRendering);
    return renderCb;
}

DWORD WINAPI RenderWatchdogThread(void* data) {
    auto rc = (RenderCache*)data;
    u32 seenSeq = 0;
    DWORD abortSeenAt = 0;
    bool abortSeen = false;
    while (WaitForSingleObject(rc->watchdogStop, kRenderWatchdogPollMs) == WAIT_TIMEOUT) {
        OnBitmapRendered* renderCb = nullptr;
        EnterCriticalSection(rc->requestAccess);
        PageRenderRequest* req = rc->curReq;
        if (!req || !AtomicBoolGet(&req->abort)) {
            abortSeen = false;
        } else {
            if (!abortSeen || seenSeq != rc->requestSeq) {
                abortSeen = true;
                seenSeq = rc->requestSeq;
                abortSeenAt = GetTickCount();
            }
            // again: the engine may have made its cookie after the first abort
            rc->AbortCurrentRequest();
            renderCb = rc->AbandonStuckRender(GetTickCount() - abortSeenAt);
        }
        LeaveCriticalSection(rc->requestAccess);
        if (renderCb) {
            // its owner waits for exactly one call
            renderCb->Call(nullptr);
        }
    }
    return 0;
}
