// Annotation: the viewer's handle on one annotation of a PDF page, as far as
// the MuPDF engine needs it to list, find and save annotations. The
// annotation editor's operations on it belong to the document view.
#pragma once

extern "C" {
#include <mupdf/pdf.h>
}

#include <time.h>

#include "base/Geometry.h"

class EngineMupdf;

// MuPDF's annotation kinds (PDF_ANNOT_TEXT is 0), -1 for an unknown one
using AnnotationType = int;

enum class AnnotationChange {
    Add = 0,
    Remove = 1,
    Modify = 2,
};

struct Annotation {
    AnnotationType type = -1;
    int pageNo = -1;
    // page units; a cached copy of the bounds
    RectF rect;
    EngineMupdf* engine = nullptr; // not owned
    // owned by the page the engine keeps; null once the annotation is deleted
    pdf_annot* pdfannot = nullptr;

    // The annotation editor's operations, defined by the document view
    // (view/Annotations.cpp) with the rest of them. Texts are temporary
    // copies; colours are packed 0xAARRGGBB, 0 for none.
    AnnotationType Type() const;
    int PageNo() const;
    // the cached bounds, read without the lock
    RectF GetRect() const;
    // null when there is none or it is only blanks
    char* Author();
    // object number of the annotation's popup, -1 when none
    int PopupId();
    // seconds since 1970, 0 when unknown
    time_t ModificationDate();
    // null when the kind has no icon
    char* IconName();
    bool SetLineEndingStart(int style);
    bool SetLineEndingEnd(int style);
    u32 GetColor();
    // false when nothing changed (or MuPDF failed)
    bool SetColor(u32 color);
    u32 InteriorColor();
    bool SetInteriorColor(u32 color);
    char* DefaultAppearanceFontName();
    int DefaultAppearanceTextSize();
    u32 DefaultAppearanceTextColor();
};

// a new Annotation for annot on page pageNo (1-based), null when MuPDF
// cannot tell its kind or bounds
Annotation* MakeAnnotationFromPdfAnnot(EngineMupdf* engine, pdf_annot* annot, int pageNo);
