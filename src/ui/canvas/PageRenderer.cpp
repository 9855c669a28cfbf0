// Whole-page bitmaps for the canvas, rendered on one background thread.
// The render thread never touches a window: when a bitmap is ready it tells
// the model's callback, which posts a repaint to the UI thread.
//
// One lock (gRenderLock) guards the queue, the request being rendered and
// the cache. Painting holds it while it blits, so a bitmap is never freed
// under the painter.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/Threading.h"
#include "base/TempAllocator.h"
#include "view/DisplayModel.h"
#include "ui/canvas/Canvas.h"

namespace {

struct ScopedCritSec {
    CRITICAL_SECTION* cs;
    explicit ScopedCritSec(CRITICAL_SECTION* cs) : cs(cs) {
        EnterCriticalSection(cs);
    }
    ~ScopedCritSec() {
        LeaveCriticalSection(cs);
    }
};

constexpr int kMaxCachedPages = 64;
constexpr int kMaxQueuedRequests = 8;

struct CachedPage {
    DisplayModel* dm = nullptr;
    int pageNo = 0;
    int rotation = 0;
    float zoom = 0;
    RenderedBitmap* bmp = nullptr; // null: rendering failed
    bool outOfDate = false;
};

struct PageRequest {
    DisplayModel* dm = nullptr;
    int pageNo = 0;
    int rotation = 0;
    float zoom = 0;
    DWORD timestamp = 0;
};

CRITICAL_SECTION gRenderLock;
HANDLE gRenderEvent = nullptr;
bool gRendererStarted = false;
SmallArray<CachedPage*> gCache;
PageRequest gQueue[kMaxQueuedRequests];
int gQueueLen = 0;
// the request being rendered; dm is null when idle
PageRequest gCurReq;
bool gCurReqAborted = false;
AbortCookie* gCurCookie = nullptr;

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

void DeleteCachedPage(CachedPage* e) {
    delete e->bmp;
    delete e;
}

// under gRenderLock
void DropCachedPages(DisplayModel* dm, int pageNo) {
    for (size_t i = gCache.len; i > 0; i--) {
        CachedPage* e = gCache[i - 1];
        if (e->dm == dm && (pageNo < 0 || e->pageNo == pageNo)) {
            gCache.RemoveAt(i - 1);
            DeleteCachedPage(e);
        }
    }
}

// under gRenderLock; makes room by dropping pages far from their view first
void AddCachedPage(CachedPage* entry) {
    DropCachedPages(entry->dm, entry->pageNo);
    if ((int)gCache.len >= kMaxCachedPages) {
        size_t victim = 0;
        for (size_t i = 0; i < gCache.len; i++) {
            CachedPage* e = gCache[i];
            if (!e->dm->PageVisibleNearby(e->pageNo)) {
                victim = i;
                break;
            }
        }
        DeleteCachedPage(gCache[victim]);
        gCache.RemoveAt(victim);
    }
    gCache.Append(entry);
}

// under gRenderLock; exact: the zoom and rotation must match
CachedPage* FindCachedPage(DisplayModel* dm, int pageNo, bool exact) {
    float zoom = dm->GetZoomReal(pageNo);
    int rotation = NormalizeRotation(dm->GetRotation());
    for (CachedPage* e : gCache) {
        if (e->dm != dm || e->pageNo != pageNo) {
            continue;
        }
        if (!exact || (!e->outOfDate && e->zoom == zoom && e->rotation == rotation)) {
            return e;
        }
    }
    return nullptr;
}

// under gRenderLock; milliseconds the page has waited, or kRenderDelayUndefined
int GetRenderDelay(DisplayModel* dm, int pageNo) {
    DWORD now = GetTickCount();
    if (gCurReq.dm == dm && gCurReq.pageNo == pageNo) {
        return std::max(1, (int)(now - gCurReq.timestamp));
    }
    for (int i = 0; i < gQueueLen; i++) {
        if (gQueue[i].dm == dm && gQueue[i].pageNo == pageNo) {
            return std::max(1, (int)(now - gQueue[i].timestamp));
        }
    }
    return kRenderDelayUndefined;
}

// under gRenderLock
void ClearQueueFor(DisplayModel* dm) {
    int n = 0;
    for (int i = 0; i < gQueueLen; i++) {
        if (gQueue[i].dm != dm) {
            gQueue[n++] = gQueue[i];
        }
    }
    gQueueLen = n;
}

void RenderOne(const PageRequest& req) {
    EngineBase* engine = req.dm->GetEngine();
    AbortCookie* cookie = nullptr;
    RenderPageArgs args(req.pageNo, req.zoom, req.rotation, nullptr, RenderTarget::View, &cookie);
    {
        // the engine fills the cookie while it renders; Cancel aborts through it
        ScopedCritSec lock(&gRenderLock);
        gCurCookie = nullptr;
    }
    args.cookie_out = &gCurCookie;
    RenderedBitmap* bmp = engine->RenderPage(args);

    DisplayModel* dm = req.dm;
    bool delivered = false;
    {
        ScopedCritSec lock(&gRenderLock);
        delete gCurCookie;
        gCurCookie = nullptr;
        if (!gCurReqAborted && !dm->dontRenderFlag) {
            auto* e = new CachedPage();
            e->dm = dm;
            e->pageNo = req.pageNo;
            e->rotation = req.rotation;
            e->zoom = req.zoom;
            e->bmp = bmp;
            AddCachedPage(e);
            delivered = true;
        }
        gCurReq = PageRequest();
        gCurReqAborted = false;
    }
    if (!delivered) {
        delete bmp;
        return;
    }
    // the model stays alive: its destructor waits in CancelPageRendering
    // until this request has ended
    dm->cb->Repaint();
}

void RenderThread() {
    for (;;) {
        PageRequest req;
        {
            ScopedCritSec lock(&gRenderLock);
            if (gQueueLen > 0) {
                // the newest request is the one the user waits for
                req = gQueue[--gQueueLen];
                gCurReq = req;
                gCurReqAborted = false;
            }
        }
        if (!req.dm) {
            WaitForSingleObject(gRenderEvent, INFINITE);
            continue;
        }
        if (req.dm->dontRenderFlag || !req.dm->PageVisibleNearby(req.pageNo)) {
            ScopedCritSec lock(&gRenderLock);
            gCurReq = PageRequest();
            continue;
        }
        RenderOne(req);
        ResetTempAllocator();
    }
}

void BlitBitmap(HDC hdc, RenderedBitmap* bmp, Rect bounds, Rect pageOnScreen) {
    HDC memDC = CreateCompatibleDC(hdc);
    if (!memDC) {
        return;
    }
    HGDIOBJ prev = SelectObject(memDC, bmp->GetBitmap());
    Size bs = bmp->GetSize();
    int sx = bounds.x - pageOnScreen.x;
    int sy = bounds.y - pageOnScreen.y;
    if (bs.dx == pageOnScreen.dx && bs.dy == pageOnScreen.dy) {
        BitBlt(hdc, bounds.x, bounds.y, bounds.dx, bounds.dy, memDC, sx, sy, SRCCOPY);
    } else if (pageOnScreen.dx > 0 && pageOnScreen.dy > 0) {
        // a bitmap of another zoom stands in until the right one arrives
        double fx = (double)bs.dx / pageOnScreen.dx;
        double fy = (double)bs.dy / pageOnScreen.dy;
        SetStretchBltMode(hdc, HALFTONE);
        StretchBlt(hdc, bounds.x, bounds.y, bounds.dx, bounds.dy, memDC, (int)(sx * fx), (int)(sy * fy),
                   (int)(bounds.dx * fx), (int)(bounds.dy * fy), SRCCOPY);
    }
    SelectObject(memDC, prev);
    DeleteDC(memDC);
}

} // namespace

void StartPageRenderer() {
    if (gRendererStarted) {
        return;
    }
    InitializeCriticalSection(&gRenderLock);
    gRenderEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    gRendererStarted = true;
    RunAsync(MkFnCallback(RenderThread), "PageRendererThread");
}

void RequestPageRendering(DisplayModel* dm, int pageNo) {
    if (!gRendererStarted || !dm || dm->dontRenderFlag) {
        return;
    }
    ScopedCritSec lock(&gRenderLock);
    float zoom = dm->GetZoomReal(pageNo);
    int rotation = NormalizeRotation(dm->GetRotation());
    if (gCurReq.dm == dm && gCurReq.pageNo == pageNo) {
        if (gCurReq.zoom == zoom && gCurReq.rotation == rotation) {
            return;
        }
        gCurReqAborted = true;
        if (gCurCookie) {
            gCurCookie->Abort();
        }
    }
    if (FindCachedPage(dm, pageNo, true)) {
        return;
    }
    for (int i = 0; i < gQueueLen; i++) {
        PageRequest& q = gQueue[i];
        if (q.dm == dm && q.pageNo == pageNo) {
            q.zoom = zoom;
            q.rotation = rotation;
            std::swap(q, gQueue[gQueueLen - 1]);
            SetEvent(gRenderEvent);
            return;
        }
    }
    if (gQueueLen == kMaxQueuedRequests) {
        memmove(&gQueue[0], &gQueue[1], sizeof(PageRequest) * (kMaxQueuedRequests - 1));
        gQueueLen--;
    }
    gQueue[gQueueLen++] = PageRequest{dm, pageNo, rotation, zoom, GetTickCount()};
    SetEvent(gRenderEvent);
}

int PaintPageFromCache(HDC hdc, Rect bounds, DisplayModel* dm, int pageNo, PageInfo* pageInfo, bool* outOfDateCue) {
    if (!gRendererStarted) {
        return kRenderDelayUndefined;
    }
    ScopedCritSec lock(&gRenderLock);
    CachedPage* e = FindCachedPage(dm, pageNo, true);
    bool exact = e != nullptr;
    if (!e) {
        e = FindCachedPage(dm, pageNo, false);
    }
    int delay = 0;
    if (!exact) {
        delay = GetRenderDelay(dm, pageNo);
        if (delay == kRenderDelayUndefined) {
            // the lock is re-entrant
            RequestPageRendering(dm, pageNo);
        }
    }
    if (!e) {
        return delay;
    }
    if (!e->bmp) {
        return exact ? kRenderDelayFailed : delay;
    }
    BlitBitmap(hdc, e->bmp, bounds, pageInfo->pageOnScreen);
    if (outOfDateCue && e->outOfDate) {
        *outOfDateCue = true;
    }
    return 0;
}

bool CancelPageRendering(DisplayModel* dm) {
    if (!gRendererStarted) {
        return true;
    }
    DWORD start = GetTickCount();
    for (;;) {
        {
            ScopedCritSec lock(&gRenderLock);
            ClearQueueFor(dm);
            if (gCurReq.dm != dm) {
                return true;
            }
            gCurReqAborted = true;
            if (gCurCookie) {
                gCurCookie->Abort();
            }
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
        Sleep(20);
    }
}

bool IsRenderingStuck(DisplayModel* dm) {
    if (!gRendererStarted) {
        return false;
    }
    ScopedCritSec lock(&gRenderLock);
    return gCurReq.dm == dm && GetTickCount() - gCurReq.timestamp > kCancelRenderWaitMs;
}

void FreePageBitmaps(DisplayModel* dm) {
    if (!gRendererStarted) {
        return;
    }
    ScopedCritSec lock(&gRenderLock);
    DropCachedPages(dm, -1);
}

void KeepPageBitmapsFor(DisplayModel* oldDm, DisplayModel* newDm) {
    if (!gRendererStarted) {
        return;
    }
    ScopedCritSec lock(&gRenderLock);
    for (CachedPage* e : gCache) {
        if (e->dm == oldDm) {
            e->outOfDate = true;
            e->dm = newDm;
        }
    }
}
