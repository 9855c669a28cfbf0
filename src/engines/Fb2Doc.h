// Fb2Doc: a FictionBook 2 file, plain or zipped: the XML of its body
// elements (separated by <pagebreak />), the description's metadata, the
// embedded images (named "#" + their binary element's id) and the cover,
// and the section titles as a table of contents.
#pragma once

#include <objidl.h>

#include "base/Str.h"
#include "engines/EbookImages.h"
#include "engines/EbookTocVisitor.h"
#include "engines/PropertyList.h"

class Fb2Doc {
  public:
    char* fileName = nullptr;
    IStream* stream = nullptr; // one reference held
    Str xmlData;
    ImageDataList images;
    char* coverImage = nullptr;
    PropertyList props;
    bool isZipped = false;
    bool hasToc = false;

    explicit Fb2Doc(const char* fileName);
    explicit Fb2Doc(IStream* stream);
    ~Fb2Doc();
    Fb2Doc(const Fb2Doc&) = delete;
    Fb2Doc& operator=(const Fb2Doc&) = delete;

    // a loaded document owned by the caller, or null
    static Fb2Doc* CreateFromFile(const char* path);
    static Fb2Doc* CreateFromStream(IStream* stream);

    // true when at least one body was read
    bool Load();
    // the same over a file's bytes (UTF-8 or any text encoding), for tests
    bool LoadFromText(const char* data, size_t len);

    ByteSlice GetXmlData() const;
    // owned by the document, or null
    ImageData* GetImageData(const char* id) const;
    ImageData* GetCoverImage() const;
    const char* GetProperty(const char* name) const;
    const char* GetFileName() const;
    bool IsZipped() const;
    bool HasToc() const;
    // titles in order of appearance, urls "ToC!Entry!<n>", level = section depth
    bool ParseToc(EbookTocVisitor* visitor) const;

  private:
    ByteSlice ReadFileData();
    ByteSlice ReadStreamData();
    void ExtractImage(class HtmlPullParser* parser, struct HtmlToken* tok);
};
