// Band workers: a few threads, started by a banded draw, that wait for one
// job at a time and end after a while without one (a thread holds about a
// megabyte of its own under Wine). The caller of a job draws bands too, and
// passes an abort on to the workers' bands between its own and while it
// waits for theirs.
#include "base/BaseUtil.h"
#include "engines/BandedDraw.h"

#include "base/Atomic.h"
#include "base/Log.h"
#include "base/Threading.h"

namespace {

constexpr int kBandsPerWorker = 2;
// rows drawn beyond each edge of a band that the page goes on past (below)
constexpr int kBandOverlap = 8;
constexpr int kMaxBands = kMaxBandThreads * kBandsPerWorker;
// how often a waiting caller passes an abort on to the bands
constexpr DWORD kAbortPollMs = 5;
// a worker that had no job for this long ends
constexpr DWORD kBandWorkerIdleMs = 500;

// One draw of a recording, on the caller's stack while the caller waits.
struct BandJob {
    fz_display_list* list = nullptr;
    fz_matrix ctm{};
    fz_pixmap* pix = nullptr;
    fz_rect area{};
    int bandCount = 0;
    int bandHeight = 0;
    // a context of the caller's family per band, made and dropped by the
    // caller: a context is used by one thread at a time
    fz_context* ctxs[kMaxBands]{};
    fz_cookie cookies[kMaxBands]{};
    fz_cookie* callerCookie = nullptr; // the caller's, for its own bands
    int nextBand = 0;   // atomic: the bands taken so far
    int failed = 0;     // atomic: a band threw
    int workersOut = 0; // atomic: wakes of this job not yet checked out
    HANDLE workersDone = nullptr;
};

struct BandWorkers {
    CRITICAL_SECTION jobLock; // held by the caller whose job runs
    // MuPDF's allocation lock among the bands of a job (below)
    CRITICAL_SECTION bandAllocLock;
    fz_locks_context familyLocks{}; // the running job's family's locks
    HANDLE wake = nullptr;    // semaphore: one count a worker wake
    BandJob* job = nullptr;   // the running job; set before the wakes
    int started = 0;          // worker threads running; changed under jobLock
    int cores = 0;
    int limit = 0; // SetBandWorkerLimit; 0 for the default
};

BandWorkers& Workers() {
    static BandWorkers* workers = [] {
        auto* w = new BandWorkers();
        InitializeCriticalSection(&w->jobLock);
        InitializeCriticalSection(&w->bandAllocLock);
        w->wake = CreateSemaphoreW(nullptr, 0, kMaxBands, nullptr);
        SYSTEM_INFO si{};
        GetSystemInfo(&si);
        w->cores = (int)si.dwNumberOfProcessors;
        DWORD_PTR processMask = 0, systemMask = 0;
        if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && processMask) {
            // the cores this process may run on, e.g. when started pinned
            int allowed = 0;
            for (DWORD_PTR m = processMask; m; m &= m - 1) {
                allowed++;
            }
            w->cores = std::min(w->cores, allowed);
        }
        return w;
    }();
    return *workers;
}

// threads that draw a job's bands: the caller and the workers
int DrawingThreads() {
    BandWorkers& w = Workers();
    int n = w.limit > 0 ? w.limit : w.cores;
    return std::clamp(n, 1, kMaxBandThreads);
}

// The caller of a job holds its context family's allocation lock (lock 0,
// the engine's document lock) until the bands are done, so no other thread
// of the family can take it meanwhile. The bands take a lock of their own in
// its place, which orders them among themselves; MuPDF's other locks (fonts,
// glyphs) stay the family's, shared with its other threads.
void BandLock(void* user, int lock) {
    auto* w = (BandWorkers*)user;
    if (lock == FZ_LOCK_ALLOC) {
        EnterCriticalSection(&w->bandAllocLock);
    } else {
        w->familyLocks.lock(w->familyLocks.user, lock);
    }
}

void BandUnlock(void* user, int lock) {
    auto* w = (BandWorkers*)user;
    if (lock == FZ_LOCK_ALLOC) {
        LeaveCriticalSection(&w->bandAllocLock);
    } else {
        w->familyLocks.unlock(w->familyLocks.user, lock);
    }
}

// Copies the rows y0..y1 (device space) that both pixmaps hold, of the same
// width, from one to the other.
void CopyRows(fz_pixmap* from, fz_pixmap* to, int y0, int y1) {
    size_t rowBytes = (size_t)from->w * from->n;
    for (int y = y0; y < y1; y++) {
        memcpy(to->samples + (size_t)(y - to->y) * to->stride, from->samples + (size_t)(y - from->y) * from->stride,
               rowBytes);
    }
}

void ClearRows(fz_pixmap* pix, int y0, int y1) {
    if (y1 > y0) {
        memset(pix->samples + (size_t)(y0 - pix->y) * pix->stride, 0, (size_t)(y1 - y0) * pix->stride);
    }
}

// A band is drawn into a pixmap of its own, kBandOverlap rows higher and
// lower than the band where the page goes on, and only the band's rows are
// copied back: the rasterizer starts and ends edges at a clip slightly
// differently from how it crosses them, so rows next to a band's edge would
// differ from the page drawn whole and show a seam.
void DrawBand(BandJob* job, int i, fz_cookie* cookie) {
    fz_context* ctx = job->ctxs[i];
    fz_pixmap* pix = job->pix;
    int y0 = pix->y + i * job->bandHeight;
    int y1 = std::min(pix->y + pix->h, y0 + job->bandHeight);
    fz_irect box = {pix->x, std::max(pix->y, y0 - kBandOverlap), pix->x + pix->w,
                    std::min(pix->y + pix->h, y1 + kBandOverlap)};
    // nodes wholly outside the band are skipped without being drawn
    fz_rect bandRect = fz_make_rect((float)box.x0, (float)box.y0, (float)box.x1, (float)box.y1);
    fz_rect scissor = fz_intersect_rect(job->area, fz_transform_rect(bandRect, fz_invert_matrix(job->ctm)));
    fz_pixmap* band = nullptr;
    fz_device* dev = nullptr;
    fz_var(band);
    fz_var(dev);
    fz_try(ctx) {
        band = fz_new_pixmap_with_bbox(ctx, pix->colorspace, box, pix->seps, pix->alpha);
        // What the page holds under the band is drawn over, as it would be.
        // The spare rows are the neighbours' to write meanwhile: what they
        // are drawn over is thrown away, so they start blank.
        CopyRows(pix, band, y0, y1);
        ClearRows(band, box.y0, y0);
        ClearRows(band, y1, box.y1);
        dev = fz_new_draw_device(ctx, job->ctm, band);
        fz_run_display_list(ctx, job->list, dev, fz_identity, scissor, cookie);
        fz_close_device(ctx, dev);
        CopyRows(band, pix, y0, y1);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, band);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        AtomicIntExchange(&job->failed, 1);
    }
}

// an abort of the caller's reaches the bands that have not ended
void PassAbortOn(BandJob* job) {
    if (job->callerCookie && job->callerCookie->abort) {
        for (int i = 0; i < job->bandCount; i++) {
            job->cookies[i].abort = 1;
        }
    }
}

// Draws bands until none is left. The caller's bands draw with its own
// cookie, so that its abort stops them at once.
void DrawBandsOf(BandJob* job, bool isCaller) {
    for (;;) {
        int i = AtomicIntInc(&job->nextBand) - 1;
        if (i >= job->bandCount) {
            return;
        }
        fz_cookie* cookie = &job->cookies[i];
        if (isCaller) {
            PassAbortOn(job);
            cookie = job->callerCookie ? job->callerCookie : cookie;
        }
        DrawBand(job, i, cookie);
    }
}

// A worker without a job ends, unless a job is being set up (its caller
// holds jobLock and counts on this worker's wake).
bool EndIdleWorker(BandWorkers& w) {
    if (!TryEnterCriticalSection(&w.jobLock)) {
        return false;
    }
    w.started--;
    LeaveCriticalSection(&w.jobLock);
    return true;
}

void BandWorkerThread() {
    BandWorkers& w = Workers();
    for (;;) {
        if (WaitForSingleObject(w.wake, kBandWorkerIdleMs) == WAIT_TIMEOUT) {
            if (EndIdleWorker(w)) {
                return;
            }
            continue;
        }
        BandJob* job = w.job;
        DrawBandsOf(job, false);
        // the job may be gone once the last wake checks out
        HANDLE done = job->workersDone;
        if (AtomicIntDec(&job->workersOut) == 0) {
            SetEvent(done);
        }
    }
}

// jobLock held
void StartWorkers(int n) {
    BandWorkers& w = Workers();
    while (w.started < n) {
        HANDLE h = StartThread(MkFnCallback(BandWorkerThread));
        if (!h) {
            logf("DrawListInBands: a band worker could not be started\n");
            break;
        }
        CloseHandle(h);
        w.started++;
    }
}

void DrawAlone(fz_context* ctx, fz_display_list* list, fz_matrix ctm, fz_pixmap* pix, fz_rect area,
               fz_cookie* cookie) {
    fz_device* dev = fz_new_draw_device(ctx, ctm, pix);
    fz_try(ctx) {
        fz_run_display_list(ctx, list, dev, fz_identity, area, cookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

// Runs the job's bands on the workers and this thread; jobLock held. False
// when no context could be made for a band (nothing was drawn then).
bool RunJob(fz_context* ctx, BandJob& job, fz_cookie* cookie) {
    BandWorkers& w = Workers();
    int made = 0;
    for (; made < job.bandCount; made++) {
        job.ctxs[made] = fz_clone_context(ctx);
        if (!job.ctxs[made]) {
            break;
        }
    }
    bool ok = made == job.bandCount;
    if (ok) {
        w.familyLocks = ctx->locks;
        for (int i = 0; i < job.bandCount; i++) {
            job.ctxs[i]->locks = {&w, BandLock, BandUnlock};
        }
        job.callerCookie = cookie;
        int wakes = std::min(w.started, job.bandCount - 1);
        job.workersDone = wakes > 0 ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
        // without the event the caller could not know when the workers are done
        wakes = job.workersDone ? wakes : 0;
        job.workersOut = wakes;
        w.job = &job;
        if (wakes > 0) {
            ReleaseSemaphore(w.wake, wakes, nullptr);
        }
        DrawBandsOf(&job, true);
        while (wakes > 0 && WaitForSingleObject(job.workersDone, kAbortPollMs) == WAIT_TIMEOUT) {
            PassAbortOn(&job);
        }
        w.job = nullptr;
        if (job.workersDone) {
            CloseHandle(job.workersDone);
        }
    }
    for (int i = 0; i < made; i++) {
        if (cookie) {
            cookie->errors += job.cookies[i].errors;
        }
        // dropped under the family's own locks again, like any of its contexts
        job.ctxs[i]->locks = ctx->locks;
        fz_drop_context(job.ctxs[i]);
    }
    return ok;
}

// Which recordings are drawn in bands, from one walk of the recording.
// Bands pay off where the drawing is mostly paths: each band walks the whole
// recording, text draws from the one glyph cache under its lock, and a page
// of text draws in a few milliseconds anyway. An image drawn into a band is
// scaled for the band's part of it alone, so its pixels there can land a
// pixel away from where the whole page puts them: a straight edge in the
// image would break at the band's edge. The walk stops at the first image.
struct BandingProbe {
    fz_device super;
    fz_cookie* cookie;
    bool images;
    int paths;
};

void NoteImage(fz_context*, fz_device* dev) {
    auto* probe = (BandingProbe*)dev;
    probe->images = true;
    probe->cookie->abort = 1;
}

void ProbeFillImage(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, float, fz_color_params) {
    NoteImage(ctx, dev);
}

void ProbeFillImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float,
                        fz_color_params) {
    NoteImage(ctx, dev);
}

void ProbeClipImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, fz_rect) {
    NoteImage(ctx, dev);
}

void ProbeFillPath(fz_context*, fz_device* dev, const fz_path*, int, fz_matrix, fz_colorspace*, const float*, float,
                   fz_color_params) {
    ((BandingProbe*)dev)->paths++;
}

void ProbeStrokePath(fz_context*, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix, fz_colorspace*,
                     const float*, float, fz_color_params) {
    ((BandingProbe*)dev)->paths++;
}

// Whole also when the walk fails: such a list is drawn whole, as before
Banding ProbeBanding(fz_context* ctx, fz_display_list* list) {
    fz_cookie cookie{};
    BandingProbe* probe = nullptr;
    Banding res = Banding::Whole;
    fz_var(probe);
    fz_var(res);
    fz_try(ctx) {
        probe = fz_new_derived_device(ctx, BandingProbe);
        probe->cookie = &cookie;
        probe->super.fill_image = ProbeFillImage;
        probe->super.fill_image_mask = ProbeFillImageMask;
        probe->super.clip_image_mask = ProbeClipImageMask;
        probe->super.fill_path = ProbeFillPath;
        probe->super.stroke_path = ProbeStrokePath;
        fz_run_display_list(ctx, list, &probe->super, fz_identity, fz_infinite_rect, &cookie);
        fz_close_device(ctx, &probe->super);
        res = BandingFor(probe->paths, probe->images);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, &probe->super);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    return res;
}

} // namespace

Banding BandingFor(int paths, bool images) {
    return !images && paths >= kMinBandedPaths ? Banding::InBands : Banding::Whole;
}

int BandCountFor(int w, int h) {
    int threads = DrawingThreads();
    int64_t pixels = (int64_t)w * h;
    if (threads <= 1 || w <= 0 || h <= 0 || pixels < kMinBandedPixels || pixels > kMaxBandedPixels) {
        return 1;
    }
    return std::clamp(h / kMinBandHeight, 1, threads * kBandsPerWorker);
}

void SetBandWorkerLimit(int n) {
    Workers().limit = n;
}

void DrawListInBands(fz_context* ctx, fz_display_list* list, fz_matrix ctm, fz_pixmap* pix, fz_rect area,
                     fz_cookie* cookie, Banding* banding) {
    int bands = BandCountFor(pix->w, pix->h);
    if (bands > 1 && *banding == Banding::Unknown) {
        *banding = ProbeBanding(ctx, list);
    }
    BandWorkers& w = Workers();
    // another page is being drawn in bands (a stand-in beside a page): this
    // one is drawn alone rather than waiting
    if (bands <= 1 || *banding != Banding::InBands || !TryEnterCriticalSection(&w.jobLock)) {
        DrawAlone(ctx, list, ctm, pix, area, cookie);
        return;
    }
    BandJob job;
    job.list = list;
    job.ctm = ctm;
    job.pix = pix;
    job.area = area;
    job.bandCount = bands;
    job.bandHeight = (pix->h + bands - 1) / bands;
    // the caller draws too; a worker that cannot start leaves its bands to it
    StartWorkers(DrawingThreads() - 1);
    bool ran = RunJob(ctx, job, cookie);
    LeaveCriticalSection(&w.jobLock);
    if (!ran) {
        DrawAlone(ctx, list, ctm, pix, area, cookie);
        return;
    }
    if (AtomicIntGet(&job.failed)) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "a band of the page could not be drawn");
    }
}
