// RenderCache: the watchdog that makes a render that never ends (or not
// soon) give way to a page on screen waiting behind it, and gives up on a
// render thread whose engine does not stop when its render is aborted. MuPDF looks at its cookie only
// between drawing steps; a damaged page can loop inside one step for ever
// (a damaged XPS path makes its geometry parser go round without moving on,
// touching neither cookie, device, stream nor allocator). The thread then
// keeps the engine (and its document locks); the cache forgets it and a new
// thread serves the queue, so that other pages and documents still render.
// A render that is still wanted is aborted only when it keeps a page on
// screen waiting, and then queued again behind the requests waiting.
// A thread given up on would burn a core until the process ends: it drops
// to idle priority at once and is parked (suspended for good) as soon as it
// is caught where it holds nothing the rest of the process needs. Its page
// is never rendered again: that would loop in the same place.
#include "view/RenderCache.h"

#include "base/Atomic.h"
#include "base/Log.h"
#include "base/ThreadPark.h"

OnBitmapRendered* RenderCache::AbandonStuckRender(DWORD cpuSinceAbortMs) {
    RenderWorker* w = worker;
    if (!w || curReq != &w->req || cpuSinceAbortMs < kAbandonRenderAfterMs || exitFlag) {
        return nullptr;
    }
    // the thread reads its record only once it finds itself abandoned
    auto ar = new AbandonedRender();
    w->abandoned = ar;
    RenderWorkerState expected = RenderWorkerState::InEngine;
    if (!w->state.compare_exchange_strong(expected, RenderWorkerState::Abandoned)) {
        // between renders, or just leaving its engine: it ends by itself
        w->abandoned = nullptr;
        delete ar;
        return nullptr;
    }
    PageRenderRequest& req = w->req;
    logf("RenderCache::AbandonStuckRender: page %d ignored its abort for %d ms of CPU on render thread %u, starting "
         "a new render thread\n",
         req.pageNo, (int)cpuSinceAbortMs, (unsigned)GetThreadId(renderThread));
    abandonedThreads++;
    curReq = nullptr;
    // Closing the document must not delete the engine under the stuck thread
    // (nor wait for its locks, which the thread keeps). The model is alive
    // here: a cancel waits for the current request or keeps the model.
    w->keptEngine = req.dm->GetEngine();
    if (w->keptEngine) {
        w->keptEngine->AddRef();
    }
    ar->engine = w->keptEngine;
    ar->pageNo = w->pageInEngine;
    // the document the thread keeps is lost to everything else: the next
    // render of its other pages opens it anew (RenderStandIn)
    ar->heldEngine = w->engineInUse ? w->engineInUse : w->keptEngine;
    DropStandInHeldBy(ar->heldEngine);
    OnBitmapRendered* renderCb = req.renderCb;
    req.renderCb = nullptr;
    if (!renderCb && !req.cancelled && !req.delivered) {
        // the page shows as one that cannot be rendered rather than being
        // asked for again, which would only catch the next thread (a page
        // stuck in its text extraction after its render keeps the render)
        Add(req, nullptr);
        req.dm->cb->Repaint();
    }
    KeepAbandonedRender(ar, renderThread);
    renderThread = nullptr;
    StartRenderThread();
    // the new thread serves what waits
    SetEvent(startRendering);
    return renderCb;
}

// requestAccess held: the abandoned thread (whose handle this takes) is
// kept until it ends or is parked
void RenderCache::KeepAbandonedRender(AbandonedRender* ar, HANDLE thread) {
    ar->thread = thread;
    abandonedRenders.Append(ar);
    // whatever happens next, it no longer competes with the renders a user waits for
    SetThreadPriority(thread, THREAD_PRIORITY_IDLE);
    ParkAbandonedRenders();
}

bool RenderCache::ParkAbandonedRenders() {
    bool waiting = false;
    for (int i = abandonedRenders.Isize() - 1; i >= 0; i--) {
        AbandonedRender* ar = abandonedRenders[i];
        if (WaitForSingleObject(ar->thread, 0) == WAIT_OBJECT_0) {
            CloseHandle(ar->thread);
            delete ar;
            abandonedRenders.RemoveAt(i);
            continue;
        }
        if (ar->parked || ar->returned) {
            // a returned thread ends by itself
            continue;
        }
        ParkResult res = TryParkThread(ar->thread);
        if (res == ParkResult::Parked && ar->returned) {
            // it came back meanwhile: it holds nothing of the engine now, and ends
            ResumeThread(ar->thread);
            continue;
        }
        if (res == ParkResult::Parked) {
            ar->parked = true;
            logf("RenderCache::ParkAbandonedRenders: the render thread given up on is parked\n");
        } else if (res == ParkResult::NotNow) {
            waiting = true;
        }
    }
    return waiting;
}

bool RenderCache::IsStuckInAbandonedRender(EngineBase* engine, int pageNo) {
    for (AbandonedRender* ar : abandonedRenders) {
        if (ar->engine == engine && ar->pageNo == pageNo && !ar->returned) {
            return true;
        }
    }
    return false;
}

// the CPU time thread used so far, user and kernel
static DWORD ThreadCpuMs(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!thread || !GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
        return 0;
    }
    auto ms = [](FILETIME f) { return (((u64)f.dwHighDateTime << 32) | f.dwLowDateTime) / 10000; };
    return (DWORD)(ms(kernel) + ms(user));
}

DWORD WINAPI RenderWatchdogThread(void* data) {
    auto rc = (RenderCache*)data;
    u32 seenSeq = 0;
    DWORD cpuAtAbort = 0;
    bool abortSeen = false;
    while (WaitForSingleObject(rc->watchdogStop, kRenderWatchdogPollMs) == WAIT_TIMEOUT) {
        OnBitmapRendered* renderCb = nullptr;
        EnterCriticalSection(rc->requestAccess);
        bool parkPending = rc->ParkAbandonedRenders();
        if (!rc->RenderNeedsWatchdog() && !parkPending) {
            // nothing to watch (the render is neither aborted nor keeps a
            // page on screen waiting) until a render needs it again (a
            // shut-down has taken the handle and waits for this thread)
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
                cpuAtAbort = ThreadCpuMs(rc->renderThread);
            }
            // again: the engine may have made its cookie after the first abort
            rc->AbortCurrentRequest();
            renderCb = rc->AbandonStuckRender(ThreadCpuMs(rc->renderThread) - cpuAtAbort);
        }
        LeaveCriticalSection(rc->requestAccess);
        if (renderCb) {
            // its owner waits for exactly one call
            renderCb->Call(nullptr);
        }
    }
    return 0;
}
