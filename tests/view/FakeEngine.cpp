/*
 * Renders solid colour columns and hands out canned text in place of a real document engine, and
 * records controller callbacks, so that tests can steer and observe rendering. A render passes
 * through bookkeeping, an optional gate that it leaves when opened, aborted or timed out, and then
 * the bitmap maker, whose colours can be recomputed from page, zoom and x. Counters and events are
 * shared between the test's threads and the rendering ones, while the order lists are guarded by
 * renderOrderLock. Page text, boxes and gate settings have no lock, so set them before work
 * starts. The callback half sorts calls by thread, comparing each with the thread that constructed
 * it.
 */
#include "FakeEngine.h"

#include "base/GdiBitmap.h"
#include "base/StrUtil.h"
#include "base/ThreadPark.h"
#include "base/UITask.h"
#include "view/RenderCache.h"

static Kind kindFakeEngine = "fakeEngine";

std::atomic<int> FakeEngine::liveBitmaps{0};

COLORREF FakeRenderColor(int pageNo, float zoom, float x) {
    // Red stops at 255, while green and blue wrap at 256: page 3 at zoom 1.5 and x 100.5 gives
    // (100, 60, 60), but page 13 gives blue 260 & 0xFF = 4.
    int r = std::clamp((int)x, 0, 255);
    return RGB(r, (int)(zoom * 40.f) & 0xFF, (pageNo * 20) & 0xFF);
}

u32* DibPixels(HBITMAP hbmp) {
    DIBSECTION ds{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns a
    // smaller size, and the result is null. The pointer returned belongs to the bitmap and dies
    // with it.
    if (!hbmp || GetObjectW(hbmp, sizeof(ds), &ds) != sizeof(ds)) {
        return nullptr;
    }
    return (u32*)ds.dsBm.bmBits;
}

namespace {

// Keeps liveBitmaps in step with construction and destruction, so a test can find a leaked bitmap
// by the count. The count is atomic because bitmaps may be made and deleted on different threads.
class FakeBitmap : public RenderedBitmap {
  public:
    FakeBitmap(HBITMAP hbmp, Size size) : RenderedBitmap(hbmp, size) {
        FakeEngine::liveBitmaps++;
    }
    ~FakeBitmap() override {
        FakeEngine::liveBitmaps--;
    }
};

class FakeAbortCookie : public AbortCookie {
  public:
    // Manual reset, so once aborted it stays set: RenderPage can wait on it and then test it again
    // without losing the signal.
    HANDLE aborted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~FakeAbortCookie() override {
        CloseHandle(aborted);
    }
    void Abort() override {
        SetEvent(aborted);
    }
};

// each pixel column coloured for the page point it shows
RenderedBitmap* MakeFakeBitmap(int pageNo, float zoom, RectF area) {
    // The area is scaled to pixels first and rounded outwards, so a fractional area still gets its
    // edge pixels.
    Rect px = RectF(area.x * zoom, area.y * zoom, area.dx * zoom, area.dy * zoom).ToEnclosingRect();
    if (px.IsEmpty()) {
        return nullptr;
    }
    HBITMAP hbmp = CreateMemoryBitmap(px.Size());
    u32* pixels = DibPixels(hbmp);
    if (!pixels) {
        DeleteObject(hbmp);
        return nullptr;
    }
    for (int x = 0; x < px.dx; x++) {
        // Samples the pixel's centre, converted back to page units: at zoom 2 with px.x = 50, the
        // first column shows (50 + 0.5) / 2 = 25.25, so red is 25.
        COLORREF c = FakeRenderColor(pageNo, zoom, ((float)(px.x + x) + 0.5f) / zoom);
        // DIB pixels are 0x00RRGGBB, COLORREF is 0x00BBGGRR
        pixels[x] = (u32)((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    }
    // Colour depends on x alone, so the first row is copied to the others. Rows of 32-bit pixels
    // have no padding, which makes px.dx the stride.
    for (int y = 1; y < px.dy; y++) {
        memcpy(pixels + (size_t)y * px.dx, pixels, sizeof(u32) * px.dx);
    }
    return new FakeBitmap(hbmp, px.Size());
}

} // namespace

FakeEngine::FakeEngine(int nPages, SizeF pageSize) {
    kind = kindFakeEngine;
    fileDPI = 72.f;
    pageCount = nPages;
    boxes.assign(nPages, RectF(0, 0, pageSize.dx, pageSize.dy));
    texts.resize(nPages);
    coords.resize(nPages);
    defaultExt = str::Dup(".fake");
    // Auto reset: each signal releases one waiter, and several renders starting before the test
    // waits count as one signal.
    renderStarted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    renderGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    textStarted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    InitializeCriticalSection(&renderOrderLock);
    InitializeCriticalSection(&documentLock);
}

// No render or extraction may still be running here, as both use these handles and locks.
FakeEngine::~FakeEngine() {
    CloseHandle(renderStarted);
    CloseHandle(renderGate);
    CloseHandle(textStarted);
    DeleteCriticalSection(&renderOrderLock);
    DeleteCriticalSection(&documentLock);
}

// Keeps one rect per character, line breaks included, because ExtractPageText copies as many rects
// as there are characters. "ab\nc" gives a at (10, 10), b at (20, 10), an empty rect, then c at
// (10, 40).
void FakeEngine::SetPageText(int pageNo, const wchar_t* text) {
    std::wstring& t = texts[pageNo - 1];
    std::vector<Rect>& c = coords[pageNo - 1];
    t = text;
    c.clear();
    int x = kFakeTextOrigin;
    int y = kFakeTextOrigin;
    for (wchar_t ch : t) {
        if (ch == L'\n') {
            c.push_back(Rect());
            x = kFakeTextOrigin;
            y += kFakeLineDy;
            continue;
        }
        c.push_back(Rect(x, y, kFakeCharDx, kFakeCharDy));
        x += kFakeCharDx;
    }
}

EngineBase* FakeEngine::Clone() {
    return nullptr;
}

RectF FakeEngine::PageMediabox(int pageNo) {
    return boxes[pageNo - 1];
}

// work in the program's own code, on a core, for ms
static void SpinFor(DWORD ms) {
    // The unsigned difference stays right when the tick count wraps. The volatile counter keeps
    // the loop from being optimised away.
    DWORD start = GetTickCount();
    for (volatile unsigned n = 0; GetTickCount() - start < ms;) {
        for (int i = 0; i < 100000; i++) {
            n = n + 1;
        }
    }
}

int SpinUntilSet(HANDLE ev, HANDLE orEv, DWORD limitMs) {
    // Created and registered once, on first use, and kept for the life of the process.
    static CRITICAL_SECTION* notParked = [] {
        auto cs = new CRITICAL_SECTION;
        InitializeCriticalSection(cs);
        RegisterParkBlockingLock(cs);
        return cs;
    }();
    DWORD start = GetTickCount();
    int set = 0;
    // One lock serves all callers, so a second spinner blocks here until the first ends, and that
    // time counts against its limit. ev is polled before orEv and wins if both are set.
    EnterCriticalSection(notParked);
    while (GetTickCount() - start < limitMs) {
        if (WaitForSingleObject(ev, 0) == WAIT_OBJECT_0) {
            set = 1;
            break;
        }
        if (orEv && WaitForSingleObject(orEv, 0) == WAIT_OBJECT_0) {
            set = 2;
            break;
        }
        SpinFor(5);
    }
    LeaveCriticalSection(notParked);
    return set;
}

RenderedBitmap* FakeEngine::RenderPage(RenderPageArgs& args) {
    lastRenderThread = GetCurrentThreadId();
    lastRenderStartedAt = GetTickCount();
    renderCount++;
    rendersRunning++;
    EnterCriticalSection(&renderOrderLock);
    renderOrder.push_back(args.pageNo);
    workOrder.push_back("render " + std::to_string(args.pageNo));
    LeaveCriticalSection(&renderOrderLock);
    FakeAbortCookie* cookie = nullptr;
    if (args.cookie_out) {
        cookie = new FakeAbortCookie();
        *args.cookie_out = cookie;
        lastRenderAborted = cookie->aborted;
    }
    RenderedBitmap* res = nullptr;
    bool aborted = false;
    // The zoom must be strictly above gateAboveZoom, and gatePage 0 gates every page. A render
    // that doesn't match goes straight on to its bitmap.
    if (gateRenders && args.zoom > gateAboveZoom && (gatePage == 0 || gatePage == args.pageNo)) {
        if (cookie && endsSurely) {
            cookie->endsSurely = true;
        }
        SetEvent(renderStarted);
        bool looksAtCookie = cookie && !ignoreAbort && !waitsForDocument;
        if (ignoreAbort) {
            // Running out of time counts as aborted, here and in the wait below. An abort request
            // alone changes nothing in this branch: once the gate opens, the render still makes
            // its bitmap.
            aborted = SpinUntilSet(renderGate, nullptr, kFakeSpinLimitMs) == 0;
        } else {
            // The second slot is waited on only when looksAtCookie holds; the gate fills it
            // otherwise, as cookie may be null.
            HANDLE waitFor[2] = {renderGate, looksAtCookie ? cookie->aborted : renderGate};
            aborted =
                WaitForMultipleObjects(looksAtCookie ? 2 : 1, waitFor, FALSE, kFakeGateTimeoutMs) != WAIT_OBJECT_0;
        }
        // the gate may open while the abort is already set (the wait then
        // names the gate): a real engine sees its cookie and stops anyway
        aborted |= looksAtCookie && WaitForSingleObject(cookie->aborted, 0) == WAIT_OBJECT_0;
        if (waitsForDocument && !aborted) {
            EnterCriticalSection(&documentLock);
            SpinFor(drawMs);
            LeaveCriticalSection(&documentLock);
        }
    }
    // An aborted render and one with failRenders both return null, but only the first is counted
    // in abortedRenders.
    if (aborted) {
        abortedRenders++;
    } else if (!failRenders) {
        RectF area = args.pageRect ? *args.pageRect : PageMediabox(args.pageNo);
        res = MakeFakeBitmap(args.pageNo, args.zoom, area);
    }
    rendersRunning--;
    return res;
}

// Rotation turns the page clockwise about its box; zoom scales the result.
static PointF RotatePoint(PointF p, float w, float h, int rotation) {
    // w and h are the unrotated page's size. On a 600 x 800 page, 90 degrees takes (10, 20) to
    // (780, 10), and UnrotatePoint takes that back to (10, 800 - 780).
    switch (rotation) {
        case 90:
            return PointF(h - p.y, p.x);
        case 180:
            return PointF(w - p.x, h - p.y);
        case 270:
            return PointF(p.y, w - p.x);
    }
    return p;
}

static PointF UnrotatePoint(PointF p, float w, float h, int rotation) {
    switch (rotation) {
        case 90:
            return PointF(p.y, h - p.x);
        case 180:
            return PointF(w - p.x, h - p.y);
        case 270:
            return PointF(w - p.y, p.x);
    }
    return p;
}

RectF FakeEngine::Transform(const RectF& rect, int pageNo, float zoom, int rotation, bool inverse) {
    transformCount++;
    const RectF& box = boxes[pageNo - 1];
    rotation = NormalizeRotation(rotation);
    PointF corners[2] = {rect.TL(), rect.BR()};
    for (PointF& p : corners) {
        // The inverse undoes the steps in reverse order: zoom comes off first, since the rotation
        // works with the box size in page units.
        if (inverse) {
            p = UnrotatePoint(PointF(p.x / zoom, p.y / zoom), box.dx, box.dy, rotation);
        } else {
            p = RotatePoint(p, box.dx, box.dy, rotation);
            p = PointF(p.x * zoom, p.y * zoom);
        }
    }
    return RectF::FromXY(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
}

ByteSlice FakeEngine::GetFileData() {
    return {};
}

bool FakeEngine::SaveFileAs(const char*) {
    return false;
}

PageText FakeEngine::ExtractPageText(int pageNo) {
    extractCount++;
    EnterCriticalSection(&renderOrderLock);
    workOrder.push_back("text " + std::to_string(pageNo));
    LeaveCriticalSection(&renderOrderLock);
    if (gateTexts) {
        textsRunning++;
        SetEvent(textStarted);
        // Waits on the latest cookie's event, so a render that handed out a cookie must have begun
        // before a gated extraction.
        WaitForSingleObject(lastRenderAborted.load(), kFakeGateTimeoutMs);
        textsRunning--;
    }
    PageText res;
    const std::wstring& t = texts[pageNo - 1];
    if (t.empty()) {
        return res;
    }
    // The length leaves out the terminator. Text and rects are fresh heap copies, so later
    // SetPageText calls don't alter them.
    res.len = (int)t.size();
    res.text = str::Dup(t.c_str());
    res.coords = (Rect*)malloc(sizeof(Rect) * t.size());
    memcpy(res.coords, coords[pageNo - 1].data(), sizeof(Rect) * t.size());
    return res;
}

bool FakeEngine::HasClipOptimizations(int) {
    return clipOptimizations;
}

char* FakeEngine::GetProperty(DocumentProperty) {
    return nullptr;
}

SmallArray<IPageElement*> FakeEngine::GetElements(int) {
    return SmallArray<IPageElement*>();
}

IPageElement* FakeEngine::GetElementAtPos(int, PointF) {
    return nullptr;
}

bool FakeEngine::BenchLoadPage(int) {
    return true;
}

RecordingCallback::RecordingCallback() {
    uiThread = GetCurrentThreadId();
    // A semaphore rather than an event, so that a test can wait once for each posted repaint even
    // if several came before it looked.
    repaintPosted = CreateSemaphoreW(nullptr, 0, 0x10000, nullptr);
}

RecordingCallback::~RecordingCallback() {
    // no queued repaint task may outlive the callback it points to
    if (postedRepaints > 0) {
        uitask::DrainQueue();
    }
    CloseHandle(repaintPosted);
}

// every call but Repaint touches the window directly
static void CheckWindowThread(RecordingCallback* cb) {
    if (GetCurrentThreadId() != cb->uiThread) {
        cb->offThreadCalls++;
    }
}

static void TaskRepaint(RecordingCallback* cb) {
    CheckWindowThread(cb);
    cb->repaints++;
}

void RecordingCallback::PageNoChanged(DocController*, int pageNo) {
    CheckWindowThread(this);
    pageChanges.push_back(pageNo);
}

void RecordingCallback::UpdatePageInfoHelper(DocController*, float zoomVirtual) {
    CheckWindowThread(this);
    zoomUpdates.push_back(zoomVirtual);
}

void RecordingCallback::GotoLink(IPageDestination*) {
    CheckWindowThread(this);
}

void RecordingCallback::Repaint() {
    // The plain int counters are raised on the window's thread; other threads touch only the
    // atomic ones.
    if (GetCurrentThreadId() == uiThread) {
        directRepaints++;
        repaints++;
        return;
    }
    // a failed post would leave the window to be touched from here
    if (!uitask::Post(MkFnCallback(TaskRepaint, this), "TaskRepaint")) {
        offThreadCalls++;
        return;
    }
    // Counted before the semaphore is released, so a test woken by it already sees this repaint in
    // postedRepaints. The task itself may have run by then or not.
    postedRepaints++;
    ReleaseSemaphore(repaintPosted, 1, nullptr);
    if (holdRepaintingThread) {
        WaitForSingleObject(holdRepaintingThread, kFakeGateTimeoutMs);
    }
}

void RecordingCallback::UpdateScrollbars(Size) {
    CheckWindowThread(this);
    scrollbarUpdates++;
}

void RecordingCallback::RequestRendering(int pageNo) {
    CheckWindowThread(this);
    renderRequests.push_back(pageNo);
    // Both pointers must be set for a request to reach the cache; otherwise it is only recorded.
    if (renderCache && dm) {
        renderCache->RequestLowResRendering(dm, pageNo);
    }
}

void RecordingCallback::CleanUp(DisplayModel* model) {
    CheckWindowThread(this);
    cleanUps++;
    if (renderCache) {
        // Cancelling comes before freeing, so that a render still under way can't add a bitmap for
        // a model whose bitmaps were just freed.
        renderCache->CancelRendering(model);
        renderCache->FreeForDisplayModel(model);
    }
}

void RecordingCallback::RenderThumbnail(DisplayModel*, Size, OnBitmapRendered*) {
    CheckWindowThread(this);
}

void RecordingCallback::FocusFrame(bool) {
    CheckWindowThread(this);
}

void RecordingCallback::SaveDownload(const char*, ByteSlice) {
    CheckWindowThread(this);
}
