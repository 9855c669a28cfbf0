// What the annotation editor does to a PDF engine's annotations, for
// tests: the MuPDF change under the document lock, then the report.
#pragma once

#include <gtest/gtest.h>

#include "engines/EngineMupdf.h"

// what the annotation objects do when the user adds an annotation on page 1;
// rect in page units, null for MuPDF's default
inline Annotation* AddAnnotation(EngineMupdf* e, enum pdf_annot_type type, const fz_rect* rect) {
    FzPageInfo* pi = e->GetFzPageInfo(1, false);
    EXPECT_TRUE(pi);
    if (!pi) {
        return nullptr;
    }
    fz_context* ctx = e->CtxForCurrentThread();
    pdf_annot* annot = nullptr;
    fz_var(annot);
    EnterCriticalSection(e->docLock);
    fz_try(ctx) {
        annot = pdf_create_annot(ctx, pdf_page_from_fz_page(ctx, pi->page), type);
        if (rect) {
            pdf_set_annot_rect(ctx, annot, *rect);
        }
        pdf_set_annot_contents(ctx, annot, "a note");
        pdf_update_annot(ctx, annot);
    }
    fz_catch(ctx) {
        pdf_drop_annot(ctx, annot);
        annot = nullptr;
    }
    LeaveCriticalSection(e->docLock);
    EXPECT_TRUE(annot);
    if (!annot) {
        return nullptr;
    }
    Annotation* a = MakeAnnotationFromPdfAnnot(e, annot, 1);
    EXPECT_TRUE(a);
    if (a) {
        e->OnAnnotationChange(a, AnnotationChange::Add);
    }
    pdf_drop_annot(ctx, annot);
    return a;
}

// moves the annotation to rect
inline void MoveAnnotation(EngineMupdf* e, Annotation* a, fz_rect rect) {
    fz_context* ctx = e->CtxForCurrentThread();
    EnterCriticalSection(e->docLock);
    fz_try(ctx) {
        pdf_set_annot_rect(ctx, a->pdfannot, rect);
        pdf_update_annot(ctx, a->pdfannot);
    }
    fz_catch(ctx) {
        ADD_FAILURE() << fz_caught_message(ctx);
    }
    LeaveCriticalSection(e->docLock);
    e->OnAnnotationChange(a, AnnotationChange::Modify);
}
