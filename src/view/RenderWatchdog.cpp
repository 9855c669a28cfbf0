// RenderCache: the watchdog that makes a long render give way to a page on
// screen waiting behind it, and gives up on a render thread whose engine
// does not stop when its render is aborted. MuPDF looks at its cookie only
// between drawing steps; a damaged page can loop inside one step for ever.
// The thread then keeps the engine (and its document locks); the cache
// forgets it and a new thread serves the queue, so that other pages and
// documents still render. A render that is still wanted is aborted only
// when it keeps a page on screen waiting, and then queued again.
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
    // Closing the document must not delete the engine under the stuck thread
    // (nor wait for its locks, which the thread keeps). The model is alive
    // here: a cancel waits for the current request or keeps the model.
    w->keptEngine = req.dm->GetEngine();
    if (w->keptEngine) {
        w->keptEngine->AddRef();
    }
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
        if (!rc->RenderNeedsWatchdog()) {
            // nothing to watch (the render thread ended for want of work, or
            // its render is neither aborted nor keeps a page on screen
            // waiting) until a render needs it again (a shut-down has taken
            // the handle and waits for this thread)
            if (rc->watchdogThread) {
                CloseHandle(rc->watchdogThread);
                rc->watchdogThread = nullptr;
            }
            LeaveCriticalSection(rc->requestAccess);
            return 0;
        }
        // a render that keeps a page on screen waiting is aborted here, and
        // given up on below like any other abort it ignores
        rc->PreemptLongRender();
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
