// Annotation: the viewer's handle on one annotation of a PDF page, as far as
// the MuPDF engine needs it to list, find and save annotations. The
// annotation editor's operations on it belong to the document view.
#pragma once

extern "C" {
#include <mupdf/pdf.h>
}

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
    pdf_annot* pdfannot = nullptr; // owned by the page the engine keeps
};

// a new Annotation for annot on page pageNo (1-based), null when MuPDF
// cannot tell its kind or bounds
Annotation* MakeAnnotationFromPdfAnnot(EngineMupdf* engine, pdf_annot* annot, int pageNo);
