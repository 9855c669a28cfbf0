// Render cache benchmarks, through the render thread and the cache as the
// canvas uses them:
// - time from a zoom change to a fully painted 1920 x 1080 view, for a text
//   page and for a heavy vector page of a generated PDF;
// - the cache's size while scrolling a 1,000-page document top to bottom.
// Usage: render_bench [FOLDER]  (the PDFs are written there; default: the
// temporary folder). Prints one line per measurement.
#include <stdio.h>

#include "../tests/view/FakeEngine.h"
#include "../tests/view/PdfMaker.h"
#include "base/Timing.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "engines/EngineMupdf.h"
#include "view/RenderCache.h"

// The view size is used twice: as the size the display model lays its pages out for, and as the
// size of the bitmap they are painted into. Both must stay equal, or the tiles counted as visible
// are not the ones painted. Every measurement goes the same way: open a model on a generated PDF,
// paint into a Canvas, then repeat paint and wait until no visible tile is missing from the cache.
constexpr int kViewDx = 1920;
constexpr int kViewDy = 1080;
constexpr int kScrollPages = 1000;
constexpr int kVectorStrokes = 30000;
// a render that takes longer than this ends the wait with a failure
constexpr DWORD kMaxWaitMs = 60000;

// Baselines run from 740 down to 740 - 44 * 15 = 80, so all 45 lines fit on a page 792 points
// high.
static std::string TextPageContent() {
    std::string s;
    for (int l = 0; l < 45; l++) {
        s += "BT /F1 11 Tf 50 " + std::to_string(740 - l * 15) +
             " Td (Line " + std::to_string(l + 1) + ": the quick brown fox jumps over the lazy dog, twice.) Tj ET\n";
    }
    return s;
}

// many short curved strokes in changing colours and widths
static std::string VectorPageContent() {
    std::string s;
    // The fixed seed gives the same sequence of numbers on every run, which keeps timings
    // comparable.
    u32 seed = 12345;
    auto next = [&seed](int mod) {
        seed = seed * 1103515245 + 12345;
        // The low bits of such a generator repeat after a short period, so they are shifted out
        // before the modulo. The result is 0 to mod - 1.
        return (int)((seed >> 8) % (u32)mod);
    };
    for (int i = 0; i < kVectorStrokes; i++) {
        int x = next(612);
        int y = next(792);
        // to_string writes six decimals, so 0.37 comes out as "0.370000" and the first four
        // characters keep "0.37".
        s += std::to_string(next(100) / 100.0).substr(0, 4) + " " + std::to_string(next(100) / 100.0).substr(0, 4) +
             " 0.5 RG " + std::to_string(1 + next(3)) + " w " + std::to_string(x) + " " + std::to_string(y) + " m " +
             std::to_string(x + next(40)) + " " + std::to_string(y + next(40)) + " " + std::to_string(x - next(40)) +
             " " + std::to_string(y + next(40)) + " " + std::to_string(x + next(30)) + " " +
             std::to_string(y - next(30)) + " c S\n";
    }
    return s;
}

// Paints every visible page like the canvas does; true when every visible
// tile of every visible page is cached at the current zoom.
static bool PaintView(RenderCache* rc, DisplayModel* dm, HDC hdc) {
    bool complete = true;
    Rect window(0, 0, kViewDx, kViewDy);
    for (int p = 1; p <= dm->PageCount(); p++) {
        PageInfo* pi = dm->GetPageInfo(p);
        if (!pi || !pi->shown || pi->visibleRatio <= 0) {
            continue;
        }
        bool outOfDate = false;
        // outOfDate is only there for the call; whether the view is complete is decided below from
        // the cache itself.
        rc->Paint(hdc, pi->pageOnScreen.Intersect(window), dm, p, pi, &outOfDate);
        u16 res = rc->GetTileRes(dm, p);
        // A page is split into 2^res tiles each way: res 2 gives 4 x 4 = 16 tiles to check.
        int n = 1 << res;
        for (int row = 0; row < n; row++) {
            for (int col = 0; col < n; col++) {
                TilePosition tile(res, (u16)row, (u16)col);
                if (rc->IsTileVisible(dm, p, tile) &&
                    !rc->Exists(dm, p, dm->GetRotation(), dm->GetZoomReal(p), &tile)) {
                    complete = false;
                }
            }
        }
    }
    return complete;
}

// paints, waits for the render thread's repaints, paints again, until done
static bool PaintUntilComplete(RenderCache* rc, DisplayModel* dm, RecordingCallback* cb, HDC hdc) {
    while (!PaintView(rc, dm, hdc)) {
        // The limit applies to each wait, not to the whole loop, so a page of many slow tiles may
        // take longer in total.
        if (WaitForSingleObject(cb->repaintPosted, kMaxWaitMs) != WAIT_OBJECT_0) {
            return false;
        }
        // No message loop runs here, so the queued tasks have to be run by hand before the next
        // paint.
        uitask::DrainQueue();
    }
    return true;
}

struct Canvas {
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hbmp = nullptr;
    HGDIOBJ prev = nullptr;
    Canvas() {
        HDC screen = GetDC(nullptr);
        // Made from the screen's DC because a new memory DC holds a monochrome bitmap, and one
        // compatible with it would be monochrome too.
        hbmp = CreateCompatibleBitmap(screen, kViewDx, kViewDy);
        ReleaseDC(nullptr, screen);
        prev = SelectObject(hdc, hbmp);
    }
    ~Canvas() {
        // A bitmap cannot be deleted while it is selected into a DC, so the earlier one goes back
        // first.
        SelectObject(hdc, prev);
        DeleteObject(hbmp);
        DeleteDC(hdc);
    }
};

// Returns null after releasing the engine when the load fails. Otherwise the caller deletes the
// model, and its callback object has to live until then.
static DisplayModel* OpenModel(const char* path, RenderCache* rc, RecordingCallback* cb) {
    auto* engine = new EngineMupdf();
    if (!engine->Load(path, nullptr)) {
        printf("cannot load %s\n", path);
        engine->Release();
        return nullptr;
    }
    auto* dm = new DisplayModel(engine, cb);
    cb->renderCache = rc;
    cb->dm = dm;
    dm->SetInitialViewSettings(DisplayMode::Continuous, 1, Size(kViewDx, kViewDy), 96);
    dm->SetZoomVirtual(kZoomFitWidth, nullptr);
    return dm;
}

static void BenchZoom(const char* name, const char* path, RenderCache* rc) {
    RecordingCallback cb;
    DisplayModel* dm = OpenModel(path, rc, &cb);
    if (!dm) {
        return;
    }
    Canvas canvas;
    // Finishes the fit-width view first, so that its rendering is not counted in the zoom times.
    if (!PaintUntilComplete(rc, dm, &cb, canvas.hdc)) {
        printf("%s: first paint did not complete\n", name);
    }
    for (float zoom : {100.f, 200.f, 400.f}) {
        // The clock starts before the zoom is set, so the new layout counts as well as the
        // rendering and painting.
        i64 start = TimeStampNow();
        dm->SetZoomVirtual(zoom, nullptr);
        bool ok = PaintUntilComplete(rc, dm, &cb, canvas.hdc);
        printf("%s: zoom change to %.0f%% painted fully in %.0f ms%s (tile res %d, %d bitmaps cached)\n", name, zoom,
               ElapsedMs(start), ok ? "" : " (TIMED OUT)", rc->GetTileRes(dm, dm->CurrentPageNo()), rc->cacheCount);
    }
    delete dm;
}

static i64 CachedBytes(RenderCache* rc) {
    i64 total = 0;
    // The render thread works on the same cache, so the lock keeps entries and their bitmaps in
    // place while they are added up.
    EnterCriticalSection(rc->cacheAccess);
    for (int i = 0; i < rc->cacheCount; i++) {
        total += BitmapSizeInBytes(rc->cache[i]->bitmap);
    }
    LeaveCriticalSection(rc->cacheAccess);
    return total;
}

static void BenchScroll(const char* path, RenderCache* rc) {
    RecordingCallback cb;
    DisplayModel* dm = OpenModel(path, rc, &cb);
    if (!dm) {
        return;
    }
    Canvas canvas;
    int maxEntries = 0;
    i64 maxBytes = 0;
    int steps = 0;
    i64 start = TimeStampNow();
    while (true) {
        PaintUntilComplete(rc, dm, &cb, canvas.hdc);
        // Sampled once per step after painting, so a short peak between two samples does not show.
        maxEntries = std::max(maxEntries, rc->cacheCount);
        maxBytes = std::max(maxBytes, CachedBytes(rc));
        int before = dm->GetViewPort().y;
        // Half a view is 540 pixels, so the lower half of one step is the upper half of the next.
        dm->ScrollYBy(kViewDy / 2, true);
        steps++;
        // A scroll that leaves the position unchanged means the end of the document; that last
        // attempt is counted in steps too.
        if (dm->GetViewPort().y == before) {
            break;
        }
    }
    printf("Scrolling %d pages at fit width in %d half-screen steps (%.1f s): at most %d bitmaps cached, "
           "%.1f MB of pixels; now %d bitmaps\n",
           dm->PageCount(), steps, ElapsedMs(start) / 1000.0, maxEntries, (double)maxBytes / (1024.0 * 1024.0),
           rc->cacheCount);
    delete dm;
}

int main(int argc, char** argv) {
    RememberMainThreadId();
    uitask::Initialize();
    // File names are appended directly, so a folder given as argument needs the backslash added.
    std::string dir = argc > 1 ? std::string(argv[1]) + "\\" : TempPdfPath("");
    std::string textPath = dir + "tessary-render-text.pdf";
    std::string vectorPath = dir + "tessary-render-vector.pdf";
    std::string longPath = dir + "tessary-render-1000.pdf";
    std::vector<std::string> longDoc(kScrollPages, TextPageContent());
    if (!WritePdf(textPath.c_str(), MakePdf({TextPageContent()})) ||
        !WritePdf(vectorPath.c_str(), MakePdf({VectorPageContent()})) ||
        !WritePdf(longPath.c_str(), MakePdf(longDoc))) {
        printf("cannot write the PDFs into %s\n", dir.c_str());
        return 1;
    }
    auto* rc = new RenderCache();
    printf("tile size %d x %d\n", rc->maxTileSize.dx, rc->maxTileSize.dy);
    BenchZoom("text page", textPath.c_str(), rc);
    BenchZoom("vector page", vectorPath.c_str(), rc);
    BenchScroll(longPath.c_str(), rc);
    // Has to come before the delete, as the render thread still uses the cache until it has shut
    // down.
    rc->WaitForShutdown();
    delete rc;
    return 0;
}
