// RenderCache: the render thread - its start and end, and its loop that takes
// the newest request, renders it and delivers the bitmap to the cache or to
// the request's callback. The thread reaches a window only through
// ControllerCallback::Repaint, which posts. A thread the watchdog gave up on
// (its engine ignored an abort) stops touching the cache the moment its
// engine returns, if it ever does.
#include "view/RenderCache.h"

#include "base/Atomic.h"
#include "base/GdiBitmap.h"
#include "base/Log.h"
#include "base/TempAllocator.h"
#include "base/Timing.h"
#include "engines/DocumentHold.h"
#include "engines/EngineMupdf.h"
#include "engines/MupdfAllocator.h"

static CRITICAL_SECTION* NewCriticalSection() {
    auto cs = new CRITICAL_SECTION;
    InitializeCriticalSection(cs);
    return cs;
}

static void DeleteCriticalSectionAndFree(CRITICAL_SECTION** cs) {
    DeleteCriticalSection(*cs);
    delete *cs;
    *cs = nullptr;
}

RenderCache::RenderCache() {
    maxTileSize = Size(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    isRemoteSession = GetSystemMetrics(SM_REMOTESESSION) != 0;
    cacheAccess = NewCriticalSection();
    requestAccess = NewCriticalSection();
    startRendering = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    watchdogStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // one thread serves the queue from now until WaitForShutdown
    StartRenderThread();
}

bool RenderCache::RenderNeedsWatchdog() {
    if (!worker || !curReq) {
        return false;
    }
    return AtomicBoolGet(&curReq->abort) || IsVisibleTileQueued();
}

void RenderCache::StartWatchdogIfNeeded() {
    if (watchdogThread || isShutDown || exitFlag || !RenderNeedsWatchdog()) {
        return;
    }
    watchdogThread = CreateThread(nullptr, 0, RenderWatchdogThread, this, 0, nullptr);
    ReportIf(nullptr == watchdogThread);
}

void RenderCache::StartRenderThread() {
    worker = new RenderWorker(this);
    i64 start = TimeStampNow();
    renderThread = CreateThread(nullptr, 0, RenderCacheThread, worker, 0, nullptr);
    if (ReportIf(nullptr == renderThread)) {
        delete worker;
        worker = nullptr;
        return;
    }
    renderThreadStarts++;
    logf("RenderCache: render thread started in %.2f ms\n", ElapsedMs(start));
}

bool RenderWorker::EnterEngine(int pageNo) {
    pageInEngine = pageNo;
    RenderWorkerState expected = RenderWorkerState::Idle;
    return state.compare_exchange_strong(expected, RenderWorkerState::InEngine);
}

bool RenderWorker::LeaveEngine() {
    RenderWorkerState expected = RenderWorkerState::InEngine;
    if (state.compare_exchange_strong(expected, RenderWorkerState::Idle)) {
        return true;
    }
    // first, before this thread takes any lock: from now on it is never
    // parked, and it frees what is its own and ends
    abandoned->returned = true;
    return false;
}

RenderCache::~RenderCache() {
    if (!isShutDown) {
        WaitForShutdown();
    }
}

// The locks are released before the wait: a render still running needs them
// to finish. When the thread does not end in time, it may still use them, so
// they are left alive rather than deleted under it.
bool RenderCache::WaitForShutdown() {
    // first, so that no thread starts from here on; the watchdog's handle
    // is ours to wait on once taken, though the watchdog may end by itself
    EnterCriticalSection(requestAccess);
    isShutDown = true;
    HANDLE watchdog = watchdogThread;
    watchdogThread = nullptr;
    LeaveCriticalSection(requestAccess);
    if (watchdog) {
        SetEvent(watchdogStop);
        WaitForSingleObject(watchdog, INFINITE);
        CloseHandle(watchdog);
    }
    if (watchdogStop) {
        CloseHandle(watchdogStop);
        watchdogStop = nullptr;
    }
    EnterCriticalSection(requestAccess);
    // threads given up on are not waited for: those that ended are
    // forgotten, and those that run are parked where they can be
    ParkAbandonedRenders();
    EnterCriticalSection(cacheAccess);
    exitFlag = true;
    SetEvent(startRendering);
    LeaveCriticalSection(cacheAccess);
    LeaveCriticalSection(requestAccess);

    bool ended = true;
    if (renderThread) {
        ended = WaitForSingleObject(renderThread, kRenderThreadExitTimeoutMs) == WAIT_OBJECT_0;
        if (!ended) {
            logf("RenderCache::WaitForShutdown: thread didn't exit in 5 seconds\n");
        }
        CloseHandle(renderThread);
        renderThread = nullptr;
    }
    // a thread that ended freed its worker
    worker = nullptr;
    if (!ended) {
        return false;
    }
    CloseHandle(startRendering);
    startRendering = nullptr;
    if (curReq || requestCount > 0 || cacheCount > 0) {
        logf("RenderCache::~RenderCache: curReq: 0x%p, requestCount: %d, cacheCount: %d\n", (void*)curReq,
             requestCount, cacheCount);
        ReportIf(true);
    }
    for (int i = cacheCount - 1; i >= 0; i--) {
        DropCacheRef(cache[i]);
    }
    for (RenderStandIn& si : standIns) {
        si.standIn->Release();
    }
    standIns.Reset();
    DeleteCriticalSectionAndFree(&cacheAccess);
    DeleteCriticalSectionAndFree(&requestAccess);
    return true;
}

void RenderCache::ClearCurrentRequest(PageRenderRequest* req) {
    EnterCriticalSection(requestAccess);
    delete req->abortCookie;
    req->abortCookie = nullptr;
    if (curReq == req) {
        curReq = nullptr;
    }
    LeaveCriticalSection(requestAccess);
}

// the newest request becomes the current one
bool RenderCache::GetNextRequest(PageRenderRequest* req) {
    EnterCriticalSection(requestAccess);
    if (requestCount == 0) {
        LeaveCriticalSection(requestAccess);
        return false;
    }
    ReportIf(requestCount < 0);
    ReportIf(requestCount > MAX_PAGE_REQUESTS);
    requestCount--;
    *req = requests[requestCount];
    req->delivered = false;
    req->cancelled = false;
    req->preempted = false;
    req->startedAt = GetTickCount();
    curReq = req;
    requestSeq++;
    if (req->priority == RenderPriority::Prefetch) {
        pagesAheadStarted++;
    }
    ReportIf(req->abort);
    // a page on screen may wait behind this render
    StartWatchdogIfNeeded();
    LeaveCriticalSection(requestAccess);
    return true;
}

static bool IsQueueEmpty(RenderCache* rc) {
    EnterCriticalSection(rc->requestAccess);
    bool empty = rc->requestCount == 0;
    LeaveCriticalSection(rc->requestAccess);
    return empty;
}

// A thread started after one given up on would get a MuPDF context of its
// own from each engine, kept until that engine closes. It is given back
// while the request keeps its model (and engine) alive; cloning one costs
// next to nothing beside a render.
static void DropEngineContextOfThread(DisplayModel* dm) {
    EngineMupdfDropThreadContext(dm->GetEngine());
}

// a render that waits for its document stops waiting
static bool IsRenderToStop(PageRenderRequest* req) {
    return AtomicBoolGet(&req->abort) || req->dm->dontRenderFlag;
}

// the engine a render used, when it was a copy standing in for the model's
static void DropStandInOfRender(EngineBase* standIn) {
    EngineMupdfDropThreadContext(standIn);
    standIn->Release();
}

bool RenderCache::RenderRequest(RenderWorker* w) {
    PageRenderRequest* req = &w->req;
    DisplayModel* dm = req->dm;
    if (req->readElementsOnly) {
        if (!dm->dontRenderFlag && !IsDocumentHeld(dm->GetEngine()) && !ReadElementsOfDrawnPages(w)) {
            return false;
        }
        DropEngineContextOfThread(dm);
        return true;
    }
    bool delivered = false;
    // tiles of pages no longer near the view are dropped unrendered
    bool wanted = req->renderCb || dm->PageVisibleNearby(req->pageNo);
    if (wanted && !dm->dontRenderFlag && IsPageOfAbandonedRender(dm->GetEngine(), req->pageNo)) {
        // it would loop as the render given up on does: the page shows as
        // one that cannot be rendered
        logf("RenderThread: page %d not rendered again, its render was given up\n", req->pageNo);
        if (!req->renderCb) {
            Add(*req, nullptr);
            dm->cb->Repaint();
        }
        wanted = false;
    }
    if (wanted && !dm->dontRenderFlag && req->renderCb) {
        // a page the view drew is scaled down, not drawn again
        if (RenderedBitmap* scaled = ThumbnailFromViewBitmap(*req)) {
            req->renderCb->Call(scaled);
            return true;
        }
        // Thumbnails go last, so the view's pages are drawn, and the pane
        // may draw for seconds: the view's spare blocks all go back, as
        // a thumbnail's small pixmap never fits them. The view's next
        // page then takes fresh memory, whose page faults cost well under
        // a millisecond for a screen-sized page beside a render of
        // hundreds.
        mupdfalloc::TrimToNewest(0);
    }
    EngineBase* engine = nullptr;
    // the model's document is kept by a stuck render and could not be
    // opened anew: the render waits for it only while the page is wanted
    bool kept = false;
    if (wanted && !dm->dontRenderFlag) {
        engine = EngineToRenderWith(dm);
        kept = !engine;
        if (kept) {
            engine = dm->GetEngine();
            engine->AddRef();
        }
    }
    // a copy standing in for the model's engine, whose document is kept
    EngineBase* standIn = engine && engine != dm->GetEngine() ? engine : nullptr;
    if (engine == dm->GetEngine()) {
        // the model keeps its own engine alive
        engine->Release();
    }
    if (engine) {
        // the engine may never come back from here: from now on the watchdog
        // may give up on this thread
        w->engineInUse = engine;
        w->EnterEngine(req->pageNo);
        RectF pageRect = req->pageRect;
        RenderPageArgs args(req->pageNo, req->zoom, req->rotation, &pageRect, RenderTarget::View,
                            &req->abortCookie);
        // The view draws the page a user looks at (the one that fills most
        // of it) again, at another zoom or as tiles. A thumbnail is drawn
        // once, and so are a page drawn ahead of the view and the sliver of
        // a neighbour beside the page looked at, unless a user goes there
        // and zooms: keeping their reading would hold a megabyte for each
        // heavy page nobody looks at yet.
        // A copy keeps nothing for later: the model's engine, which would
        // read it, is stuck.
        args.keepPageContents = !standIn && !req->renderCb && dm->IsMainPage(req->pageNo);
        // a page on screen is shown before its links and text are read
        // (ExtractTextOnScreen reads them next)
        args.readElementsLater = !standIn && !req->renderCb && dm->PageVisible(req->pageNo);
        i64 start = TimeStampNow();
        RenderedBitmap* bmp = nullptr;
        if (kept) {
            bool stopped = false;
            bmp = RenderPageUnlessStopped(engine, args, MkFnCallback(IsRenderToStop, req), &stopped);
        } else {
            bmp = engine->RenderPage(args);
        }
        if (!w->LeaveEngine()) {
            // abandoned: the request, its callback and the cache are no
            // longer this thread's to touch
            delete bmp;
            if (standIn) {
                DropStandInOfRender(standIn);
            }
            return false;
        }
        w->engineInUse = nullptr;
        double ms = ElapsedMs(start);
        bool stopped = AtomicBoolGet(&req->abort) && !(bmp && KeepWholeRenderThatMadeWay(req));
        logf("RenderThread: page %d at zoom %.4f%s%s, %.2f ms\n", req->pageNo, req->zoom,
             req->renderCb ? " (thumbnail)" : "", stopped ? " aborted" : "", ms);
        if (stopped) {
            delete bmp;
            if (PutBackPreempted(req)) {
                // it made way for a page on screen and comes again later
                if (standIn) {
                    DropStandInOfRender(standIn);
                }
                return true;
            }
            if (!req->renderCb) {
                RepaintAfterAbort(req);
            }
        } else {
            if (ms > kSlowRenderMs) {
                logf("Slow rendering: %.2f ms, page: %d in '%s'\n", ms, req->pageNo,
                     engine->FilePath() ? engine->FilePath() : "");
            }
            if (req->renderCb) {
                req->renderCb->Call(bmp);
            } else {
                if (bmp && bmp->GetBitmap() && !engine->IsImageCollection()) {
                    UpdateBitmapColors(bmp->GetBitmap(), textColor, backgroundColor);
                }
                // A re-render of the model aborts this render without
                // waiting for it: a page that ended before the abort and
                // was stored after it would be taken for one drawn anew.
                EnterCriticalSection(requestAccess);
                bool stale = AtomicBoolGet(&req->abort);
                if (!stale) {
                    Add(*req, bmp);
                    // from here a new request for this tile must render
                    // again: the cache may drop the bitmap before this
                    // request ends
                    req->delivered = true;
                }
                LeaveCriticalSection(requestAccess);
                if (stale) {
                    delete bmp;
                    RepaintAfterAbort(req);
                } else {
                    // A page drawn ahead of the view changes nothing on
                    // screen: the paint that brings it there finds its
                    // bitmap, as it is stored before this looks.
                    if (dm->PageVisible(req->pageNo)) {
                        dm->cb->Repaint();
                    }
                    if (!standIn && !ExtractTextOnScreen(w)) {
                        return false;
                    }
                    LogMemory(dm);
                }
            }
            delivered = true;
        }
    }
    if (!delivered && req->renderCb) {
        req->renderCb->Call(nullptr);
    }
    if (standIn) {
        DropStandInOfRender(standIn);
    }
    DropEngineContextOfThread(dm);
    return true;
}

bool RenderCache::IsPageOfAbandonedRender(EngineBase* engine, int pageNo) {
    EnterCriticalSection(requestAccess);
    bool held = IsStuckInAbandonedRender(engine, pageNo);
    LeaveCriticalSection(requestAccess);
    return held;
}

// The engine gives a bitmap only for a page it drew to the end: one asked
// to make way too late to stop is kept, where dropping it would draw the
// page a second time once the one it made way for is done.
bool RenderCache::KeepWholeRenderThatMadeWay(PageRenderRequest* req) {
    EnterCriticalSection(requestAccess);
    bool keep = req->preempted && !req->cancelled && !exitFlag;
    if (keep) {
        req->preempted = false;
        AtomicBoolSet(&req->abort, false);
    }
    LeaveCriticalSection(requestAccess);
    return keep;
}

bool RenderCache::IsVisibleTileQueued() {
    EnterCriticalSection(requestAccess);
    bool queued = false;
    for (int i = 0; i < requestCount && !queued; i++) {
        queued = IsOnScreen(requests[i].priority);
    }
    LeaveCriticalSection(requestAccess);
    return queued;
}

bool RenderCache::HasRenderedBitmap(DisplayModel* dm, int pageNo) {
    bool rendered = false;
    EnterCriticalSection(cacheAccess);
    for (int i = 0; i < cacheCount && !rendered; i++) {
        BitmapCacheEntry* e = cache[i];
        rendered = e->dm == dm && e->pageNo == pageNo && e->bitmap && !e->outOfDate;
    }
    LeaveCriticalSection(cacheAccess);
    return rendered;
}

// The text of the pages on screen is extracted ahead of the user's hover,
// selection or search, but never ahead of a page that still waits to be
// shown: extraction cannot be stopped and takes about as long as a render.
// Only a page whose render ended well has its text read here: its contents
// are known to end (and are kept when it was drawn as the page looked at,
// so the text comes from them; another page is read again), where one
// still rendering, made to wait or given up on may be one that never ends,
// and its extraction could not be stopped.
// It runs while the request is still the thread's current one, so that a
// model going away waits for it as it waits for a render.
// Like a render, an extraction may never come back: the watchdog may give
// up on the thread meanwhile, and false then says so.
bool RenderCache::ExtractTextOnScreen(RenderWorker* w) {
    PageRenderRequest* req = &w->req;
    DisplayModel* dm = req->dm;
    if (!ReadElementsOfDrawnPages(w)) {
        return false;
    }
    PageTextCache* texts = dm->textCache;
    if (!texts) {
        return true;
    }
    for (int p = 1; p <= dm->PageCount(); p++) {
        if (!dm->PageVisible(p) || texts->HasTextForPage(p) || !HasRenderedBitmap(dm, p)) {
            continue;
        }
        if (ReadingAfterRenderMustStop(req)) {
            return true;
        }
        w->EnterEngine(p);
        texts->GetTextForPage(p);
        if (!w->LeaveEngine()) {
            return false;
        }
    }
    return true;
}

// What is read after a render (links, text) gives way to a page still
// waiting to be shown, and to the model or the cache going away.
bool RenderCache::ReadingAfterRenderMustStop(PageRenderRequest* req) {
    return exitFlag || AtomicBoolGet(&req->abort) || req->dm->dontRenderFlag || IsVisibleTileQueued();
}

// The pages drawn for the screen before their links, images and text were
// read are read now (from their recordings), whether still on screen or
// not: a page scrolled away and back shows its kept bitmap, and no render
// would come to read it then. A page still waiting to be shown goes first.
bool RenderCache::ReadElementsOfDrawnPages(RenderWorker* w) {
    PageRenderRequest* req = &w->req;
    DisplayModel* dm = req->dm;
    EngineBase* engine = dm->GetEngine();
    for (int p = engine->PageAwaitingElements(); p != 0; p = engine->PageAwaitingElements()) {
        if (ReadingAfterRenderMustStop(req)) {
            return true;
        }
        w->EnterEngine(p);
        engine->ReadPageElements(p);
        if (!w->LeaveEngine()) {
            return false;
        }
    }
    return true;
}

// what the caches that grow with the pages shown hold, for the log
void RenderCache::LogMemory(DisplayModel* dm) {
    int nBitmaps = 0;
    i64 bitmapBytes = BitmapBytes(&nBitmaps);
    i64 textBytes = dm->textCache ? dm->textCache->BytesUsed() : 0;
    constexpr double kMb = 1024.0 * 1024.0;
    logf("memory: %d bitmaps %.1f MB, pooled %.1f MB, MuPDF's kept blocks %.1f MB, page text %.2f MB\n", nBitmaps,
         bitmapBytes / kMb, PagedBitmapPoolBytes() / kMb, mupdfalloc::CachedBytes() / kMb, textBytes / kMb);
}

// An aborted tile delivers nothing. A new zoom's request usually takes its
// place; when none does (it was pushed out of a full queue, or the view
// changed again), nothing would ask for the tile and the page would stay
// blank until something else repaints. The window then repaints, and its
// paint asks for what it shows now. A cancelled model is never repainted.
void RenderCache::RepaintAfterAbort(PageRenderRequest* req) {
    EnterCriticalSection(requestAccess);
    bool orphaned = !req->cancelled && !IsTileQueued(req->dm, req->pageNo, req->tile);
    LeaveCriticalSection(requestAccess);
    if (orphaned) {
        logf("RenderCache: aborted tile of page %d is asked for by nothing, repainting\n", req->pageNo);
        req->dm->cb->Repaint();
    }
}

// An abandoned thread frees what is its own and ends.
static DWORD EndAbandonedRenderThread(RenderWorker* w) {
    logf("RenderCacheThread: the engine returned after the thread was given up, page %d; exiting\n", w->req.pageNo);
    delete w->req.abortCookie;
    if (w->keptEngine) {
        // the last reference when its document was closed meanwhile
        w->keptEngine->Release();
    }
    delete w;
    DestroyTempAllocator();
    return 0;
}

// Nothing was drawn for a moment: the spare memory kept for the next render
// (MuPDF's freed pixmaps, freed page bitmaps) goes back rather than staying
// the process's while the user reads. The next render takes fresh memory,
// whose page faults cost well under a millisecond for a page.
static void ReleaseSpareRenderMemory() {
    mupdfalloc::TrimToNewest(0);
    FreePagedBitmapPool();
}

DWORD WINAPI RenderCacheThread(void* data) {
    auto w = (RenderWorker*)data;
    RenderCache* rc = w->rc;
    PageRenderRequest* req = &w->req;
    while (!rc->exitFlag) {
        rc->ClearCurrentRequest(req);
        if (IsQueueEmpty(rc)) {
            // nothing to render: the engine's spare blocks but the last
            // pages' go back, rather than staying the process's until the
            // next render
            mupdfalloc::TrimToNewest(kMupdfIdleKeptBlocks);
            DWORD res = WaitForSingleObject(rc->startRendering, kRenderSpareKeptMs);
            if (rc->exitFlag) {
                break;
            }
            if (res == WAIT_TIMEOUT) {
                ReleaseSpareRenderMemory();
                res = WaitForSingleObject(rc->startRendering, INFINITE);
                if (rc->exitFlag) {
                    break;
                }
            }
            if (res != WAIT_OBJECT_0) {
                continue;
            }
        }
        if (DWORD holdMs = rc->OffScreenHoldLeftMs()) {
            // a request for a page on screen, or the paint, ends the wait
            WaitForSingleObject(rc->startRendering, holdMs);
            continue;
        }
        if (!rc->GetNextRequest(req)) {
            continue;
        }
        if (!rc->RenderRequest(w)) {
            return EndAbandonedRenderThread(w);
        }
        rc->PostRepaintsOwed();
        ResetTempAllocator();
    }
    rc->ClearCurrentRequest(req);
    logf("RenderCacheThread: exiting\n");
    delete w;
    DestroyTempAllocator();
    return 0;
}
