/*
 * Renders one page of each given file and reports through the exit code whether all succeeded.
 * RenderPageOfFiles checks the arguments once, turns the zoom into a factor with
 * RenderToolZoomFactor, then lets RenderOneFile open, render and release each document in turn.
 */
#include "app/devtools/RenderTool.h"

#include "app/devtools/ToolOutput.h"

#include "base/File.h"
#include "base/RenderedBitmap.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "engines/EngineCreate.h"
#include "core/DisplayMode.h"

#include <math.h>

float RenderToolZoomFactor(float zoomArg) {
    // Must come before the check for positive values, because the fit modes are negative numbers.
    if (zoomArg == kInvalidZoom || zoomArg == kZoomFitPage || zoomArg == kZoomFitWidth ||
        zoomArg == kZoomFitContent) {
        return 1.f;
    }
    // NaN would pass the comparison with 0, hence isfinite. The 0 returned is what
    // RenderPageOfFiles takes as an invalid zoom.
    if (!isfinite(zoomArg) || zoomArg <= 0) {
        return 0;
    }
    // 150 becomes 1.5.
    return zoomArg / 100.f;
}

// true when the page was rendered
static bool RenderOneFile(const char* path, int pageNo, float zoom) {
    if (!file::Exists(path)) {
        PrintProgress("file '%s' does not exist\n", path);
        return false;
    }
    EngineBase* engine = CreateEngineFromFile(path, nullptr, kRenderQualityFromSettings);
    if (!engine) {
        PrintProgress("failed to create engine\n");
        return false;
    }
    bool ok = false;
    int pageCount = engine->PageCount();
    if (pageNo < 1 || pageNo > pageCount) {
        PrintProgress("invalid page number %d (document has %d pages)\n", pageNo, pageCount);
    } else {
        RenderPageArgs args(pageNo, zoom, 0, nullptr, RenderTarget::View);
        RenderedBitmap* bmp = engine->RenderPage(args);
        ok = bmp != nullptr;
        if (!ok) {
            PrintProgress("failed to render page\n");
        }
        // Also reached with a null bitmap, for which delete does nothing.
        delete bmp;
    }
    SafeEngineRelease(&engine);
    return ok;
}

int RenderPageOfFiles(const StrVec& files, int pageNo, float zoomArg) {
    if (pageNo == -1) {
        PrintProgress("pageNumber is -1\n");
        return 1;
    }
    if (files.Size() == 0) {
        PrintProgress("no file provided\n");
        return 1;
    }
    float zoom = RenderToolZoomFactor(zoomArg);
    if (zoom == 0) {
        PrintProgress("invalid zoom %.2f\n", (double)zoomArg);
        return 1;
    }
    int failed = 0;
    for (int i = 0; i < files.Size(); i++) {
        const char* path = files.At(i);
        PrintProgress("rendering page %d for '%s', zoom: %.2f\n", pageNo, path, (double)(zoom * 100.f));
        // A failure does not stop the run: the remaining files are still rendered, and the result
        // is 1 at the end.
        if (!RenderOneFile(path, pageNo, zoom)) {
            failed++;
        }
    }
    return failed == 0 ? 0 : 1;
}
