/*
 * Walks the page tree depth first with its own stack, kids and next indexed by depth, so that Next
 * can stop after n pages and resume at the same kid. Enter pushes the Kids array of a node, and
 * Next pops it once its kids are used up. An error ends the walk for good but leaves the stack
 * filled, so Drop is still needed to release the arrays.
 */
#include "base/BaseUtil.h"
#include "engines/PdfPageTreeWalk.h"

// The matrix carries the page's rotation, so a box of 612 x 792 on a page turned by 90 degrees
// comes out as 792 x 612.
static fz_rect PageObjectBox(fz_context* ctx, pdf_obj* page) {
    fz_rect box;
    fz_matrix ctm;
    pdf_page_obj_transform(ctx, page, &box, &ctm);
    return fz_transform_rect(box, ctm);
}

// A page tree holds its pages and fewer inner nodes than pages, unless
// it wraps single pages in nodes of their own: beyond that MuPDF decides.
PdfPageTreeWalk::PdfPageTreeWalk(int pageCount) : maxVisits(2 * (i64)pageCount + 1000) {
}

void PdfPageTreeWalk::Enter(fz_context* ctx, pdf_obj* node, PageTreeKept* kept) {
    // a node that is its own ancestor ends here too
    if (depth + 1 >= kMaxPageTreeDepth) {
        fz_throw(ctx, FZ_ERROR_FORMAT, "page tree deeper than %d", kMaxPageTreeDepth);
    }
    if (kept) {
        kept->nodes.Append(pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, node)));
    }
    depth++;
    // The reference of our own keeps the array alive between calls of Next. A node without Kids
    // has length 0 and is popped right away.
    kids[depth] = pdf_keep_obj(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)));
    next[depth] = 0;
}

bool PdfPageTreeWalk::Next(fz_context* ctx, pdf_document* doc, int n, SmallArray<fz_rect>& boxes,
                           PageTreeKept* kept) {
    if (failed || (started && depth < 0)) {
        return false;
    }
    int left = n;
    fz_var(left);
    fz_try(ctx) {
        if (!started) {
            started = true;
            Enter(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"), kept);
        }
        while (depth >= 0 && left > 0) {
            if (next[depth] >= pdf_array_len(ctx, kids[depth])) {
                pdf_drop_obj(ctx, kids[depth]);
                kids[depth] = nullptr;
                depth--;
                continue;
            }
            // Counts kids over all calls, without the root: 10 pages allow 2 * 10 + 1000 = 1020
            // visits.
            if (++visits > maxVisits) {
                fz_throw(ctx, FZ_ERROR_FORMAT, "page tree of more nodes than pages");
            }
            pdf_obj* node = pdf_array_get(ctx, kids[depth], next[depth]++);
            pdf_obj* type = pdf_dict_get(ctx, node, PDF_NAME(Type));
            if (pdf_name_eq(ctx, type, PDF_NAME(Page))) {
                boxes.Append(PageObjectBox(ctx, node));
                if (kept) {
                    kept->pages.Append(pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, node)));
                }
                left--;
            } else if (pdf_name_eq(ctx, type, PDF_NAME(Pages))) {
                Enter(ctx, node, kept);
            } else {
                fz_throw(ctx, FZ_ERROR_FORMAT, "not a page in the page tree");
            }
        }
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        failed = true;
    }
    // The loop stops at n pages without popping finished levels. After the very last page this can
    // still be true, and the next call then appends nothing and returns false.
    return !failed && depth >= 0;
}

bool PdfPageTreeWalk::Failed() const {
    return failed;
}

// Leaves depth at -1, so a walk that has begun cannot go on afterwards.
void PdfPageTreeWalk::Drop(fz_context* ctx) {
    for (; depth >= 0; depth--) {
        pdf_drop_obj(ctx, kids[depth]);
        kids[depth] = nullptr;
    }
}

void PageTreeKept::Drop(fz_context* ctx) {
    for (pdf_obj* obj : pages) {
        pdf_drop_obj(ctx, obj);
    }
    for (pdf_obj* obj : nodes) {
        pdf_drop_obj(ctx, obj);
    }
    pages.Reset();
    nodes.Reset();
}
