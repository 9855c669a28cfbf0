// The stand-in cache: slot (n - 1) mod kPreviewSlots holds page n with the
// rotation it was rendered at; a slot with the page but no bitmap records a
// failed render.
#include <atomic>

#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/RenderedBitmap.h"
#include "engines/EngineBase.h"
#include "ui/canvas/PreviewCache.h"

namespace {

struct PreviewSlot {
    RenderedBitmap* bmp = nullptr; // owned
    int pageNo = 0;                // 0: empty
    int rotation = 0;
};

PreviewSlot gSlots[kPreviewSlots];
// one reference held while remembered
EngineBase* gPreviewEngine = nullptr;
int gRenderCount = 0;

void EmptySlots() {
    for (PreviewSlot& slot : gSlots) {
        delete slot.bmp;
        slot = PreviewSlot();
    }
}

void RememberEngine(EngineBase* engine) {
    if (gPreviewEngine == engine) {
        return;
    }
    EmptySlots();
    if (gPreviewEngine) {
        gPreviewEngine->Release();
    }
    gPreviewEngine = engine;
    if (engine) {
        engine->AddRef();
    }
}

float PreviewZoom(RectF box, int rotation) {
    float dx = box.dx;
    float dy = box.dy;
    if (rotation % 180 != 0) {
        std::swap(dx, dy);
    }
    if (dx <= 0 || dy <= 0) {
        return 0;
    }
    return std::min({kPreviewMaxZoom, kPreviewMaxDx / dx, kPreviewMaxDy / dy});
}

// One stand-in render handed to the preview thread. The UI thread waits a
// bounded time for it: an engine that hangs (a damaged page) must not hang
// the window. Whoever lets go of the job last frees it.
struct PreviewJob {
    std::atomic<int> refs{2};
    EngineBase* engine = nullptr; // one reference held
    int pageNo = 0;
    int rotation = 0;
    float zoom = 0;
    RectF box;
    // written by the engine when the render starts, read to abort it
    AbortCookie* cookie = nullptr;
    RenderedBitmap* bmp = nullptr; // owned until the UI thread takes it
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

void ReleaseJob(PreviewJob* job) {
    if (--job->refs > 0) {
        return;
    }
    delete job->bmp;
    delete job->cookie;
    job->engine->Release();
    CloseHandle(job->done);
    delete job;
}

// the one preview thread, and whether it still works on a job (also one
// the UI thread gave up on)
HANDLE gPreviewThread = nullptr;
HANDLE gJobReady = nullptr;
PreviewJob* gPendingJob = nullptr;
std::atomic<bool> gPreviewThreadBusy{false};

DWORD WINAPI PreviewThread(void*) {
    for (;;) {
        WaitForSingleObject(gJobReady, INFINITE);
        auto* job = (PreviewJob*)InterlockedExchangePointer((void**)&gPendingJob, nullptr);
        if (!job) {
            continue;
        }
        RenderPageArgs args(job->pageNo, job->zoom, job->rotation, &job->box, RenderTarget::View, &job->cookie);
        job->bmp = job->engine->RenderPage(args);
        // free for the next job before the UI thread hears of this one
        gPreviewThreadBusy = false;
        SetEvent(job->done);
        ReleaseJob(job);
    }
}

bool StartPreviewThread() {
    if (gPreviewThread) {
        return true;
    }
    gJobReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    gPreviewThread = CreateThread(nullptr, 0, PreviewThread, nullptr, 0, nullptr);
    return gPreviewThread != nullptr;
}

RenderedBitmap* RenderPreview(EngineBase* engine, int pageNo, int rotation) {
    RectF box = engine->PageMediabox(pageNo);
    float zoom = PreviewZoom(box, rotation);
    // a previous render that did not come back still holds the thread
    if (zoom <= 0 || !StartPreviewThread() || gPreviewThreadBusy) {
        return nullptr;
    }
    gRenderCount++;
    auto* job = new PreviewJob();
    engine->AddRef();
    job->engine = engine;
    job->pageNo = pageNo;
    job->rotation = rotation;
    job->zoom = zoom;
    job->box = box;
    gPreviewThreadBusy = true;
    InterlockedExchangePointer((void**)&gPendingJob, job);
    SetEvent(gJobReady);
    RenderedBitmap* bmp = nullptr;
    if (WaitForSingleObject(job->done, kPreviewTimeLimitMs) == WAIT_OBJECT_0) {
        bmp = job->bmp;
        job->bmp = nullptr;
    } else if (auto* cookie = (AbortCookie*)InterlockedCompareExchangePointer((void**)&job->cookie, nullptr,
                                                                              nullptr)) {
        // the job (and so the cookie) lives until both sides let go
        cookie->Abort();
    }
    ReleaseJob(job);
    if (bmp && !bmp->IsValid()) {
        delete bmp;
        bmp = nullptr;
    }
    if (!bmp) {
        logf("GetPagePreview: no stand-in for page %d\n", pageNo);
    }
    return bmp;
}

} // namespace

RenderedBitmap* GetPagePreview(EngineBase* engine, int pageNo, int rotation) {
    if (!engine || pageNo < 1) {
        return nullptr;
    }
    RememberEngine(engine);
    PreviewSlot& slot = gSlots[(pageNo - 1) % kPreviewSlots];
    if (slot.pageNo == pageNo && slot.rotation == rotation) {
        return slot.bmp;
    }
    delete slot.bmp;
    slot = PreviewSlot();
    slot.bmp = RenderPreview(engine, pageNo, rotation);
    slot.pageNo = pageNo;
    slot.rotation = rotation;
    return slot.bmp;
}

void ForgetPagePreviews(EngineBase* engine) {
    if (engine && engine == gPreviewEngine) {
        RememberEngine(nullptr);
    }
}

void PaintPagePreview(HDC hdc, RenderedBitmap* preview, Rect page, Rect bounds) {
    Size bmpSize = preview->GetSize();
    if (page.IsEmpty() || bounds.IsEmpty() || bmpSize.dx <= 0 || bmpSize.dy <= 0) {
        return;
    }
    // the part of the bitmap under bounds, so that a tall page zoomed far in
    // stretches only what is seen
    double sx = (double)bmpSize.dx / page.dx;
    double sy = (double)bmpSize.dy / page.dy;
    int srcX = (int)((bounds.x - page.x) * sx);
    int srcY = (int)((bounds.y - page.y) * sy);
    int srcDx = std::max(1, (int)(bounds.dx * sx + 0.5));
    int srcDy = std::max(1, (int)(bounds.dy * sy + 0.5));
    srcDx = std::min(srcDx, bmpSize.dx - srcX);
    srcDy = std::min(srcDy, bmpSize.dy - srcY);
    if (srcX < 0 || srcY < 0 || srcDx <= 0 || srcDy <= 0) {
        return;
    }
    HDC bmpDC = CreateCompatibleDC(hdc);
    if (!bmpDC) {
        return;
    }
    HGDIOBJ prev = SelectObject(bmpDC, preview->GetBitmap());
    int prevMode = SetStretchBltMode(hdc, HALFTONE);
    SetBrushOrgEx(hdc, 0, 0, nullptr);
    StretchBlt(hdc, bounds.x, bounds.y, bounds.dx, bounds.dy, bmpDC, srcX, srcY, srcDx, srcDy, SRCCOPY);
    SetStretchBltMode(hdc, prevMode);
    SelectObject(bmpDC, prev);
    DeleteDC(bmpDC);
}

EngineBase* PreviewCacheEngineForTests() {
    return gPreviewEngine;
}

int PreviewRenderCountForTests() {
    return gRenderCount;
}
