// TxtDoc: a plain text file (or a TCR-compressed one) as one HTML page:
// the text inside <pre>, web and mail addresses as links, form feeds on
// their own line as page breaks; for RFC texts ("rfc<n>.txt") also links
// to other RFCs and marked section headings that make the table of contents.
#pragma once

#include "base/FileKinds.h"
#include "base/Str.h"
#include "engines/EbookTocVisitor.h"

class TxtDoc {
  public:
    char* fileName = nullptr;
    Str htmlData;
    bool isRfc = false;

    explicit TxtDoc(const char* fileName);
    ~TxtDoc();
    TxtDoc(const TxtDoc&) = delete;
    TxtDoc& operator=(const TxtDoc&) = delete;

    // a loaded document owned by the caller, or null
    static TxtDoc* CreateFromFile(const char* path);
    static bool IsSupportedFileType(Kind kind);

    // false when the file cannot be read, expanded or converted
    bool Load();

    ByteSlice GetHtmlData() const;
    const char* GetProperty(const char* name) const;
    const char* GetFileName() const;
    bool IsRfc() const;
    bool HasToc() const;
    // the section headings of an RFC text; returns isRfc
    bool ParseToc(EbookTocVisitor* visitor) const;
};

// the HTML page for a UTF-8 text, appended to html
void TextToHtml(const char* text, bool isRfc, Str& html);
// the base name is "rfc<number>.txt" (lower case)
bool IsRfcFileName(const char* path);
