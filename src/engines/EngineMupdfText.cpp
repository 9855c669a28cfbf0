// EngineMupdf: page text, link destinations and page elements.
#include "engines/EngineMupdf.h"

#include "base/Log.h"
#include "base/MemUtil.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "engines/PageListCache.h"

// A link or outline target inside MuPDF's document. Borrows the MuPDF link
// (owned by the page record) or outline item (owned by the engine).
class PageDestinationMupdf : public IPageDestination {
  public:
    fz_link* link = nullptr;
    fz_outline* outline = nullptr;
    char* value = nullptr;
    char* name = nullptr;

    ~PageDestinationMupdf() override {
        str::Free(value);
        str::Free(name);
    }
    const char* Uri() const {
        if (link) {
            return link->uri;
        }
        return outline ? outline->uri : nullptr;
    }
    // an internal link has no value; "scheme:..." targets have
    char* GetValue() override {
        const char* uri = Uri();
        if (!value && uri) {
            const char* s = uri;
            while (*s >= 'a' && *s <= 'z') {
                s++;
            }
            if (s > uri && *s == ':') {
                value = str::Dup(uri);
            }
        }
        return value;
    }
    char* GetName() override {
        if (!name && outline && outline->title) {
            name = str::Dup(outline->title);
        }
        return name;
    }
};

int ResolveLinkPageNo(fz_context* ctx, fz_document* doc, const char* uri, float* x, float* y) {
    if (!uri) {
        return -1;
    }
    int pageNo = -1;
    fz_var(pageNo);
    fz_try(ctx) {
        fz_location loc = fz_resolve_link(ctx, doc, uri, x, y);
        pageNo = fz_page_number_from_location(ctx, doc, loc);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        fz_warn(ctx, "fz_resolve_link failed");
        pageNo = -1;
    }
    return pageNo < 0 ? -1 : pageNo + 1;
}

LinkPlace PlaceOfLinkDest(const fz_link_dest& dest) {
    LinkPlace res;
    // a point without x or y: the left or the top of the page
    res.rect.x = isnan(dest.x) ? 0.f : dest.x;
    res.rect.y = isnan(dest.y) ? 0.f : dest.y;
    res.rect.dx = isnan(dest.w) ? kInvalidCoord : dest.w;
    res.rect.dy = isnan(dest.h) ? kInvalidCoord : dest.h;
    // MuPDF reads a zoom of 0 ("keep the zoom") as 100 too: that one value
    // keeps the reader's zoom
    bool keepZoom = isnan(dest.zoom) || dest.zoom <= 0 || dest.zoom == 100.f;
    res.zoom = keepZoom ? 0.f : dest.zoom / 100.f;
    return res;
}

namespace {

// a point in the page's own units, a coordinate left out staying out
void PointToViewUnits(float* x, float* y, fz_matrix ctm) {
    bool hasX = !isnan(*x);
    bool hasY = !isnan(*y);
    if (hasX && hasY) {
        fz_point p = fz_transform_point_xy(*x, *y, ctm);
        *x = p.x;
        *y = p.y;
    } else if (ctm.b == 0 && ctm.c == 0) {
        // upright or upside down: each coordinate on its own
        *x = hasX ? *x * ctm.a + ctm.e : NAN;
        *y = hasY ? *y * ctm.d + ctm.f : NAN;
    } else {
        // turned by a quarter: each coordinate becomes the other
        float nx = hasY ? *y * ctm.c + ctm.e : NAN;
        float ny = hasX ? *x * ctm.b + ctm.f : NAN;
        *x = nx;
        *y = ny;
    }
}

} // namespace

void PdfDestToViewUnits(fz_context* ctx, pdf_document* pdfdoc, fz_link_dest* dest) {
    fz_matrix ctm = fz_identity;
    pdf_page_obj_transform(ctx, pdf_lookup_page_obj(ctx, pdfdoc, dest->loc.page), nullptr, &ctm);
    if (dest->type != FZ_LINK_DEST_FIT_R || isnan(dest->w) || isnan(dest->h)) {
        PointToViewUnits(&dest->x, &dest->y, ctm);
        return;
    }
    fz_rect r = fz_make_rect(dest->x, dest->y, dest->x + dest->w, dest->y + dest->h);
    r = fz_transform_rect(r, ctm);
    dest->x = r.x0;
    dest->y = r.y0;
    dest->w = r.x1 - r.x0;
    dest->h = r.y1 - r.y0;
}

int ResolveLinkPlace(fz_context* ctx, fz_document* doc, const char* uri, LinkPlace* place) {
    *place = LinkPlace();
    if (!uri) {
        return -1;
    }
    int pageNo = -1;
    fz_link_dest dest = fz_make_link_dest_none();
    fz_var(pageNo);
    fz_var(dest);
    fz_try(ctx) {
        dest = fz_resolve_link_dest(ctx, doc, uri);
        pageNo = fz_page_number_from_location(ctx, doc, dest.loc);
        // MuPDF (1.27) keeps the rectangle of a PDF's /FitR in the page's
        // own units (y up) where it puts every other place in view units
        pdf_document* pdfdoc = pdf_specifics(ctx, doc);
        if (pageNo >= 0 && pdfdoc && dest.type == FZ_LINK_DEST_FIT_R) {
            PdfDestToViewUnits(ctx, pdfdoc, &dest);
        }
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        fz_warn(ctx, "fz_resolve_link_dest failed");
        pageNo = -1;
    }
    if (pageNo < 0) {
        return -1;
    }
    *place = PlaceOfLinkDest(dest);
    return pageNo + 1;
}

// "file:" links stay destinations (a path and an optional named
// destination); the window decides what to do with them.
static IPageDestination* NewFileDestination(fz_context* ctx, const char* uri) {
    const char* s = uri + 5;
    for (int i = 0; i < 3 && *s == '/'; i++) {
        s++;
    }
    char* path = str::Dup(s);
    char* dest = (char*)str::FindChar(path, '#');
    if (dest) {
        *dest++ = 0;
        fz_urldecode(dest);
    }
    fz_urldecode(path);
    fz_cleanname(path);
    str::ReplaceCharsInPlace(path, "/", "\\");
    logf("NewPageDestinationMupdf: path='%s', dest='%s'\n", path, dest ? dest : "");
    auto res = new PageDestinationFile(path, dest);
    str::Free(path);
    (void)ctx;
    return res;
}

IPageDestination* NewPageDestinationMupdf(fz_context* ctx, fz_document* doc, fz_link* link, fz_outline* outline) {
    ReportIf(link && outline);
    ReportIf(!link && !outline);
    if (link) {
        outline = nullptr;
    }
    const char* uri = link ? link->uri : (outline ? outline->uri : nullptr);
    RectF rect = link ? RectF::FromXY(link->rect.x0, link->rect.y0, link->rect.x1, link->rect.y1) : RectF();
    IPageDestination* res = nullptr;
    if (str::StartsWith(uri, "file:")) {
        res = NewFileDestination(ctx, uri);
    } else if (IsExternalUrl(uri)) {
        res = new PageDestinationURL(uri);
    } else {
        auto d = new PageDestinationMupdf();
        d->kind = kindDestinationMupdf;
        d->link = link;
        d->outline = outline;
        // the place on the target page, resolved now: following the link
        // later needs no look into the document
        LinkPlace place;
        d->pageNo = ResolveLinkPlace(ctx, doc, uri, &place);
        d->rect = place.rect;
        d->zoom = place.zoom;
        return d;
    }
    res->rect = rect;
    return res;
}

static bool IsWhite(WCHAR c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Builds the page text: single spaces between words, one "\n" after each
// line, one rectangle per UTF-16 unit (the empty one for "\n").
WCHAR* StextToPageText(fz_stext_page* stext, Rect** rectsOut, int* lenOut) {
    SmallArray<WCHAR> text;
    SmallArray<Rect> rects;
    for (fz_stext_block* b = stext->first_block; b; b = b->next) {
        if (b->type != FZ_STEXT_BLOCK_TEXT) {
            continue;
        }
        for (fz_stext_line* line = b->u.t.first_line; line; line = line->next) {
            for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                fz_rect fr = fz_rect_from_quad(ch->quad);
                Rect r = Rect::FromXY((int)floorf(fr.x0), (int)floorf(fr.y0), (int)ceilf(fr.x1), (int)ceilf(fr.y1));
                int c = ch->c;
                if (c >= 0x10000) {
                    text.Append((WCHAR)(0xD800 | (((c - 0x10000) >> 10) & 0x3FF)));
                    text.Append((WCHAR)(0xDC00 | (c & 0x3FF)));
                    rects.Append(r);
                    rects.Append(r);
                    continue;
                }
                if (c <= 0x20 || str::IsNonCharacter((WCHAR)c)) {
                    if (IsWhite((WCHAR)c)) {
                        if (!text.IsEmpty() && IsWhite(*text.Last())) {
                            continue;
                        }
                        c = ' ';
                    } else {
                        c = '?';
                    }
                }
                text.Append((WCHAR)c);
                rects.Append(r);
            }
            if (!text.IsEmpty() && IsWhite(*text.Last())) {
                text.Pop();
                rects.Pop();
            }
            text.Append(L'\n');
            rects.Append(Rect());
        }
    }
    ReportIf(text.Size() != rects.Size());
    int n = text.Isize();
    WCHAR* res = AllocArray<WCHAR>((size_t)n + 1);
    Rect* resRects = AllocArray<Rect>((size_t)n + 1);
    if (!res || !resRects) {
        free(res);
        free(resRects);
        *rectsOut = nullptr;
        *lenOut = 0;
        return nullptr;
    }
    if (n > 0) {
        memcpy(res, text.at(0), (size_t)n * sizeof(WCHAR));
        memcpy(resRects, rects.at(0), (size_t)n * sizeof(Rect));
    }
    *rectsOut = resRects;
    *lenOut = n;
    return res;
}

PageText EngineMupdf::ExtractPageText(int pageNo) {
    PageText res;
    FzPageInfo* pi = GetFzPageInfo(pageNo, true);
    if (!pi) {
        return res;
    }
    // read by the page's first render, which read it as it is read below
    EnterEngineLock(&pagesLock);
    res = pi->firstText;
    pi->firstText = PageText();
    LeaveCriticalSection(&pagesLock);
    if (res.text) {
        return res;
    }
    fz_context* fctx = CtxForCurrentThread();
    fz_stext_page* stext = nullptr;
    fz_display_list* contents = nullptr;
    fz_var(stext);
    fz_var(contents);
    EnterEngineLock(docLock);
    fz_try(fctx) {
        // page content only: text in annotations is not the page's text. A
        // page already drawn is read from its recording.
        contents = pageLists->Find(fctx, pageNo);
        stext = ReadPageText(fctx, pi->page, contents, nullptr);
        res.text = StextToPageText(stext, &res.coords, &res.len);
    }
    fz_always(fctx) {
        fz_drop_display_list(fctx, contents);
        fz_drop_stext_page(fctx, stext);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        res.Free();
    }
    LeaveCriticalSection(docLock);
    return res;
}

SmallArray<IPageElement*> EngineMupdf::GetElements(int pageNo) {
    SmallArray<IPageElement*> res;
    FzPageInfo* pi = GetLoadedPageInfo(pageNo);
    if (!pi || !EnterPagesLockForLookup()) {
        return res;
    }
    if (pi->elementsStale) {
        pi->allElements.Reset();
        for (FzImageInfo& img : pi->images) {
            pi->allElements.Append(img.element);
        }
        pi->allElements.Append(pi->linkElements.at(0), pi->linkElements.Size());
        pi->allElements.Append(pi->textLinkElements.at(0), pi->textLinkElements.Size());
        pi->allElements.Append(pi->commentElements.at(0), pi->commentElements.Size());
        pi->allElements.Reverse();
        pi->elementsStale = false;
    }
    res = pi->allElements;
    LeaveCriticalSection(&pagesLock);
    return res;
}

static bool ContainsPoint(const RectF& r, PointF pt) {
    return r.x <= pt.x && pt.x < r.x + r.dx && r.y <= pt.y && pt.y < r.y + r.dy;
}

static bool RectContainsRect(const RectF& outer, const RectF& inner) {
    if (outer.Equals(inner)) {
        return false;
    }
    return ContainsPoint(outer, inner.TL()) && ContainsPoint(outer, inner.BR());
}

// Of overlapping elements the innermost wins; links win over everything.
static IPageElement* PickElement(SmallArray<IPageElement*>& els) {
    if (els.IsEmpty()) {
        return nullptr;
    }
    for (IPageElement* el : els) {
        if (el->Is(kindPageElementDest)) {
            return el;
        }
    }
    bool removed = true;
    while (els.Size() > 1 && removed) {
        removed = false;
        for (int i = 0; i < els.Isize() && !removed; i++) {
            for (int j = 0; j < els.Isize() && !removed; j++) {
                if (i != j && RectContainsRect(els[i]->rect, els[j]->rect)) {
                    els.RemoveAtFast((size_t)i);
                    removed = true;
                }
            }
        }
    }
    return els[0];
}

IPageElement* EngineMupdf::GetElementAtPos(int pageNo, PointF pt) {
    // a press on a link while any page renders must still find the link
    FzPageInfo* pi = LookupPageInfo(pageNo);
    if (!pi) {
        return nullptr;
    }
    SmallArray<IPageElement*> hits;
    auto collect = [&](SmallArray<IPageElement*>& src) {
        for (IPageElement* el : src) {
            if (ContainsPoint(el->rect, pt)) {
                hits.Append(el);
            }
        }
    };
    collect(pi->linkElements);
    collect(pi->textLinkElements);
    collect(pi->commentElements);
    for (FzImageInfo& img : pi->images) {
        if (ContainsPoint(img.element->rect, pt)) {
            hits.Append(img.element);
        }
    }
    IPageElement* res = PickElement(hits);
    LeaveCriticalSection(&pagesLock);
    return res;
}
