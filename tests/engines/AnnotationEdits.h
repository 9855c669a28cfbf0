// What the annotation editor does to a PDF engine's annotations, for
// tests: the MuPDF change under the document lock, then the report; and
// what their save would write.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/File.h"
#include "base/StrConv.h"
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

// the size of the file a save of e's annotations would write now (written
// beside the temporary folder and removed)
inline i64 SizeOfNextSave(EngineMupdf* e) {
    WCHAR dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::string scratch = std::string(ToUtf8Temp(dir)) + "tessary-next-save-size.pdf";
    char* err = nullptr;
    EnterCriticalSection(e->docLock);
    bool ok = SavePdfReplacing(e->CtxForCurrentThread(), e->pdfdoc, scratch.c_str(), &err);
    LeaveCriticalSection(e->docLock);
    EXPECT_TRUE(ok) << (err ? err : "");
    i64 size = file::GetSize(scratch.c_str());
    file::Remove(scratch.c_str());
    return size;
}

