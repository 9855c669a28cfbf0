// PalmDoc: a PalmDoc, TealDoc or Plucker database turned into an HTML
// fragment: line breaks become <br>, TealDoc's markup tags (BOOKMARK,
// HEADER, HRULE, LABEL, LINK, TEALPAINT) become HTML, bookmarks make the
// table of contents.
#pragma once

#include "base/ByteSlice.h"
#include "base/Str.h"
#include "base/StrVec.h"
#include "engines/EbookTocVisitor.h"

class MobiDoc;

class PalmDoc {
  public:
    char* fileName = nullptr;
    Str htmlData;
    StrVec tocEntries;

    explicit PalmDoc(const char* path);
    ~PalmDoc();
    PalmDoc(const PalmDoc&) = delete;
    PalmDoc& operator=(const PalmDoc&) = delete;

    // a loaded document owned by the caller, or null
    static PalmDoc* CreateFromFile(const char* path);

    // reads and converts the file; false when it is no PalmDoc, TealDoc or
    // Plucker database or cannot be decoded
    bool Load();
    // the same from the database's bytes (ownership passes to the call)
    bool LoadFromData(ByteSlice data);

    // the HTML, owned by the document
    ByteSlice GetHtmlData() const;
    const char* GetFileName() const;
    const char* GetProperty(const char* name) const;
    bool HasToc() const;
    // bookmarks in order, level 1, urls "ToC!Entry!<n>" matching the anchors
    bool ParseToc(EbookTocVisitor* visitor) const;

  private:
    bool ConvertText(MobiDoc* mobi);
};

// The HTML for decoded PalmDoc text (UTF-8): appends to html, bookmark names
// to toc.
void PalmDocTextToHtml(const char* text, size_t len, Str& html, StrVec& toc);
