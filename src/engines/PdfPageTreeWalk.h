// A walk down a PDF's page tree in page order that stops after a number of
// pages and goes on from there later, so that the document need not be
// held for the whole tree at once. It reads the tree only as far as it is
// a tree of Pages nodes over Page leaves (at most kMaxPageTreeDepth deep,
// visiting at most a few nodes a page: a node listed many times over
// would otherwise make a small file a walk of millions): anything else
// makes it fail, and MuPDF's own reading of the tree decides.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "base/SmallArray.h"

constexpr int kMaxPageTreeDepth = 64;

// What a walk keeps of the tree for its caller, so that dropping the
// document's parsed objects between its steps (pdf_minimize_document)
// spares them: each page object, in page order, and the Pages nodes above
// them. The caller drops them, under the document's lock.
struct PageTreeKept {
    SmallArray<pdf_obj*> pages;
    SmallArray<pdf_obj*> nodes;
    void Drop(fz_context* ctx);
};

class PdfPageTreeWalk {
  public:
    // pageCount: the pages the document says it has
    explicit PdfPageTreeWalk(int pageCount);
    PdfPageTreeWalk(const PdfPageTreeWalk&) = delete;
    PdfPageTreeWalk& operator=(const PdfPageTreeWalk&) = delete;

    // Appends the boxes (the crop box as the page shows it, possibly empty)
    // of at most n more pages, and when kept is given their page objects and
    // the nodes entered; true while pages remain. False at the end or once
    // failed. The caller holds the document.
    bool Next(fz_context* ctx, pdf_document* doc, int n, SmallArray<fz_rect>& boxes, PageTreeKept* kept = nullptr);
    // the walk ran into something that is not a page tree
    bool Failed() const;
    // lets go of the nodes still kept; the caller holds the document
    void Drop(fz_context* ctx);

  private:
    // kids[i]: the Kids array of the node at depth i, next[i] the kid to
    // visit; depth -1 before the start and after the end
    pdf_obj* kids[kMaxPageTreeDepth] = {};
    int next[kMaxPageTreeDepth] = {};
    int depth = -1;
    bool started = false;
    bool failed = false;
    // kids visited so far, and the most the walk visits
    i64 visits = 0;
    i64 maxVisits = 0;

    void Enter(fz_context* ctx, pdf_obj* node, PageTreeKept* kept);
};
