// EngineMupdf: page records, page geometry and rendering into bitmaps.
#include "engines/EngineMupdf.h"

#include "base/Log.h"
#include "base/StrUtil.h"
#include "engines/BandedDraw.h"
#include "engines/MupdfRecordingTee.h"
#include "engines/PageListCache.h"

// pages without a usable box
static const fz_rect kDefaultPageBox = {0, 0, 612, 792};
// pages that one image covers this much are rendered whole, not in tiles
constexpr float kFullPageImageCoverage = 0.9f;

// MuPDF's cookie, which it polls while drawing a PDF page.
class AbortCookieMupdf : public AbortCookie {
  public:
    fz_cookie cookie{};
    void Abort() override {
        cookie.abort = 1;
    }
};

static RectF ToRectF(fz_rect r) {
    return RectF::FromXY(r.x0, r.y0, r.x1, r.y1);
}

static fz_rect ToFzRect(RectF r) {
    return fz_make_rect(r.x, r.y, r.x + r.dx, r.y + r.dy);
}

// An annotation written straight into its page's /Annots array is edited by
// MuPDF on a tree that saving does not write: its changes and its deletion
// would be lost without a word. Each becomes an object of its own before
// the page is loaded, so that what the user changes is what gets saved.
// docLock held.
static void MakePageAnnotationsIndirect(fz_context* ctx, pdf_document* doc, int pageIdx) {
    fz_try(ctx) {
        pdf_obj* annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, pageIdx), PDF_NAME(Annots));
        int n = pdf_array_len(ctx, annots);
        for (int i = 0; i < n; i++) {
            pdf_obj* annot = pdf_array_get(ctx, annots, i);
            if (pdf_is_dict(ctx, annot) && !pdf_is_indirect(ctx, annot)) {
                pdf_array_put_drop(ctx, annots, i, pdf_add_object(ctx, doc, annot));
            }
        }
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
}

// The structured-text device of a page's full load, over stext.
static fz_device* NewPageTextDevice(fz_context* ctx, fz_stext_page* stext) {
    fz_stext_options opts{};
    opts.flags = FZ_STEXT_PRESERVE_IMAGES;
    fz_device* dev = fz_new_stext_device(ctx, stext, &opts);
    // Only text and images are read here. The device's path calls only
    // mark underlined and struck-out characters, which nothing here
    // reads, comparing each line-like path with every character before
    // it: a cost per path that grows with the text of the page.
    dev->fill_path = nullptr;
    dev->stroke_path = nullptr;
    return dev;
}

fz_stext_page* ReadPageText(fz_context* ctx, fz_page* page, fz_display_list* contents, fz_cookie* cookie) {
    fz_stext_page* stext = nullptr;
    fz_device* dev = nullptr;
    fz_var(stext);
    fz_var(dev);
    fz_try(ctx) {
        stext = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
        dev = NewPageTextDevice(ctx, stext);
        if (contents) {
            fz_run_display_list(ctx, contents, dev, fz_identity, fz_infinite_rect, cookie);
        } else {
            fz_run_page_contents(ctx, page, dev, fz_identity, cookie);
        }
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx) {
        fz_drop_stext_page(ctx, stext);
        fz_rethrow(ctx);
    }
    return stext;
}

// Loads links, text links and images of a page; pagesLock and docLock held.
bool EngineMupdf::LoadPageFull(fz_context* fctx, FzPageInfo* pi, fz_cookie* cookie, fz_display_list* contents) {
    pi->loaded = true;
    fz_stext_page* stext = nullptr;
    fz_var(stext);
    fz_try(fctx) {
        stext = ReadPageText(fctx, pi->page, contents, cookie);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        stext = nullptr;
    }
    LoadPageElements(fctx, pi, stext, !(cookie && cookie->abort));
    return true;
}

void EngineMupdf::KeepFirstText(FzPageInfo* pi, PageText text) {
    pi->firstText.Free();
    pi->firstText = text;
    pagesWithFirstText.Append(pi->pageNo);
    while (pagesWithFirstText.Isize() > kMaxKeptFirstTexts) {
        int oldest = pagesWithFirstText.PopAt(0);
        if (pages[oldest - 1]) {
            pages[oldest - 1]->firstText.Free();
        }
    }
}

void EngineMupdf::LoadPageElements(fz_context* fctx, FzPageInfo* pi, fz_stext_page* stext, bool whole) {
    pi->loaded = true;
    fz_try(fctx) {
        pi->links = fz_load_links(fctx, pi->page);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        pi->links = nullptr;
    }
    // MuPDF lists links last to first
    fz_link* reversed = nullptr;
    while (pi->links) {
        fz_link* next = pi->links->next;
        pi->links->next = reversed;
        reversed = pi->links;
        pi->links = next;
    }
    pi->links = reversed;
    for (fz_link* link = pi->links; link; link = link->next) {
        if (link->rect.x0 > link->rect.x1) {
            std::swap(link->rect.x0, link->rect.x1);
        }
        if (link->rect.y0 > link->rect.y1) {
            std::swap(link->rect.y0, link->rect.y1);
        }
        IPageDestination* dest = NewPageDestinationMupdf(fctx, _doc, link, nullptr);
        auto el = new PageElementDestination(dest);
        // where the link is on this page (its destination holds its target)
        el->rect = RectF::FromXY(link->rect.x0, link->rect.y0, link->rect.x1, link->rect.y1);
        el->pageNo = pi->pageNo;
        pi->linkElements.Append(el);
    }

    if (stext) {
        Rect* rects = nullptr;
        int len = 0;
        WCHAR* text = StextToPageText(stext, &rects, &len);
        if (text) {
            DetectTextLinks(pi, text, rects);
        }
        if (text && whole) {
            PageText pageText;
            pageText.text = text;
            pageText.coords = rects;
            pageText.len = len;
            KeepFirstText(pi, pageText);
        } else {
            str::Free(text);
            free(rects);
        }
        for (fz_stext_block* b = stext->first_block; b; b = b->next) {
            if (b->type != FZ_STEXT_BLOCK_IMAGE || !b->u.i.image->colorspace) {
                continue;
            }
            auto el = new PageElementImage();
            el->rect = ToRectF(b->bbox);
            el->pageNo = pi->pageNo;
            el->imageID = pi->images.Isize();
            pi->images.Append({b->bbox, b->u.i.transform, el});
        }
        fz_drop_stext_page(fctx, stext);
    }
    pi->elementsStale = true;
}

void EngineMupdf::TakeLoadedPageBox(fz_context* fctx, FzPageInfo* pi) {
    EnterCriticalSection(&boxLock);
    bool read = pageBoxes[pi->pageNo - 1].read;
    LeaveCriticalSection(&boxLock);
    if (read) {
        return;
    }
    fz_rect box = fz_empty_rect;
    fz_try(fctx) {
        box = fz_bound_page(fctx, pi->page);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        box = fz_empty_rect;
    }
    if (fz_is_empty_rect(box)) {
        return;
    }
    EnterCriticalSection(&boxLock);
    pageBoxes[pi->pageNo - 1] = {RectF::FromXY(box.x0, box.y0, box.x1, box.y1), true};
    LeaveCriticalSection(&boxLock);
}

FzPageInfo* EngineMupdf::PageRecord(int pageNo) {
    FzPageInfo*& pi = pages[pageNo - 1];
    if (!pi) {
        pi = new FzPageInfo();
        pi->pageNo = pageNo;
    }
    return pi;
}

FzPageInfo* EngineMupdf::GetFzPageInfo(int pageNo, bool loadQuick, fz_cookie* cookie) {
    fz_context* fctx = CtxForCurrentThread();
    if (!fctx) {
        return nullptr;
    }
    EnterEngineLock(&pagesLock);
    if (ReportIf(pageNo < 1 || pageNo > pageCount)) {
        LeaveCriticalSection(&pagesLock);
        return nullptr;
    }
    FzPageInfo* pi = PageRecord(pageNo);
    EnterEngineLock(docLock);
    if (!pi->page) {
        if (pdfdoc) {
            MakePageAnnotationsIndirect(fctx, pdfdoc, pageNo - 1);
        }
        fz_try(fctx) {
            pi->page = fz_load_page(fctx, _doc, pageNo - 1);
        }
        fz_catch(fctx) {
            fz_report_error(fctx);
            pi->page = nullptr;
        }
        if (pi->page) {
            // the page's own box from now on, not the estimate of a
            // document whose rest is not read yet: renders fit the page
            TakeLoadedPageBox(fctx, pi);
        }
    }
    // listed with the page, before anyone can add to it: a list made later
    // would also pick up an annotation just created and reported as added
    if (pi->page && pdfdoc && !pi->annotations.loaded) {
        PageAnnotationList(fctx, pi);
    }
    if (pi->page && !loadQuick && !pi->loaded) {
        ReportIf(pi->pageNo != pageNo);
        // a page already drawn is read from its recording, not run again
        fz_display_list* contents = pageLists->Find(fctx, pageNo);
        LoadPageFull(fctx, pi, cookie, contents);
        fz_drop_display_list(fctx, contents);
    }
    LeaveCriticalSection(docLock);
    LeaveCriticalSection(&pagesLock);
    return pi->page ? pi : nullptr;
}

FzPageInfo* EngineMupdf::TryGetFzPageInfo(int pageNo) {
    if (!TryEnterCriticalSection(&pagesLock)) {
        return nullptr;
    }
    if (!TryEnterCriticalSection(docLock)) {
        LeaveCriticalSection(&pagesLock);
        return nullptr;
    }
    // both are re-entrant: the nested lookup does not wait
    FzPageInfo* pi = GetFzPageInfo(pageNo, true);
    LeaveCriticalSection(docLock);
    LeaveCriticalSection(&pagesLock);
    return pi;
}

FzPageInfo* EngineMupdf::GetLoadedPageInfo(int pageNo) {
    // asked while painting: a page that never ends loading must not hold the window
    if (!EnterPagesLockForLookup()) {
        return nullptr;
    }
    FzPageInfo* res = nullptr;
    if (!ReportIf(pageNo < 1 || pageNo > pageCount)) {
        FzPageInfo* pi = pages[pageNo - 1];
        res = pi && pi->page && pi->loaded ? pi : nullptr;
    }
    LeaveCriticalSection(&pagesLock);
    return res;
}

bool EngineMupdf::BenchLoadPage(int pageNo) {
    return GetFzPageInfo(pageNo, false) != nullptr;
}

int EngineMupdf::PageAwaitingElements() {
    return firstPageAwaitingElements.load();
}

void EngineMupdf::ReadPageElements(int pageNo) {
    if (gOnReadingPageElements) {
        gOnReadingPageElements(pageNo);
    }
    GetFzPageInfo(pageNo, false);
    bool dropRecording = false;
    EnterEngineLock(&pagesLock);
    for (int i = 0; i < pagesAwaitingElements.Isize(); i++) {
        if (pagesAwaitingElements[i].pageNo == pageNo) {
            dropRecording = pagesAwaitingElements[i].dropRecording;
            pagesAwaitingElements.RemoveAt((size_t)i);
            break;
        }
    }
    firstPageAwaitingElements = pagesAwaitingElements.IsEmpty() ? 0 : pagesAwaitingElements[0].pageNo;
    LeaveCriticalSection(&pagesLock);
    if (!dropRecording) {
        return;
    }
    fz_context* fctx = CtxForCurrentThread();
    if (!fctx) {
        return;
    }
    EnterEngineLock(docLock);
    pageLists->Drop(fctx, pageNo);
    LeaveCriticalSection(docLock);
}

// docLock and pagesLock held
void EngineMupdf::AwaitPageElements(int pageNo, bool dropRecording) {
    for (PageAwaitingRead& waiting : pagesAwaitingElements) {
        if (waiting.pageNo == pageNo) {
            waiting.dropRecording = waiting.dropRecording && dropRecording;
            return;
        }
    }
    pagesAwaitingElements.Append({pageNo, dropRecording});
    firstPageAwaitingElements = pagesAwaitingElements[0].pageNo;
}

RectF EngineMupdf::PageMediabox(int pageNo) {
    if (ReportIf(pageNo < 1 || pageNo > pageCount)) {
        return {};
    }
    EnterCriticalSection(&boxLock);
    RectF box = pageBoxes[pageNo - 1].box;
    LeaveCriticalSection(&boxLock);
    return box;
}

fz_matrix ViewCtm(fz_rect box, float zoom, int rotation) {
    fz_matrix ctm = fz_pre_scale(fz_rotate((float)rotation), zoom, zoom);
    rotation = (rotation % 360 + 360) % 360;
    if (rotation == 90) {
        ctm = fz_pre_translate(ctm, 0, -box.y1);
    } else if (rotation == 180) {
        ctm = fz_pre_translate(ctm, -box.x1, -box.y1);
    } else if (rotation == 270) {
        ctm = fz_pre_translate(ctm, -box.x1, 0);
    }
    float exp = fz_matrix_expansion(ctm);
    ReportIf(exp <= 0);
    if (exp == 0) {
        return fz_identity;
    }
    return ctm;
}

fz_matrix EngineMupdf::PageCtm(int pageNo, float zoom, int rotation) {
    return ViewCtm(ToFzRect(PageMediabox(pageNo)), zoom, rotation);
}

fz_matrix EngineMupdf::PageCtm(fz_page* page, float zoom, int rotation) {
    fz_context* fctx = CtxForCurrentThread();
    fz_rect box = fz_empty_rect;
    fz_try(fctx) {
        box = fz_bound_page(fctx, page);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        box = fz_empty_rect;
    }
    if (fz_is_empty_rect(box)) {
        box = kDefaultPageBox;
    }
    return ViewCtm(box, zoom, rotation);
}

RectF EngineMupdf::Transform(const RectF& rect, int pageNo, float zoom, int rotation, bool inverse) {
    if (zoom <= 0) {
        logf("doc: %s, pageNo: %d, zoom: %.2f\n", FilePath() ? FilePath() : "", pageNo, zoom);
        ReportIf(zoom <= 0);
        zoom = 1.f;
    }
    fz_matrix m = PageCtm(pageNo, zoom, rotation);
    if (inverse) {
        m = fz_invert_matrix(m);
    }
    fz_rect r = fz_transform_rect(ToFzRect(rect), m);
    return ToRectF(r);
}

RectF EngineMupdf::PageContentBox(int pageNo, RenderTarget) {
    FzPageInfo* pi = GetFzPageInfo(pageNo, false);
    if (!pi) {
        return {};
    }
    fz_context* fctx = CtxForCurrentThread();
    fz_rect bbox = fz_empty_rect;
    bool ok = true;
    fz_display_list* list = nullptr;
    fz_device* dev = nullptr;
    fz_var(list);
    fz_var(dev);
    EnterEngineLock(docLock);
    fz_try(fctx) {
        list = fz_new_display_list_from_page(fctx, pi->page);
        dev = fz_new_bbox_device(fctx, &bbox);
        fz_cookie cookie{};
        fz_run_display_list(fctx, list, dev, fz_identity, fz_bound_page(fctx, pi->page), &cookie);
        fz_close_device(fctx, dev);
    }
    fz_always(fctx) {
        fz_drop_device(fctx, dev);
        fz_drop_display_list(fctx, list);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        ok = false;
    }
    LeaveCriticalSection(docLock);
    if (!ok || fz_is_infinite_rect(bbox) || fz_is_empty_rect(bbox)) {
        return PageMediabox(pageNo);
    }
    return ToRectF(bbox).Intersect(PageMediabox(pageNo));
}

bool EngineMupdf::HasClipOptimizations(int pageNo) {
    if (!pdfdoc) {
        return false;
    }
    FzPageInfo* pi = GetLoadedPageInfo(pageNo);
    if (!pi) {
        return false;
    }
    fz_rect mbox = ToFzRect(PageMediabox(pageNo));
    float pageArea = (mbox.x1 - mbox.x0) * (mbox.y1 - mbox.y0);
    if (fz_is_empty_rect(mbox) || pageArea <= 0) {
        return true;
    }
    for (FzImageInfo& img : pi->images) {
        fz_rect r = fz_intersect_rect(img.rect, mbox);
        float area = fz_is_empty_rect(r) ? 0 : (r.x1 - r.x0) * (r.y1 - r.y0);
        if (area / pageArea >= kFullPageImageCoverage) {
            return false;
        }
    }
    return true;
}

// Anti-aliasing and thinnest line per render-quality level.
static void SetRenderQuality(fz_context* ctx, int quality) {
    if (quality <= 0) {
        fz_set_graphics_aa_level(ctx, 0);
        fz_set_text_aa_level(ctx, 8);
        fz_set_graphics_min_line_width(ctx, 1.2f);
    } else {
        fz_set_graphics_aa_level(ctx, 8);
        fz_set_text_aa_level(ctx, 8);
        fz_set_graphics_min_line_width(ctx, 1.0f);
    }
}

static RenderedBitmap* ScaledPixmapToRenderedBitmap(fz_context* ctx, fz_pixmap* pix, int w, int h) {
    if (w <= 0 || h <= 0 || (w == pix->w && h == pix->h)) {
        return PixmapToRenderedBitmap(ctx, pix);
    }
    fz_pixmap* scaled = nullptr;
    fz_try(ctx) {
        scaled = fz_scale_pixmap(ctx, pix, (float)pix->x, (float)pix->y, (float)w, (float)h, nullptr);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        scaled = nullptr;
    }
    if (!scaled) {
        return PixmapToRenderedBitmap(ctx, pix);
    }
    RenderedBitmap* bmp = PixmapToRenderedBitmap(ctx, scaled);
    fz_drop_pixmap(ctx, scaled);
    return bmp;
}

// The page's contents as MuPDF's "View" runs them, recorded once so that
// later renders only replay them. With textOut, the page's structured text
// is read in the same run (the first render needs it, and walking the
// recording again for it costs a second pass over every drawing call) and
// handed out. Null when recording failed, and then no text either: the
// text device may be what failed, and the caller reads the text on its own.
// Partial when the cookie stopped it.
static fz_display_list* RecordPageContents(fz_context* ctx, fz_page* page, fz_cookie* cookie,
                                           fz_stext_page** textOut) {
    fz_display_list* list = nullptr;
    fz_device* dev = nullptr;
    fz_stext_page* stext = nullptr;
    fz_device* textDev = nullptr;
    fz_device* tee = nullptr;
    fz_var(list);
    fz_var(dev);
    fz_var(stext);
    fz_var(textDev);
    fz_var(tee);
    fz_try(ctx) {
        fz_rect bounds = fz_bound_page(ctx, page);
        list = fz_new_display_list(ctx, bounds);
        dev = fz_new_list_device(ctx, list);
        if (textOut) {
            stext = fz_new_stext_page(ctx, bounds);
            textDev = NewPageTextDevice(ctx, stext);
            tee = NewRecordingTee(ctx, dev, textDev);
        }
        fz_run_page_contents(ctx, page, tee ? tee : dev, fz_identity, cookie);
        fz_close_device(ctx, tee ? tee : dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, tee);
        fz_drop_device(ctx, textDev);
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        fz_drop_display_list(ctx, list);
        list = nullptr;
        fz_drop_stext_page(ctx, stext);
        stext = nullptr;
    }
    if (textOut) {
        *textOut = stext;
    }
    return list;
}

void (*gOnDrawingPageRecording)(int pageNo) = nullptr;
void (*gOnReadingPage)(int pageNo) = nullptr;
void (*gOnReadingPageElements)(int pageNo) = nullptr;

// Keeps a page's recorded contents for later renders, with whether they
// are drawn in bands (the one walk that measures them finds out); a list
// that cannot be measured is not kept. docLock held.
static void KeepPageList(fz_context* ctx, PageListCache* lists, int pageNo, fz_display_list* list) {
    size_t bytes = 0;
    Banding banding = Banding::Unknown;
    fz_var(bytes);
    fz_var(banding);
    fz_try(ctx) {
        bytes = EstimateDisplayListBytes(ctx, list, &banding);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        return;
    }
    lists->Add(ctx, pageNo, list, bytes, banding);
}

// Whether drawing the page runs annotations or widgets after its
// contents; page null for documents that have none. docLock held.
static bool HasAnnotationsToRun(fz_context* ctx, fz_page* page) {
    if (!page) {
        return false;
    }
    pdf_page* ppage = pdf_page_from_fz_page(ctx, page);
    return !ppage || pdf_first_annot(ctx, ppage) || pdf_first_widget(ctx, ppage);
}

// Draws a page's recording of the area given in page space into pix
// through m; nodes outside the area are skipped. A large pixmap is drawn in
// bands on several cores; whether its recording is worth it is kept with a
// kept recording. docLock held.
static void DrawRecording(fz_context* ctx, PageListCache* lists, int pageNo, fz_display_list* list, fz_matrix m,
                          fz_pixmap* pix, fz_rect area, fz_cookie* cookie) {
    if (gOnDrawingPageRecording) {
        gOnDrawingPageRecording(pageNo);
    }
    Banding banding = lists->BandingOf(pageNo, list);
    Banding known = banding;
    DrawListInBands(ctx, list, m, pix, area, cookie, &banding);
    if (banding != known) {
        lists->SetBanding(pageNo, list, banding);
    }
}

RenderedBitmap* EngineMupdf::RenderPage(RenderPageArgs& args) {
    // The cookie comes first: a thread's first context waits for the
    // document, and an abort given meanwhile must stop the render it then
    // starts (a page that never ends would otherwise hold the document).
    auto abortCookie = args.cookie_out ? new AbortCookieMupdf() : nullptr;
    if (abortCookie) {
        *args.cookie_out = abortCookie;
    }
    fz_cookie* const cookie = abortCookie ? &abortCookie->cookie : nullptr;
    fz_context* fctx = CtxForCurrentThread();
    if (!fctx) {
        return nullptr;
    }
    FzPageInfo* pi = GetFzPageInfo(args.pageNo, true, cookie);
    if (!pi || !pi->page) {
        return nullptr;
    }
    fz_page* page = pi->page;
    bool isView = args.target == RenderTarget::View;
    const char* usage = args.target == RenderTarget::Print ? "Print" : "View";

    // The first render of a page also loads its links, text links and
    // images. View renders draw the page's contents from a recording kept
    // across renders: the first render reads the page's text in the run
    // that records it, and a page drawn again at another zoom or as another
    // tile only replays it. Print runs the page itself, with the contents
    // marked for printing.
    fz_display_list* contents = nullptr;
    fz_stext_page* firstText = nullptr;
    bool recorded = false;
    EnterEngineLock(&pagesLock);
    bool loaded = pi->loaded;
    LeaveCriticalSection(&pagesLock);
    // a page on screen is drawn first, and read from its recording after
    bool readLater = args.readElementsLater && !loaded && isView;
    // The page is read with the document alone: the page records are what
    // the UI thread looks up while it paints and under the pointer, and
    // reading a page takes as long as drawing it.
    u32 contentsVersion = pageContentsVersion.load();
    EnterEngineLock(docLock);
    if (args.target != RenderTarget::Print) {
        contents = pageLists->Find(fctx, args.pageNo);
        if (!contents) {
            if (gOnReadingPage) {
                gOnReadingPage(args.pageNo);
            }
            contents = RecordPageContents(fctx, page, cookie, loaded || readLater ? nullptr : &firstText);
            // a stopped recording is a partial page, and one of a page
            // changed meanwhile an old one: neither is kept
            recorded = contents && !(cookie && cookie->abort);
        }
    }
    LeaveCriticalSection(docLock);
    // page records before the document, as everywhere; another render of
    // the page (a stand-in) may have loaded it meanwhile
    EnterEngineLock(&pagesLock);
    EnterEngineLock(docLock);
    bool unchanged = contentsVersion == pageContentsVersion.load();
    recorded = recorded && unchanged;
    // only a whole recording of the page as it is now is read later
    readLater = readLater && recorded;
    if (!pi->loaded && !(cookie && cookie->abort)) {
        if (firstText) {
            LoadPageElements(fctx, pi, firstText, unchanged);
        } else if (readLater) {
            AwaitPageElements(args.pageNo, !args.keepPageContents);
        } else {
            LoadPageFull(fctx, pi, cookie, contents);
        }
    } else {
        // read by a stopped recording (part of the page only), or the page
        // was loaded by another render meanwhile
        fz_drop_stext_page(fctx, firstText);
    }
    LeaveCriticalSection(&pagesLock);
    SetRenderQuality(fctx, renderQuality);
    RenderedBitmap* bmp = nullptr;
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(bmp);
    fz_var(pix);
    fz_var(dev);
    fz_try(fctx) {
        fz_rect area = args.pageRect ? ToFzRect(*args.pageRect) : fz_bound_page(fctx, page);
        fz_matrix m = PageCtm(page, args.zoom, args.rotation);
        fz_irect box = fz_round_rect(fz_transform_rect(area, m));
        int w = box.x1 - box.x0;
        int h = box.y1 - box.y0;
        if (renderQuality > 1 && isView && w <= kMaxSupersampledPx && h <= kMaxSupersampledPx) {
            m = PageCtm(page, kSupersampleFactor * args.zoom, args.rotation);
            box = fz_round_rect(fz_transform_rect(area, m));
        }
        pix = fz_new_pixmap_with_bbox(fctx, fz_device_rgb(fctx), box, nullptr, 1);
        fz_clear_pixmap_with_value(fctx, pix, 255);
        dev = fz_new_draw_device(fctx, m, pix);
        if (contents) {
            // kept before it is drawn: a render stopped while drawing leaves
            // it for the next render of the page, which then only replays it
            if (recorded && (args.keepPageContents || readLater)) {
                KeepPageList(fctx, pageLists, args.pageNo, contents);
            }
            // the same calls as the direct path below: contents, then
            // annotations unless hidden, then widgets
            if (abortCookie && !cookie->abort && !HasAnnotationsToRun(fctx, pdfdoc ? page : nullptr)) {
                // A whole recording is drawn to its end (one cut short was
                // stopped by the cookie, and so is its drawing); what an
                // annotation's appearance holds is not known yet.
                abortCookie->endsSurely = true;
            }
            DrawRecording(fctx, pageLists, args.pageNo, contents, m, pix, area, cookie);
            if (pdfdoc) {
                pdf_page* ppage = pdf_page_from_fz_page(fctx, page);
                if (!hideAnnotations) {
                    pdf_run_page_annots_with_usage(fctx, ppage, dev, fz_identity, usage, cookie);
                }
                pdf_run_page_widgets_with_usage(fctx, ppage, dev, fz_identity, usage, cookie);
            }
        } else if (pdfdoc) {
            pdf_page* ppage = pdf_page_from_fz_page(fctx, page);
            if (hideAnnotations) {
                pdf_run_page_contents_with_usage(fctx, ppage, dev, fz_identity, usage, cookie);
                pdf_run_page_widgets_with_usage(fctx, ppage, dev, fz_identity, usage, cookie);
            } else {
                pdf_run_page_with_usage(fctx, ppage, dev, fz_identity, usage, cookie);
            }
        } else {
            fz_run_page_contents(fctx, page, dev, fz_identity, nullptr);
        }
        fz_close_device(fctx, dev);
        // a stopped render is a partly drawn page: nothing may cache it
        if (!(cookie && cookie->abort)) {
            bmp = ScaledPixmapToRenderedBitmap(fctx, pix, w, h);
        }
    }
    fz_always(fctx) {
        fz_drop_device(fctx, dev);
        fz_drop_pixmap(fctx, pix);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        delete bmp;
        bmp = nullptr;
    }
    fz_drop_display_list(fctx, contents);
    LeaveCriticalSection(docLock);
    if (!bmp) {
        logf("EngineMupdf::RenderPage: page %d not rendered%s\n", args.pageNo,
             cookie && cookie->abort ? " (aborted)" : "");
    }
    return bmp;
}

RenderedBitmap* EngineMupdf::GetImageForPageElement(IPageElement* el) {
    if (ReportIf(kindPageElementImage != el->GetKind())) {
        return nullptr;
    }
    auto img = (PageElementImage*)el;
    return RenderPageImage(img->pageNo, img->rect, img->imageID);
}

RenderedBitmap* EngineMupdf::RenderPageImage(int pageNo, RectF rect, int idx) {
    FzPageInfo* pi = GetFzPageInfo(pageNo, false);
    if (!pi) {
        return nullptr;
    }
    if (ReportIf(idx < 0) || ReportIf(idx >= pi->images.Isize())) {
        return nullptr;
    }
    if (ReportIf(!ToRectF(pi->images[idx].rect).Equals(rect))) {
        return nullptr;
    }
    fz_context* fctx = CtxForCurrentThread();
    fz_image* image = nullptr;
    fz_pixmap* pix = nullptr;
    fz_stext_page* stext = nullptr;
    RenderedBitmap* bmp = nullptr;
    fz_var(image);
    fz_var(pix);
    fz_var(stext);
    fz_var(bmp);
    EnterEngineLock(docLock);
    fz_try(fctx) {
        fz_stext_options opts{};
        opts.flags = FZ_STEXT_PRESERVE_IMAGES;
        stext = NewStextPageFromListOrPage(fctx, pageLists, pageNo, pi->page, &opts);
        int n = 0;
        for (fz_stext_block* b = stext->first_block; b && !image; b = b->next) {
            if (b->type == FZ_STEXT_BLOCK_IMAGE && b->u.i.image->colorspace && n++ == idx) {
                image = fz_keep_image(fctx, b->u.i.image);
            }
        }
        if (image) {
            pix = fz_get_pixmap_from_image(fctx, image, nullptr, nullptr, nullptr, nullptr);
            bmp = PixmapToRenderedBitmap(fctx, pix);
        }
    }
    fz_always(fctx) {
        fz_drop_pixmap(fctx, pix);
        fz_drop_image(fctx, image);
        fz_drop_stext_page(fctx, stext);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        bmp = nullptr;
    }
    LeaveCriticalSection(docLock);
    return bmp;
}
