// HtmlDoc: one HTML file as a document: its title and some meta data, and
// the images its pages refer to, from data: URLs or from files beside it.
// Only files inside the HTML file's own folder are ever read.
#pragma once

#include "base/ByteSlice.h"
#include "engines/EbookImages.h"
#include "engines/PropertyList.h"

// files a page refers to are not read from this size on
constexpr i64 kMaxHtmlResourceSize = 64 * 1024 * 1024;

class HtmlDoc {
  public:
    char* fileName = nullptr;
    char* htmlData = nullptr;
    size_t htmlDataLen = 0;
    // fileName with '/' separators: the base of the page's links
    char* pagePath = nullptr;
    ImageDataList images;
    PropertyList props;

    explicit HtmlDoc(const char* fileName);
    ~HtmlDoc();
    HtmlDoc(const HtmlDoc&) = delete;
    HtmlDoc& operator=(const HtmlDoc&) = delete;

    // a loaded document owned by the caller, or null
    static HtmlDoc* CreateFromFile(const char* path);

    // false only when the file cannot be read or converted
    bool Load();
    // the same over the file's bytes (any text encoding)
    bool LoadFromText(const char* data, size_t len);

    ByteSlice GetHtmlData() const;
    // the image a page refers to (owned by the document), or null
    ImageData* GetImageData(const char* source);
    // bytes of the file or data: URL a page refers to (heap, caller frees)
    ByteSlice GetFileData(const char* url);
    const char* GetProperty(const char* name) const;
    const char* GetFileName() const;

    // The bytes of a data: URL, or of a file named by a path relative to the
    // HTML file's folder (heap, followed by zero bytes). Empty for other
    // schemes, absolute, UNC and device paths, paths with "..", files of
    // kMaxHtmlResourceSize or more, and missing files.
    ByteSlice LoadUrl(const char* url);
};

// a relative path that stays inside its folder and names no device
bool IsSafeRelativePath(const char* path);
