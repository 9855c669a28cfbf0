/*
 * Times documents with the engines or the CHM model and writes each step to the log. BenchmarkPath
 * takes a file or a folder and passes each document to BenchmarkFile, which loads it, has
 * BenchPagesToVisit choose the pages and times them one by one in BenchmarkPage. Results below 0
 * mean the document did not load, and BenchmarkPath leaves those out of its count.
 */
#include "app/devtools/Benchmark.h"

#include "base/DirIter.h"
#include "base/File.h"
#include "base/FileKinds.h"
#include "base/Log.h"
#include "base/RenderedBitmap.h"
#include "base/StrVec.h"
#include "base/Timing.h"
#include "engines/EbookKinds.h"
#include "engines/EngineCreate.h"
#include "core/GlobalPrefs.h"
#include "view/ChmModel.h"

SmallArray<int> BenchPagesToVisit(const SmallArray<BenchPageRange>* ranges, int pageCount) {
    SmallArray<int> pages;
    // Without ranges the loop runs once, over the whole document; a list that is present but empty
    // gives no pages.
    for (size_t r = 0; pageCount > 0 && r < (ranges ? ranges->Size() : 1); r++) {
        BenchPageRange range = ranges ? (*ranges)[r] : BenchPageRange{1, pageCount};
        // a range may reach far past the end ("5-"): only pages that exist
        int first = range.first < 1 ? 1 : range.first;
        // With 10 pages, the range 8 to 99 gives 8, 9 and 10; the range 12 to 15 becomes 12 to 10
        // and gives none.
        int last = range.last > pageCount ? pageCount : range.last;
        for (int p = first; p <= last; p++) {
            pages.Append(p);
        }
    }
    return pages;
}

// Loading and rendering are timed apart, and a page that fails to load is not rendered.
static void BenchmarkPage(EngineBase* engine, int pageNo) {
    i64 start = TimeStampNow();
    if (!engine->BenchLoadPage(pageNo)) {
        logf("Error: failed to load page %d\n", pageNo);
        return;
    }
    logf("pageload   %3d: %.2f ms\n", pageNo, ElapsedMs(start));
    start = TimeStampNow();
    RenderPageArgs args(pageNo, 1.f, 0, nullptr, RenderTarget::View);
    RenderedBitmap* bmp = engine->RenderPage(args);
    if (!bmp) {
        logf("Error: failed to render page %d\n", pageNo);
        return;
    }
    // Logged before the bitmap is deleted, so freeing it is not part of the render time.
    logf("pagerender %3d: %.2f ms\n", pageNo, ElapsedMs(start));
    delete bmp;
}

// A CHM file is shown by the CHM model, not by an engine, unless the
// settings ask for fixed pages; the model has no pages of its own to time.
static bool IsChmModelFile(const char* path) {
    // Without settings a CHM file goes to the model.
    bool fixedPages = gGlobalPrefs && gGlobalPrefs->ChmUI.UseFixedPageUI;
    return !fixedPages && GuessFileTypeFromFile(path) == kindFileChm;
}

static int BenchmarkChmModel(const char* path) {
    i64 total = TimeStampNow();
    logf("Starting: %s\n", path);
    i64 start = TimeStampNow();
    ChmModel* model = ChmModel::Create(path, nullptr);
    if (!model) {
        logf("Error: failed to load %s\n", path);
        return -1;
    }
    logf("load: %.2f ms\n", ElapsedMs(start));
    delete model;
    logf("Finished (in %.2f ms): %s\n", ElapsedMs(total), path);
    // 0 pages is still a success: BenchmarkPath counts the file, as it tests for 0 or more.
    return 0;
}

int BenchmarkFile(const char* path, const SmallArray<BenchPageRange>* ranges, bool loadOnly) {
    if (IsChmModelFile(path)) {
        return BenchmarkChmModel(path);
    }
    i64 total = TimeStampNow();
    logf("Starting: %s\n", path);
    i64 start = TimeStampNow();
    EngineBase* engine = CreateEngineFromFile(path, nullptr, kRenderQualityFromSettings);
    if (!engine) {
        logf("Error: failed to load %s\n", path);
        return -1;
    }
    logf("load: %.2f ms\n", ElapsedMs(start));
    int pageCount = engine->PageCount();
    logf("page count: %d\n", pageCount);
    SmallArray<int> pages;
    if (!loadOnly) {
        pages = BenchPagesToVisit(ranges, pageCount);
    }
    for (size_t i = 0; i < pages.Size(); i++) {
        BenchmarkPage(engine, pages[i]);
    }
    // Released before the total is logged, so the total includes closing the document.
    SafeEngineRelease(&engine);
    logf("Finished (in %.2f ms): %s\n", ElapsedMs(total), path);
    // The number of pages visited, including those whose load or render failed and was logged.
    return (int)pages.Size();
}

bool IsBenchmarkedKind(Kind kind) {
    // A null kind, from a file of unknown type, is turned down before the lookups.
    return kind && (IsSupportedFileType(kind) || IsEbookFileKind(kind));
}

int BenchmarkPath(const char* path, const SmallArray<BenchPageRange>* ranges, bool loadOnly) {
    if (file::Exists(path)) {
        Kind kind = GuessFileTypeFromFile(path);
        // a file of no known kind is passed over without a line
        if (!IsBenchmarkedKind(kind) && kind != kindFileChm) {
            return 0;
        }
        return BenchmarkFile(path, ranges, loadOnly) >= 0 ? 1 : 0;
    }
    if (!dir::Exists(path)) {
        logf("Error: file or dir %s doesn't exist\n", path);
        return 0;
    }
    // collected first: the walk's names live in the temporary allocator
    StrVec files;
    DirTraverse walk{path, true, false, true};
    for (const DirIterEntry* e : walk) {
        if (IsBenchmarkedKind(GuessFileTypeFromFile(e->filePath))) {
            files.Append(e->filePath);
        }
    }
    int n = 0;
    for (int i = 0; i < files.Size(); i++) {
        // In a folder each document runs in full; the caller's ranges and loadOnly apply to a
        // single file.
        if (BenchmarkFile(files.At(i), nullptr, false) >= 0) {
            n++;
        }
    }
    return n;
}
