// EngineMupdf: the annotations of PDF pages - listing them, finding the one
// under the mouse, the comment elements made from them, and the
// bookkeeping of changes the annotation editor reports.
#include "engines/EngineMupdf.h"

#include "base/Log.h"
#include "base/StrUtil.h"
#include "engines/PageListCache.h"

// the contents' emptiness is judged on this many leading bytes
constexpr int kCommentProbeLen = 128;

// Only the wrappers are freed here. Pointers that GetAnnotations or TryCopyPageAnnotations copied
// out of the list dangle from then on.
PageAnnotations::~PageAnnotations() {
    for (Annotation* a : list) {
        delete a;
    }
}

static RectF ToRectF(fz_rect r) {
    return RectF::FromXY(r.x0, r.y0, r.x1, r.y1);
}

// Makes a wrapper that the caller owns and that borrows both engine and annot. Null when the type
// or the bounds cannot be read.
Annotation* MakeAnnotationFromPdfAnnot(EngineMupdf* engine, pdf_annot* annot, int pageNo) {
    if (ReportIf(pageNo < 1) || ReportIf(!engine || !engine->pdfdoc)) {
        return nullptr;
    }
    fz_context* fctx = engine->CtxForCurrentThread();
    int type = -1;
    fz_rect rect{};
    bool ok = false;
    // A MuPDF error jumps out of the fz_try block; without fz_var the value of ok could be lost in
    // that jump. It is set last, so true means that type and rect were both read.
    fz_var(ok);
    EnterEngineLock(engine->docLock);
    fz_try(fctx) {
        type = (int)pdf_annot_type(fctx, annot);
        rect = pdf_bound_annot(fctx, annot);
        ok = true;
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
    }
    LeaveCriticalSection(engine->docLock);
    if (!ok) {
        return nullptr;
    }
    auto res = new Annotation();
    res->type = type;
    res->pageNo = pageNo;
    res->rect = ToRectF(rect);
    res->engine = engine;
    res->pdfannot = annot;
    return res;
}

// The result points at the record's own list, so it may be used only while pagesLock is held. When
// the page is not loaded or not a PDF page, the list is returned as it is and loaded stays false,
// so a later call can still fill it.
SmallArray<Annotation*>* EngineMupdf::PageAnnotationList(fz_context* fctx, FzPageInfo* pi) {
    PageAnnotations& pa = pi->annotations;
    pdf_page* ppage = pi->page ? pdf_page_from_fz_page(fctx, pi->page) : nullptr;
    if (pa.loaded || !ppage) {
        return &pa.list;
    }
    // Set once for the whole page: an annotation whose wrapper could not be made is left out and
    // not tried again on the next call.
    pa.loaded = true;
    // MakeAnnotationFromPdfAnnot enters docLock again; that works because a critical section can
    // be re-entered by the thread that holds it.
    EnterEngineLock(docLock);
    for (pdf_annot* a = pdf_first_annot(fctx, ppage); a; a = pdf_next_annot(fctx, a)) {
        Annotation* annot = MakeAnnotationFromPdfAnnot(this, a, pi->pageNo);
        if (annot) {
            pa.list.Append(annot);
        }
    }
    BuildCommentElements(fctx, pi);
    pi->elementsStale = true;
    LeaveCriticalSection(docLock);
    return &pa.list;
}

// Null for a file attachment without a name, with an empty box or whose file is not embedded.
// MuPDF errors pass through to the caller's fz_try.
static IPageElement* NewAttachmentElement(fz_context* ctx, pdf_annot* annot, int pageNo) {
    pdf_obj* fs = pdf_annot_filespec(ctx, annot);
    pdf_filespec_params params{};
    pdf_get_filespec_params(ctx, fs, &params);
    fz_rect rect = pdf_bound_annot(ctx, annot);
    if (str::IsEmpty(params.filename) || fz_is_empty_rect(rect) || !pdf_is_embedded_file(ctx, fs)) {
        return nullptr;
    }
    logf("attachment: %s, num: %d\n", params.filename, pdf_to_num(ctx, pdf_annot_obj(ctx, annot)));
    auto dest = new PageDestination();
    dest->kind = kindDestinationLaunchEmbedded;
    dest->pageNo = -1;
    dest->value = str::Dup(params.filename);
    auto el = new PageElementDestination(dest);
    el->rect = ToRectF(rect);
    el->pageNo = pageNo;
    return el;
}

static IPageElement* NewCommentElement(fz_context* ctx, pdf_annot* annot, int pageNo) {
    const char* contents = pdf_annot_contents(ctx, annot);
    bool empty = true;
    for (int i = 0; contents && contents[i] && i < kCommentProbeLen && empty; i++) {
        // Without the cast, bytes of 0x80 and above would be negative where char is signed and
        // count as blank, so text starting with a non-ASCII letter would look empty.
        empty = (u8)contents[i] <= ' ';
    }
    // Missing or blank contents fall back to the field label. For example " \n" is blank, while "
    // a" ends the loop at the letter and is used as it stands.
    const char* text = empty ? pdf_annot_field_label(ctx, annot) : contents;
    auto el = new PageElementComment(text);
    el->rect = ToRectF(pdf_bound_annot(ctx, annot));
    el->pageNo = pageNo;
    return el;
}

// Deletes the page's old comment elements before making new ones, so pointers to the old ones must
// not be used after this call.
void BuildCommentElements(fz_context* ctx, FzPageInfo* pi) {
    for (IPageElement* el : pi->commentElements) {
        delete el;
    }
    pi->commentElements.Reset();
    pdf_page* ppage = pi->page ? pdf_page_from_fz_page(ctx, pi->page) : nullptr;
    if (!ppage) {
        return;
    }
    for (pdf_annot* a = pdf_first_annot(ctx, ppage); a; a = pdf_next_annot(ctx, a)) {
        IPageElement* el = nullptr;
        fz_var(el);
        // Each annotation has its own try, so one that fails is skipped and the rest still get
        // their elements.
        fz_try(ctx) {
            enum pdf_annot_type type = pdf_annot_type(ctx, a);
            if (type == PDF_ANNOT_FILE_ATTACHMENT) {
                el = NewAttachmentElement(ctx, a, pi->pageNo);
            } else if (type != PDF_ANNOT_FREE_TEXT) {
                el = NewCommentElement(ctx, a, pi->pageNo);
            }
        }
        fz_catch(ctx) {
            fz_report_error(ctx);
            el = nullptr;
        }
        if (el) {
            pi->commentElements.Append(el);
        }
    }
    // Later annotations are drawn over earlier ones, so A, B, C becomes C, B, A and a walk from
    // the front meets the topmost first.
    pi->commentElements.Reverse();
}

bool EngineMupdf::HasUnsavedAnnotations() const {
    return pdfdoc && modifiedAnnotations;
}

// pagesLock held
static void UpdateAnnotationList(SmallArray<Annotation*>& list, Annotation* annot, AnnotationChange change) {
    // The size checks catch a list that did not change by exactly one: removing from 3 entries
    // must leave 2. Remove takes the pointer out without deleting the annotation, and Modify
    // leaves the list alone.
    int sizeBefore = list.Isize();
    if (change == AnnotationChange::Remove) {
        int removedPos = list.Remove(annot);
        ReportIf(removedPos < 0);
        ReportIf(removedPos >= 0 && sizeBefore != list.Isize() + 1);
    } else if (change == AnnotationChange::Add) {
        if (!ReportIf(list.Contains(annot))) {
            list.Append(annot);
        }
        ReportIf(sizeBefore != list.Isize() - 1);
    } else {
        ReportIf(change != AnnotationChange::Modify);
    }
}

void EngineMupdf::OnAnnotationChange(Annotation* annot, AnnotationChange change) {
    // Set before the early returns, so the change counts as unsaved even when the page's record
    // cannot be had.
    modifiedAnnotations = true;
    if (change != AnnotationChange::Modify) {
        // before the caller can free a removed one: no copy outlives it
        annotationListsVersion++;
    }
    fz_context* fctx = CtxForCurrentThread();
    if (!pdfdoc || !fctx || ReportIf(!annot)) {
        return;
    }
    int pageNo = annot->pageNo;
    if (ReportIf(pageNo < 1 || pageNo > pageCount)) {
        return;
    }
    FzPageInfo* pi = GetFzPageInfo(pageNo, true);
    if (!pi) {
        return;
    }
    // page records before the document: the same order as everywhere else
    EnterEngineLock(&pagesLock);
    EnterEngineLock(docLock);
    SmallArray<Annotation*>* list = PageAnnotationList(fctx, pi);
    UpdateAnnotationList(*list, annot, change);
    BuildCommentElements(fctx, pi);
    pi->elementsStale = true;
    // the next render reads the changed page again, and so does its text
    pageContentsVersion++;
    pageLists->Drop(fctx, pageNo);
    pi->firstText.Free();
    LeaveCriticalSection(docLock);
    LeaveCriticalSection(&pagesLock);
}

// Appends the lists in page order and skips pages that cannot be loaded. The engine keeps
// ownership of the annotations.
void EngineMupdf::GetAnnotations(SmallArray<Annotation*>& out) {
    out.Reset();
    fz_context* fctx = CtxForCurrentThread();
    if (!pdfdoc || !fctx) {
        return;
    }
    EnterEngineLock(&pagesLock);
    for (int pageNo = 1; pageNo <= pageCount; pageNo++) {
        // a page's annotations are listed as it loads; its contents are not
        // run (a page whose contents never end would keep the caller for ever)
        FzPageInfo* pi = GetFzPageInfo(pageNo, true);
        if (pi) {
            SmallArray<Annotation*>* list = PageAnnotationList(fctx, pi);
            // a page without annotations has no first element to copy from
            if (!list->IsEmpty()) {
                out.Append(list->at(0), list->Size());
            }
        }
    }
    LeaveCriticalSection(&pagesLock);
}

// Equal rectangles do not contain each other, so neither of two annotations with the same box
// pushes the other out.
static bool RectContainsRect(const RectF& outer, const RectF& inner) {
    return !outer.Equals(inner) && outer.Contains(inner.TL()) && outer.Contains(inner.BR());
}

// of nested annotations the innermost wins
static Annotation* PickInnermost(SmallArray<Annotation*>& hits) {
    // Each pass removes one box that contains another and starts over, since RemoveAt shifts the
    // indexes. With A around B around C, A goes first, then B, and C is left. Boxes that merely
    // overlap all stay, and the first in the list wins. hits must not be empty.
    bool removed = true;
    while (hits.Size() > 1 && removed) {
        removed = false;
        for (int i = 0; i < hits.Isize() && !removed; i++) {
            for (int j = 0; j < hits.Isize() && !removed; j++) {
                if (i != j && RectContainsRect(hits[i]->rect, hits[j]->rect)) {
                    hits.RemoveAt((size_t)i);
                    removed = true;
                }
            }
        }
    }
    return hits[0];
}

Annotation* AnnotationAtPoint(const SmallArray<Annotation*>& list, PointF pt, Annotation* preferred) {
    SmallArray<Annotation*> hits;
    for (Annotation* a : list) {
        if (a->rect.Contains(pt)) {
            hits.Append(a);
        }
    }
    // preferred wins whenever the point is in its box, even if a smaller annotation lies inside
    // it. A null preferred matches nothing.
    if (hits.Contains(preferred)) {
        return preferred;
    }
    return hits.IsEmpty() ? nullptr : PickInnermost(hits);
}

Annotation* EngineMupdf::GetAnnotationAtPos(int pageNo, PointF pt, Annotation* preferred) {
    SmallArray<Annotation*> list;
    if (!TryCopyPageAnnotations(pageNo, list, LookupWait::Briefly)) {
        return nullptr;
    }
    // Works on the copy, so no lock is held during the search.
    return AnnotationAtPoint(list, pt, preferred);
}

// True with an empty out means the page has no listed annotations; false means they could not be
// looked up.
bool EngineMupdf::TryCopyPageAnnotations(int pageNo, SmallArray<Annotation*>& out, LookupWait wait) {
    out.Reset();
    if (!pdfdoc) {
        return false;
    }
    // asked on a press and while painting: a render that draws holds only
    // the document, which a listed page's annotations do not need, and one
    // that loads a page holds the page records for a moment only
    FzPageInfo* pi = LookupPageInfo(pageNo, wait);
    // On null pagesLock is not held, so this return must not leave it; otherwise it is left after
    // the copy.
    if (!pi) {
        return false;
    }
    // Reads the list directly because PageAnnotationList could wait for docLock.
    for (Annotation* a : pi->annotations.list) {
        out.Append(a);
    }
    LeaveCriticalSection(&pagesLock);
    return true;
}
