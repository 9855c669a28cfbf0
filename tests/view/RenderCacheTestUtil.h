// Shared set-up of the render cache tests: a running cache, a model over a
// FakeEngine whose renders the test gates with events, and helpers that
// wait for the render thread's posted repaints and read painted pixels.
#pragma once

#include <vector>

#include "ViewTestUtil.h"
#include "base/GdiBitmap.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "view/RenderCache.h"

// pages of the render tests, in page units (one pixel each at zoom 100)
constexpr float kRenderPageDx = 100;
constexpr float kRenderPageDy = 100;
// large enough that every page of these tests is one tile
constexpr int kOneTileSize = 4000;

// What a thumbnail callback received; the callback deletes the bitmap.
struct ThumbRecord {
    int calls = 0;
    bool gotBitmap = false;
    DWORD thread = 0;
    HANDLE called = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OnBitmapRendered cb;

    ThumbRecord();
    ~ThumbRecord() {
        CloseHandle(called);
    }
    ThumbRecord(const ThumbRecord&) = delete;
    ThumbRecord& operator=(const ThumbRecord&) = delete;
};

inline void OnThumbRendered(ThumbRecord* rec, RenderedBitmap* bmp) {
    rec->calls++;
    rec->gotBitmap = bmp != nullptr;
    rec->thread = GetCurrentThreadId();
    delete bmp;
    SetEvent(rec->called);
}

inline ThumbRecord::ThumbRecord() {
    cb = MkFnCallback(OnThumbRendered, this);
}

// A 32-bit DIB the size of the viewport, selected into a memory DC and
// filled with one colour, for Paint to draw on.
struct PaintTarget {
    HDC hdc = nullptr;
    HBITMAP hbmp = nullptr;
    HGDIOBJ prev = nullptr;
    u32* pixels = nullptr;
    Size size;

    PaintTarget(Size size, COLORREF fill) : size(size) {
        hdc = CreateCompatibleDC(nullptr);
        hbmp = CreateMemoryBitmap(size);
        pixels = DibPixels(hbmp);
        prev = SelectObject(hdc, hbmp);
        Fill(fill);
    }
    ~PaintTarget() {
        SelectObject(hdc, prev);
        DeleteObject(hbmp);
        DeleteDC(hdc);
    }
    void Fill(COLORREF c) {
        GdiFlush();
        for (int i = 0; i < size.dx * size.dy; i++) {
            pixels[i] = (u32)((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    }
    COLORREF At(int x, int y) {
        GdiFlush();
        u32 p = pixels[(size_t)y * size.dx + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    PaintTarget(const PaintTarget&) = delete;
    PaintTarget& operator=(const PaintTarget&) = delete;
};

// channels equal within tol (stretching may blend neighbours)
inline ::testing::AssertionResult ColorNear(COLORREF expected, COLORREF actual, int tol = 2) {
    int dr = abs((int)GetRValue(expected) - (int)GetRValue(actual));
    int dg = abs((int)GetGValue(expected) - (int)GetGValue(actual));
    int db = abs((int)GetBValue(expected) - (int)GetBValue(actual));
    if (dr <= tol && dg <= tol && db <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected RGB(" << (int)GetRValue(expected) << ","
                                         << (int)GetGValue(expected) << "," << (int)GetBValue(expected)
                                         << ") got RGB(" << (int)GetRValue(actual) << "," << (int)GetGValue(actual)
                                         << "," << (int)GetBValue(actual) << ")";
}

class RenderCacheTest : public ViewTest {
  protected:
    RenderCache* rc = nullptr;

    void SetUp() override {
        ViewTest::SetUp();
        static bool uiTasksReady = false;
        if (!uiTasksReady) {
            RememberMainThreadId();
            uitask::Initialize();
            uiTasksReady = true;
        }
        rc = new RenderCache();
        rc->maxTileSize = Size(kOneTileSize, kOneTileSize);
        cb.renderCache = rc;
    }

    void TearDown() override {
        if (engine && dm) {
            // no render may stay blocked once the test is over
            SetEvent(engine->renderGate);
        }
        if (dm && rc && !rc->exitFlag) {
            // The model goes only once the render thread is done with it,
            // as the window's clean-up makes sure: the thread reads the
            // model and its text cache until its request ends, after the
            // repaint a test waits for. A test that asks for its tiles
            // itself took the cache off the callback, so the model's own
            // clean-up would not wait.
            rc->CancelRendering(dm);
            rc->FreeForDisplayModel(dm);
        }
        ViewTest::TearDown();
        delete rc;
        uitask::DrainQueue();
        EXPECT_EQ(0, cb.offThreadCalls) << "a window was touched off the UI thread";
        EXPECT_EQ(0, FakeEngine::liveBitmaps) << "bitmaps leaked";
    }

    // nPages pages of kRenderPageDx x kRenderPageDy in continuous mode
    void MakeRenderModel(int nPages, Size viewPort, bool gated, float zoom = 100.f) {
        MakeEngine(nPages, SizeF(kRenderPageDx, kRenderPageDy));
        engine->gateRenders = gated;
        MakeModel(DisplayMode::Continuous, viewPort, zoom);
    }

    void WaitRenderStarted() {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(engine->renderStarted, kFakeGateTimeoutMs));
    }

    // a render of pageNo by an engine that ignores its abort, blocked in the
    // engine (thumbnails pass the gate); the handle of its thread
    HANDLE StartStuckRender(int pageNo) {
        engine->ignoreAbort = true;
        engine->gateAboveZoom = 0.5f;
        rc->RequestRendering(dm, pageNo, TilePosition(0, 0, 0));
        WaitRenderStarted();
        return OpenThread(SYNCHRONIZE, FALSE, engine->lastRenderThread);
    }

    // waits for n repaints posted by the render thread and runs them
    void WaitRepaints(int n = 1) {
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(cb.repaintPosted, kFakeGateTimeoutMs));
        }
        uitask::DrainQueue();
    }

    // waits until nothing is queued and the thread let go of its last
    // request (a page drawn ahead of the view posts no repaint to wait for)
    bool WaitIdle() {
        auto idle = [&] {
            EnterCriticalSection(rc->requestAccess);
            bool res = rc->requestCount == 0 && !rc->curReq;
            LeaveCriticalSection(rc->requestAccess);
            return res;
        };
        for (DWORD t0 = GetTickCount(); !idle() && GetTickCount() - t0 < kFakeGateTimeoutMs;) {
            Sleep(5);
        }
        return idle();
    }

    std::vector<int> QueuedPages() {
        std::vector<int> res;
        EnterCriticalSection(rc->requestAccess);
        for (int i = 0; i < rc->requestCount; i++) {
            res.push_back(rc->requests[i].pageNo);
        }
        LeaveCriticalSection(rc->requestAccess);
        return res;
    }

    std::vector<int> RenderOrder() {
        EnterCriticalSection(&engine->renderOrderLock);
        std::vector<int> res = engine->renderOrder;
        LeaveCriticalSection(&engine->renderOrderLock);
        return res;
    }
};
