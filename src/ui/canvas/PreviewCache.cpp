// The stand-in cache: slot (n - 1) mod kPreviewSlots holds page n with the
// rotation it was rendered at; a slot with the page but no bitmap records a
// failed render, or one still to come while it is pending. One stand-in
// renders at a time, on the preview thread; its result reaches the cache as
// a UI task, so every slot is touched on the UI thread only.
#include <atomic>

#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/RenderedBitmap.h"
#include "engines/DocumentHold.h"
#include "engines/EngineBase.h"
#include "engines/EngineMupdf.h"
#include "engines/MupdfAllocator.h"
#include "ui/canvas/PreviewCache.h"

DWORD gPreviewTimeLimitMs = kPreviewTimeLimitMs;

namespace {

struct PreviewSlot {
    RenderedBitmap* bmp = nullptr; // owned
    int pageNo = 0;                // 0: empty
    int rotation = 0;
    // its render is on the preview thread
    bool pending = false;
};

// One stand-in render handed to the preview thread. Two references: the UI
// side's (gInFlight, until the result is stored or the job abandoned) and
// the preview thread's, which passes to the UI task that brings the result.
// Whoever lets go last frees it.
struct PreviewJob {
    std::atomic<int> refs{2};
    EngineBase* engine = nullptr; // one reference held
    int pageNo = 0;
    int rotation = 0;
    float zoom = 0;
    RectF box;
    // written by the engine when the render starts, read to abort it
    AbortCookie* cookie = nullptr;
    // set by the UI thread when nothing wants the result any more
    std::atomic<bool> abandoned{false};
    RenderedBitmap* bmp = nullptr; // owned until the UI thread takes it
    DWORD askedAt = 0;
    // the canvas to paint again once the thread is done with this job
    UITaskFunc onArrived;
};

PreviewSlot gSlots[kPreviewSlots];
// one reference held while remembered
EngineBase* gPreviewEngine = nullptr;
int gRenderCount = 0;
// the job the cache waits for (UI thread), null when none
PreviewJob* gInFlight = nullptr;
// a canvas that found the preview thread busy, told when it is free
UITaskFunc gTellWhenFree;

// The preview thread ends once it has had no job for a while: under Wine
// every thread keeps about a megabyte of stack in memory, and stand-ins are
// asked for only while pages are still rendering. Its state decides, by
// compare-and-swap, whether the UI thread hands it a job (Idle -> Busy) or
// the thread ends (Idle -> NoThread), so neither can happen behind the
// other's back. Busy also while it works on a job the UI thread gave up on.
enum class PreviewThreadState { NoThread, Idle, Busy };

// what one preview thread waits on; the thread frees it when it ends
struct PreviewThreadWaker {
    HANDLE jobReady = nullptr;
};

HANDLE gPreviewThread = nullptr;
// the current thread's, null once it ended (UI thread)
PreviewThreadWaker* gPreviewWaker = nullptr;
PreviewJob* gPendingJob = nullptr;
std::atomic<PreviewThreadState> gPreviewThreadState{PreviewThreadState::NoThread};

void ReleaseJob(PreviewJob* job) {
    if (--job->refs > 0) {
        return;
    }
    delete job->bmp;
    delete job->cookie;
    job->engine->Release();
    delete job;
}

PreviewSlot& SlotOf(int pageNo) {
    return gSlots[(pageNo - 1) % kPreviewSlots];
}

// Stops waiting for the job in flight. A failed job leaves its page marked
// as failed; an unwanted one leaves the slot empty, to be asked again.
void AbandonJobInFlight(bool failed) {
    PreviewJob* job = gInFlight;
    if (!job) {
        return;
    }
    gInFlight = nullptr;
    job->abandoned = true;
    // the job (and so the cookie) lives until both sides let go
    if (auto* cookie = (AbortCookie*)InterlockedCompareExchangePointer((void**)&job->cookie, nullptr, nullptr)) {
        cookie->Abort();
    }
    PreviewSlot& slot = SlotOf(job->pageNo);
    if (slot.pending && slot.pageNo == job->pageNo) {
        slot.pending = false;
        if (!failed) {
            slot = PreviewSlot();
        }
    }
    if (failed) {
        logf("GetPagePreview: no stand-in for page %d in %d ms\n", job->pageNo, (int)gPreviewTimeLimitMs);
    }
    ReleaseJob(job);
}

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
    AbandonJobInFlight(false);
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

bool SameCallback(const UITaskFunc& a, const UITaskFunc& b) {
    return a.fn == b.fn && a.userData == b.userData;
}

// UI task: the preview thread is done with job (rendered, failed or
// skipped); the thread's reference comes with it.
void PreviewArrivedTask(PreviewJob* job) {
    if (job == gInFlight) {
        gInFlight = nullptr;
        PreviewSlot& slot = SlotOf(job->pageNo);
        RenderedBitmap* bmp = job->bmp;
        job->bmp = nullptr;
        if (bmp && !bmp->IsValid()) {
            delete bmp;
            bmp = nullptr;
        }
        if (!bmp) {
            logf("GetPagePreview: no stand-in for page %d\n", job->pageNo);
        }
        // the engine and the slot cannot have changed: either abandons the job
        delete slot.bmp;
        slot.bmp = bmp;
        slot.pending = false;
        ReleaseJob(job);
    }
    UITaskFunc onArrived = job->onArrived;
    UITaskFunc waiter = gTellWhenFree;
    gTellWhenFree = UITaskFunc();
    ReleaseJob(job);
    onArrived.Call();
    if (!SameCallback(waiter, onArrived)) {
        waiter.Call();
    }
}

bool IsJobAbandoned(PreviewJob* job) {
    return job->abandoned;
}

// true when the thread may end: no job was handed to it meanwhile
bool EndPreviewThreadIfIdle() {
    PreviewThreadState expected = PreviewThreadState::Idle;
    return gPreviewThreadState.compare_exchange_strong(expected, PreviewThreadState::NoThread);
}

DWORD WINAPI PreviewThread(void* data) {
    auto waker = (PreviewThreadWaker*)data;
    for (;;) {
        if (WaitForSingleObject(waker->jobReady, kPreviewThreadIdleMs) == WAIT_TIMEOUT) {
            if (EndPreviewThreadIfIdle()) {
                break;
            }
            continue;
        }
        auto* job = (PreviewJob*)InterlockedExchangePointer((void**)&gPendingJob, nullptr);
        if (!job) {
            continue;
        }
        if (!job->abandoned) {
            RenderPageArgs args(job->pageNo, job->zoom, job->rotation, &job->box, RenderTarget::View, &job->cookie);
            // the document may be kept for good by a render given up on:
            // the wait for it ends with the job
            bool stopped = false;
            job->bmp = RenderPageUnlessStopped(job->engine, args, MkFnCallback(IsJobAbandoned, job), &stopped);
            // this thread ends when idle: it keeps no MuPDF context of the
            // document past its job
            EngineMupdfDropThreadContext(job->engine);
            // as the render thread does when out of work: a stand-in may
            // end after it, and its blocks must not stay behind
            mupdfalloc::TrimToNewest(kMupdfIdleKeptBlocks);
        }
        // free for the next job before the UI thread hears of this one
        gPreviewThreadState = PreviewThreadState::Idle;
        if (!uitask::Post(MkFnCallback(PreviewArrivedTask, job), "PreviewArrived")) {
            ReleaseJob(job);
        }
    }
    CloseHandle(waker->jobReady);
    delete waker;
    return 0;
}

// a new preview thread, already Busy with the job about to be handed over
bool StartPreviewThread() {
    auto waker = new PreviewThreadWaker();
    waker->jobReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    gPreviewThreadState = PreviewThreadState::Busy;
    HANDLE thread = waker->jobReady ? CreateThread(nullptr, 0, PreviewThread, waker, 0, nullptr) : nullptr;
    if (!thread) {
        if (waker->jobReady) {
            CloseHandle(waker->jobReady);
        }
        delete waker;
        gPreviewThreadState = PreviewThreadState::NoThread;
        return false;
    }
    if (gPreviewThread) {
        CloseHandle(gPreviewThread);
    }
    gPreviewThread = thread;
    gPreviewWaker = waker;
    return true;
}

// Makes the preview thread Busy for a new job: the running one when it is
// idle, else a new one when the last has ended. False while it is busy.
bool ClaimPreviewThread() {
    PreviewThreadState expected = PreviewThreadState::Idle;
    if (gPreviewThreadState.compare_exchange_strong(expected, PreviewThreadState::Busy)) {
        return true;
    }
    if (expected == PreviewThreadState::Busy) {
        return false;
    }
    // the last thread ended (or none ran yet): its waker is its own now
    gPreviewWaker = nullptr;
    return StartPreviewThread();
}

// A render that did not come back in time is given up on.
void GiveUpOnSlowPreview() {
    if (gInFlight && GetTickCount() - gInFlight->askedAt >= gPreviewTimeLimitMs) {
        AbandonJobInFlight(true);
    }
}

// the time limit of the job in flight has come: it is given up on (unless
// it arrived meanwhile, or another job took its place)
void CALLBACK PreviewTimeLimitReached(HWND, UINT, UINT_PTR timerId, DWORD) {
    KillTimer(nullptr, timerId);
    GiveUpOnSlowPreview();
}

// Hands the render of the page to the preview thread and marks its slot
// pending. False when the thread is still busy (the slot is left as it is).
bool AskForPreview(EngineBase* engine, int pageNo, int rotation, float zoom, RectF box,
                   const UITaskFunc& onArrived) {
    // a job the UI thread gave up on may still hold the thread
    if (gInFlight || !ClaimPreviewThread()) {
        return false;
    }
    gRenderCount++;
    auto* job = new PreviewJob();
    engine->AddRef();
    job->engine = engine;
    job->pageNo = pageNo;
    job->rotation = rotation;
    job->zoom = zoom;
    job->box = box;
    job->askedAt = GetTickCount();
    job->onArrived = onArrived;
    PreviewSlot& slot = SlotOf(pageNo);
    delete slot.bmp;
    slot = PreviewSlot();
    slot.pageNo = pageNo;
    slot.rotation = rotation;
    slot.pending = true;
    gInFlight = job;
    SetTimer(nullptr, 0, gPreviewTimeLimitMs, PreviewTimeLimitReached);
    InterlockedExchangePointer((void**)&gPendingJob, job);
    SetEvent(gPreviewWaker->jobReady);
    return true;
}

} // namespace

RenderedBitmap* GetPagePreview(EngineBase* engine, int pageNo, int rotation, const UITaskFunc& onArrived) {
    if (!engine || pageNo < 1) {
        return nullptr;
    }
    RememberEngine(engine);
    GiveUpOnSlowPreview();
    PreviewSlot& slot = SlotOf(pageNo);
    if (slot.pending) {
        // its own render or another page's holds the slot until it ends
        if (!gInFlight || !SameCallback(onArrived, gInFlight->onArrived)) {
            gTellWhenFree = onArrived;
        }
        return nullptr;
    }
    if (slot.pageNo == pageNo && slot.rotation == rotation) {
        return slot.bmp;
    }
    RectF box = engine->PageMediabox(pageNo);
    float zoom = PreviewZoom(box, rotation);
    if (zoom <= 0) {
        // a page without an area never has a stand-in
        delete slot.bmp;
        slot = PreviewSlot();
        slot.pageNo = pageNo;
        slot.rotation = rotation;
        logf("GetPagePreview: no stand-in for page %d\n", pageNo);
        return nullptr;
    }
    if (!AskForPreview(engine, pageNo, rotation, zoom, box, onArrived)) {
        gTellWhenFree = onArrived;
    }
    return nullptr;
}

RenderedBitmap* FindPagePreview(EngineBase* engine, int pageNo, int rotation) {
    if (!engine || engine != gPreviewEngine || pageNo < 1) {
        return nullptr;
    }
    PreviewSlot& slot = SlotOf(pageNo);
    bool held = !slot.pending && slot.pageNo == pageNo && slot.rotation == rotation;
    return held ? slot.bmp : nullptr;
}

void SkipPagePreview(EngineBase* engine, int pageNo) {
    if (gInFlight && gInFlight->engine == engine && gInFlight->pageNo == pageNo) {
        AbandonJobInFlight(false);
    }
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

bool PreviewRenderPendingForTests() {
    return gInFlight != nullptr;
}

bool PreviewThreadRunsForTests() {
    return gPreviewThread && WaitForSingleObject(gPreviewThread, 0) == WAIT_TIMEOUT;
}
