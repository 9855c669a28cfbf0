// The canvas's use of the render cache: the cache itself, a cancel that
// gives up on an engine that never returns instead of waiting for it, and
// the abort of a render whose page no window shows any more.
#include "base/Atomic.h"
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "view/DisplayModel.h"
#include "view/RenderCache.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/PreviewCache.h"
#include "ui/frame/MainWindow.h"

RenderCache* gRenderCache = nullptr;

namespace {

// what an abandoned model reports to once its window may be gone
class DetachedCallback : public ControllerCallback {
  public:
    void PageNoChanged(DocController*, int) override {
    }
    void UpdatePageInfoHelper(DocController*, float) override {
    }
    void GotoLink(IPageDestination*) override {
    }
    void Repaint() override {
    }
    void UpdateScrollbars(Size) override {
    }
    void RequestRendering(int) override {
    }
    void CleanUp(DisplayModel*) override {
    }
    void RenderThumbnail(DisplayModel*, Size, OnBitmapRendered* onRendered) override {
        if (onRendered) {
            onRendered->Call(nullptr);
        }
    }
    void FocusFrame(bool) override {
    }
    void SaveDownload(const char*, ByteSlice) override {
    }
};
DetachedCallback gDetachedCallback;

} // namespace

void StartPageRenderer() {
    if (!gRenderCache) {
        gRenderCache = new RenderCache();
    }
}

// The cache is not freed: the process ends right after, and a render thread
// that did not end in time still uses its locks. Whatever asks for the cache
// from here on (a window not yet gone) finds none.
void StopPageRenderer() {
    RenderCache* rc = gRenderCache;
    gRenderCache = nullptr;
    if (rc) {
        rc->WaitForShutdown();
    }
}

// whether a window shows dm in its current tab with pageNo on or next to the screen
static bool IsPageWanted(DisplayModel* dm, int pageNo) {
    for (MainWindow* win : gWindows) {
        if (win->AsFixed() == dm) {
            return dm->PageVisibleNearby(pageNo);
        }
    }
    return false;
}

// A tile render of a page that nobody looks at any more (its tab was left,
// or it was scrolled far away) is aborted: the pages now shown wait behind
// it, and a damaged page may never end by itself. Thumbnails are waited for.
static void AbortUnwantedRender(RenderCache* rc) {
    EnterCriticalSection(rc->requestAccess);
    PageRenderRequest* cur = rc->curReq;
    if (cur && !cur->renderCb && !AtomicBoolGet(&cur->abort) && !IsPageWanted(cur->dm, cur->pageNo)) {
        logf("AbortUnwantedRender: page %d is no longer shown\n", cur->pageNo);
        rc->AbortCurrentRequest();
    }
    LeaveCriticalSection(rc->requestAccess);
}

void RequestPageRendering(DisplayModel* dm, int pageNo) {
    if (gRenderCache && dm && !dm->dontRenderFlag) {
        AbortUnwantedRender(gRenderCache);
        gRenderCache->RequestLowResRendering(dm, pageNo);
    }
}

int PaintPageFromCache(HDC hdc, Rect bounds, DisplayModel* dm, int pageNo, PageInfo* pageInfo, bool* outOfDateCue) {
    if (!gRenderCache) {
        return kRenderDelayUndefined;
    }
    AbortUnwantedRender(gRenderCache);
    return gRenderCache->Paint(hdc, bounds, dm, pageNo, pageInfo, outOfDateCue);
}

bool CancelPageRendering(DisplayModel* dm) {
    RenderCache* rc = gRenderCache;
    if (!rc) {
        return true;
    }
    rc->ClearQueueForDisplayModel(dm);
    DWORD start = GetTickCount();
    for (;;) {
        EnterCriticalSection(rc->requestAccess);
        bool busy = rc->curReq && rc->curReq->dm == dm;
        if (busy) {
            rc->AbortCurrentRequest();
        }
        LeaveCriticalSection(rc->requestAccess);
        if (!busy) {
            break;
        }
        if (GetTickCount() - start > kCancelRenderWaitMs) {
            // The engine does not come back (a damaged page can spin inside
            // the library). The model and its engine stay alive for the
            // render thread; nothing reports to the window any more.
            logf("CancelPageRendering: render of dm 0x%p did not stop in %d ms, abandoning it\n", (void*)dm,
                 (int)kCancelRenderWaitMs);
            dm->cb = &gDetachedCallback;
            return false;
        }
        Sleep(kCancelPollMs);
    }
    // nothing of dm renders now: this returns at once
    rc->CancelRendering(dm);
    return true;
}

// The model stays in its window: a wait here would only keep the window
// from answering (on a busy machine a render may not see its abort for
// a long while), and a wait given up would leave the model reporting to
// nobody, its new pages never shown.
void AbortPageRendering(DisplayModel* dm) {
    RenderCache* rc = gRenderCache;
    if (!rc) {
        return;
    }
    EnterCriticalSection(rc->requestAccess);
    // the render in flight is marked cancelled: once aborted, it is neither
    // stored nor queued again
    rc->ClearQueueForDisplayModel(dm);
    if (rc->curReq && rc->curReq->dm == dm) {
        rc->AbortCurrentRequest();
    }
    LeaveCriticalSection(rc->requestAccess);
}

void FreePageBitmaps(DisplayModel* dm) {
    if (gRenderCache) {
        gRenderCache->FreeForDisplayModel(dm);
        gRenderCache->ForgetStandIn(dm->GetEngine());
    }
    // the model's engine goes with it: its stand-ins must not outlive it
    ForgetPagePreviews(dm->GetEngine());
}

void KeepPageBitmapsFor(DisplayModel* oldDm, DisplayModel* newDm) {
    if (gRenderCache) {
        gRenderCache->KeepForDisplayModel(oldDm, newDm);
    }
}
