/*
 * Carries out a print job. PrintToDevice counts the pages, makes a device from the factory and
 * lets PrintWithDevice open the document, print either the selection or the page ranges, and close
 * it. Each page is placed by pure arithmetic, rendered to a bitmap and drawn; the progress
 * callback is told of each page and asked whether to stop. The job runs on whichever thread calls
 * it, and the cookie holder's lock is what lets another thread interrupt a render.
 */
#include "ui/print/PrintJob.h"

#include "base/Log.h"
#include "base/Path.h"
#include "base/RenderedBitmap.h"
#include "base/StrUtil.h"
#include "engines/EngineBase.h"
#include "ui/ViewerUi.h"

AbortCookieHolder::AbortCookieHolder() {
    InitializeCriticalSection(&lock);
}

AbortCookieHolder::~AbortCookieHolder() {
    Clear();
    DeleteCriticalSection(&lock);
}

void AbortCookieHolder::Clear() {
    EnterCriticalSection(&lock);
    // Deleted under the lock, so the cookie can't vanish while Abort on another thread is using
    // it.
    delete cookie;
    cookie = nullptr;
    LeaveCriticalSection(&lock);
}

void AbortCookieHolder::Abort() {
    EnterCriticalSection(&lock);
    // The slot is empty between renders; an abort that comes then has to be noticed through the
    // progress callback.
    if (cookie) {
        cookie->Abort();
    }
    LeaveCriticalSection(&lock);
}

// Copies the ranges or the selection but takes ownership of the printer. When a selection is
// given, the ranges are ignored.
PrintData::PrintData(EngineBase* engine, PrinterInfo* printer, const PageRanges* ranges,
                     const PrintAdvancedData& adv, int rotation, const SmallArray<PrintRectOnPage>* sel)
    : printer(printer), advData(adv), rotation(rotation) {
    if (engine) {
        this->engine = engine->Clone();
        if (!this->engine) {
            logf("PrintData: engine->Clone() failed for '%s'\n", engine->filePath ? engine->filePath : "");
            failedEngineClone = true;
            // The original engine stands in for the clone. The extra reference balances the
            // release in the destructor, which doesn't know which of the two it holds. Callers
            // read failedEngineClone to keep such a job off a second thread.
            engine->AddRef();
            this->engine = engine;
        }
    }
    if (sel) {
        this->sel.Append(sel->els, sel->Size());
    } else if (ranges) {
        this->ranges.Append(ranges->els, ranges->Size());
    }
}

PrintData::~PrintData() {
    delete printer;
    SafeEngineRelease(&engine);
}

int CountPrintedPages(const PageRanges& ranges, PrintRangeAdv filter) {
    // Summed in 64 bits and capped at the end, since many wide ranges could exceed an int.
    i64 total = 0;
    for (const PRINTPAGERANGE& r : ranges) {
        i64 lo = std::min(r.nFromPage, r.nToPage);
        i64 hi = std::max(r.nFromPage, r.nToPage);
        i64 n = hi - lo + 1;
        if (filter != PrintRangeAdv::All) {
            // pages of the wanted parity in lo..hi
            bool wantEven = filter == PrintRangeAdv::Even;
            // For Even in 10..3, lo is 3 and hi is 10, so first is 4 and the count is (10 - 4) / 2
            // + 1 = 4 pages: 4, 6, 8 and 10. For Even in 3..3, first is 4, past hi, and the count
            // is 0.
            i64 first = ((lo % 2 == 0) == wantEven) ? lo : lo + 1;
            n = first > hi ? 0 : (hi - first) / 2 + 1;
        }
        total += n;
    }
    return (int)std::min(total, (i64)INT_MAX);
}

// A wide page is turned by 270 to suit upright paper, and landscape paper adds 90. A wide page on
// landscape paper therefore ends at 360 % 360 = 0, while an upright page there gets 90.
int PrintPageRotation(SizeF pageSize, bool autoRotate, bool landscape) {
    int rot = 0;
    if (autoRotate && pageSize.dx > pageSize.dy) {
        rot = 270;
    }
    if (landscape) {
        rot = (rot + 90) % 360;
    }
    return rot;
}

// The content box must already be rotated and at zoom 1, in the same space as the swapped page
// size. The resulting offset is in device pixels.
PagePlacement PlacePrintedPage(const PagePlacementInput& in, RectF content) {
    PagePlacement res;
    res.rotation = PrintPageRotation(in.pageSize, in.autoRotate, in.landscape);
    float w = in.pageSize.dx, h = in.pageSize.dy;
    if (res.rotation == 90 || res.rotation == 270) {
        std::swap(w, h);
    }
    const Size& paper = in.metrics.paper;
    const Rect& printable = in.metrics.printable;
    res.zoom = in.dpiFactor;
    // Drawing starts at the corner of the printable area, not of the sheet. With a printable
    // offset of 100, the sheet's corner lies at -100.
    res.offset = Point(-printable.x, -printable.y);
    // None keeps the real size with the page's corner on the sheet's corner. A page without a size
    // ends here too, before the divisions below.
    if (in.scale == PrintScaleAdv::None || w <= 0 || h <= 0) {
        return res;
    }
    float zoom = std::min((float)paper.dx / w, (float)paper.dy / h);
    // The whole page must fit the sheet, but only its content must fit the printable area, so
    // blank margins may fall on the border the printer can't mark.
    if (content.dx > 0 && content.dy > 0) {
        zoom = std::min(zoom, std::min((float)printable.dy / content.dy, (float)printable.dx / content.dx));
    }
    if (in.scale == PrintScaleAdv::Shrink) {
        // Shrink stops at real size, so a small page isn't enlarged; Fit has no such cap.
        zoom = std::min(zoom, in.dpiFactor);
    }
    res.zoom = zoom;
    // Centres the page on the sheet by splitting the leftover space in half.
    res.offset.x += (int)(paper.dx - w * zoom) / 2;
    res.offset.y += (int)(paper.dy - h * zoom) / 2;

    // keep the content inside what the printer can mark
    float cx = content.x * zoom + res.offset.x + printable.x;
    float cy = content.y * zoom + res.offset.y + printable.y;
    float cr = cx + content.dx * zoom, cb = cy + content.dy * zoom;
    // Take a printable area starting at 50 and content starting at the page's left edge, with the
    // page filling the sheet. The offset is -50 and cx is 0, so the page moves right by 50 and the
    // offset becomes 0. If the content overlaps on both sides, the left edge wins.
    if (printable.x > cx) {
        res.offset.x += (int)(printable.x - cx);
    } else if (cr > printable.x + printable.dx) {
        res.offset.x -= (int)(cr - (printable.x + printable.dx));
    }
    if (printable.y > cy) {
        res.offset.y += (int)(printable.y - cy);
    } else if (cb > printable.y + printable.dy) {
        res.offset.y -= (int)(cb - (printable.y + printable.dy));
    }
    return res;
}

static bool WasCanceled(PrintData& pd) {
    // A job without a callback can't be cancelled.
    if (pd.progress.IsEmpty()) {
        return false;
    }
    bool canceled = false;
    PrintProgress p;
    p.canceled = &canceled;
    pd.progress.Call(&p);
    return canceled;
}

static void ReportProgress(PrintData& pd, int current, int total) {
    PrintProgress p;
    p.current = current;
    p.total = total;
    pd.progress.Call(&p);
}

// the largest factor a page's bitmap is made smaller by before it is left blank
constexpr int kMaxRenderShrink = 32;

// renders at zoom, or smaller when that fails, and stretches onto the device
static void RenderAndDraw(PrintData& pd, PrintDevice& dev, int pageNo, float zoom, int rotation, RectF* area,
                          Point offset) {
    // Tries factors 1, 2, 4, 8 and 16; the limit itself is not reached. Each step needs a quarter
    // of the pixels of the one before, which can help when the bitmap was too large to create or
    // draw.
    for (int shrink = 1; shrink < kMaxRenderShrink; shrink *= 2) {
        // An aborted render also yields no usable bitmap, so the flag is checked before trying
        // again at a smaller size.
        if (shrink > 1 && WasCanceled(pd)) {
            return;
        }
        // The render call gets the address of the slot, so the engine can leave its cookie where
        // Abort finds it.
        AbortCookie** cookieSlot = pd.abortCookie ? &pd.abortCookie->cookie : nullptr;
        RenderPageArgs args(pageNo, zoom / shrink, rotation, area, RenderTarget::Print, cookieSlot);
        RenderedBitmap* bmp = pd.engine->RenderPage(args);
        if (pd.abortCookie) {
            // The cookie belongs to the render that just ended; the next attempt starts with an
            // empty slot.
            pd.abortCookie->Clear();
        }
        bool ok = false;
        if (bmp && bmp->IsValid()) {
            // The smaller bitmap is stretched back by the same factor: 2480 x 3508 pixels rendered
            // at factor 2 cover 4960 x 7016 on the device.
            Rect target(offset.x, offset.y, bmp->size.dx * shrink, bmp->size.dy * shrink);
            ok = dev.Blit(bmp, target);
        }
        delete bmp;
        if (ok) {
            return;
        }
    }
    logf("PrintToDevice: page %d left blank\n", pageNo);
}

// The page is ended first and cancellation asked afterwards, once per page. On false the document
// has already been aborted, so callers must simply return.
static bool EndPageOrAbort(PrintData& pd, PrintDevice& dev) {
    int res = dev.EndPage();
    bool canceled = WasCanceled(pd);
    if (res < 1 || canceled) {
        logf("PrintToDevice: EndPage() failed with %d or wasCanceled: %d\n", res, (int)canceled);
        dev.AbortDoc();
        return false;
    }
    return true;
}

static bool IsSkippedByFilter(int pageNo, PrintRangeAdv filter) {
    return (filter == PrintRangeAdv::Even && pageNo % 2 != 0) || (filter == PrintRangeAdv::Odd && pageNo % 2 == 0);
}

static bool PrintPages(PrintData& pd, PrintDevice& dev, const PrintMetrics& m, float dpiFactor, bool landscape,
                       int total) {
    EngineBase* engine = pd.engine;
    int current = 1;
    for (const PRINTPAGERANGE& r : pd.ranges) {
        int from = (int)r.nFromPage, to = (int)r.nToPage;
        // A range such as 5..3 is printed backwards as 5, 4, 3.
        int step = from <= to ? 1 : -1;
        // The end is tested after the page, at the bottom of the loop, which suits both directions
        // and prints a range of one page once.
        for (int pageNo = from;; pageNo += step) {
            // Page numbers outside the document are passed over rather than ending the job.
            bool valid = pageNo >= 1 && pageNo <= engine->PageCount();
            if (valid && !IsSkippedByFilter(pageNo, pd.advData.range)) {
                ReportProgress(pd, current, total);
                int res = dev.StartPage();
                if (res < 1) {
                    logf("PrintToDevice: StartPage() failed with %d\n", res);
                } else {
                    PagePlacementInput in;
                    in.pageSize = engine->PageMediabox(pageNo).Size();
                    in.landscape = landscape;
                    in.autoRotate = pd.advData.autoRotate;
                    in.scale = pd.advData.scale;
                    in.dpiFactor = dpiFactor;
                    in.metrics = m;
                    // Same inputs as PlacePrintedPage uses, so the content box is turned by the
                    // rotation the page will get.
                    int rot = PrintPageRotation(in.pageSize, in.autoRotate, in.landscape);
                    RectF content;
                    // PlacePrintedPage doesn't look at the content when the scale is None, so the
                    // box isn't computed then.
                    if (in.scale != PrintScaleAdv::None) {
                        content = engine->Transform(engine->PageContentBox(pageNo, RenderTarget::Print), pageNo,
                                                    1.f, rot);
                    }
                    PagePlacement pl = PlacePrintedPage(in, content);
                    RenderAndDraw(pd, dev, pageNo, pl.zoom, pl.rotation, nullptr, pl.offset);
                    if (!EndPageOrAbort(pd, dev)) {
                        return false;
                    }
                    current++;
                }
            }
            if (pageNo == to) {
                break;
            }
        }
    }
    return true;
}

// the union of the selection's rectangles on pageNo (empty when none)
static RectF SelectionBounds(const PrintData& pd, int pageNo) {
    RectF bounds;
    for (const PrintRectOnPage& s : pd.sel) {
        if (s.pageNo == pageNo) {
            // The first rectangle replaces the empty start value, so the result doesn't depend on
            // how Union treats an empty one.
            bounds = bounds.IsEmpty() ? s.rect : bounds.Union(s.rect);
        }
    }
    return bounds;
}

// Counts by the same test PrintSelection uses to skip pages, so the total matches the pages it
// reports.
static int CountSelectionPages(const PrintData& pd) {
    int n = 0;
    for (int pageNo = 1; pageNo <= pd.engine->PageCount(); pageNo++) {
        n += SelectionBounds(pd, pageNo).IsEmpty() ? 0 : 1;
    }
    return n;
}

// Prints one sheet per page that has selected rectangles, in ascending page order; the even and
// odd filter plays no part here.
static bool PrintSelection(PrintData& pd, PrintDevice& dev, const PrintMetrics& m, float dpiFactor, int total) {
    const Rect& printable = m.printable;
    int current = 1;
    for (int pageNo = 1; pageNo <= pd.engine->PageCount(); pageNo++) {
        RectF bounds = SelectionBounds(pd, pageNo);
        if (bounds.IsEmpty()) {
            continue;
        }
        ReportProgress(pd, current, total);
        dev.StartPage();
        // Scales the bounds of the selection, not the page. Bounds of 200 x 100 on a printable
        // area of 4800 x 6400 give min(64, 24) = 24 for Fit; with a dpiFactor of 8, Shrink and
        // None both give 8.
        float zoom = std::min((float)printable.dy / bounds.dy, (float)printable.dx / bounds.dx);
        if (pd.advData.scale == PrintScaleAdv::Shrink) {
            zoom = std::min(zoom, dpiFactor);
        } else if (pd.advData.scale == PrintScaleAdv::None) {
            zoom = dpiFactor;
        }
        for (PrintRectOnPage& s : pd.sel) {
            if (s.pageNo != pageNo) {
                continue;
            }
            // Measured from the corner of the common bounds, so the rectangles keep their
            // distances from each other. With None the group stays at the printable corner;
            // otherwise it is centred.
            Point offset((int)((s.rect.x - bounds.x) * zoom), (int)((s.rect.y - bounds.y) * zoom));
            if (pd.advData.scale != PrintScaleAdv::None) {
                offset.x += (int)(printable.dx - bounds.dx * zoom) / 2;
                offset.y += (int)(printable.dy - bounds.dy * zoom) / 2;
            }
            RectF area = s.rect;
            RenderAndDraw(pd, dev, pageNo, zoom, pd.rotation, &area, offset);
        }
        if (!EndPageOrAbort(pd, dev)) {
            return false;
        }
        current++;
    }
    return true;
}

// Later sources override earlier ones: the shape of the paper, then the device mode's orientation
// if dmFields marks it as set, then an explicit choice in the print settings.
static bool IsLandscape(const PrintData& pd, const PrintMetrics& m) {
    bool portrait = m.paper.dy > m.paper.dx;
    DEVMODEW* dm = pd.printer->devMode;
    if (dm && (dm->dmFields & DM_ORIENTATION)) {
        portrait = dm->dmOrientation == DMORIENT_PORTRAIT;
    }
    if (pd.advData.rotation == PrintRotationAdv::Portrait) {
        portrait = true;
    } else if (pd.advData.rotation == PrintRotationAdv::Landscape) {
        portrait = false;
    }
    return !portrait;
}

// The caller frees the result. An address ending in "report.pdf?id=3" gives "report.pdf", and one
// with nothing before the "?" or "#" gives "filename".
char* PrintDocumentName(const char* filePath) {
    if (!gPluginURL) {
        return str::Dup(filePath ? filePath : "");
    }
    // an embedded viewer prints a temporary copy: the spooler shows the
    // name from the address instead
    const char* name = path::GetBaseNameNoFree(gPluginURL);
    const char* end = name;
    while (*end && *end != '?' && *end != '#') {
        end++;
    }
    if (end == name) {
        return str::Dup("filename");
    }
    return str::Dup(name, end - name);
}

static bool PrintWithDevice(PrintData& pd, PrintDevice& dev, int total) {
    if (!dev.Create()) {
        return false;
    }
    EngineBase* engine = pd.engine;
    char* docName = PrintDocumentName(engine->filePath);
    int res = dev.StartDoc(docName, pd.printer->output);
    str::Free(docName);
    if (res < 1) {
        logf("PrintToDevice: StartDoc() failed with %d\n", res);
        return false;
    }
    PrintMetrics m = dev.GetMetrics();
    float fileDPI = engine->fileDPI > 0 ? engine->fileDPI : 96.f;
    // Device pixels per document unit at real size: 600 / 72 is about 8.33. The smaller axis is
    // taken, so a printer with unequal resolutions doesn't distort the page.
    float dpiFactor = std::min((float)m.dpiY / fileDPI, (float)m.dpiX / fileDPI);
    bool ok = pd.sel.Size() > 0 ? PrintSelection(pd, dev, m, dpiFactor, total)
                                : PrintPages(pd, dev, m, dpiFactor, IsLandscape(pd, m), total);
    // The page loops return false only after EndPageOrAbort has aborted the document, so EndDoc
    // must not follow.
    if (!ok) {
        return false;
    }
    res = dev.EndDoc();
    if (res < 1) {
        logf("PrintToDevice: EndDoc() failed with %d\n", res);
        return false;
    }
    if (pd.sel.Size() == 0) {
        log("PrintToDevice: finished ok\n");
    }
    return true;
}

bool PrintToDevice(PrintData& pd) {
    if (ReportIf(!pd.engine)) {
        log("PrintToDevice: !pd.engine\n");
        return false;
    }
    if (ReportIf(!pd.printer)) {
        log("PrintToDevice: !pd.printer\n");
        return false;
    }
    EngineBase* engine = pd.engine;
    logf("PrintToDevice: printer: '%s', file: '%s'\n", pd.printer->name, engine->filePath ? engine->filePath : "");
    // Keeps the engine alive until the matching Release at the end; the paths in between must not
    // return early.
    engine->AddRef();

    // A selection decides both the count here and the loop chosen in PrintWithDevice.
    int total = pd.sel.Size() > 0 ? CountSelectionPages(pd) : CountPrintedPages(pd.ranges, pd.advData.range);
    bool ok = false;
    if (total < 1) {
        // nothing to print: no empty document reaches the spooler
        log("PrintToDevice: total == 0\n");
    } else {
        ReportProgress(pd, 1, total);
        PrintDevice* dev = gPrintDeviceFactory(pd.printer);
        // Without a device the job counts as failed, just as when there is nothing to print.
        ok = dev && PrintWithDevice(pd, *dev, total);
        delete dev;
    }
    engine->Release();
    return ok;
}
