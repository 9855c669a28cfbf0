// EpubDoc: an EPUB file (a ZIP) read into one HTML text of its spine pages
// in reading order, each preceded by a <pagebreak page_path="..." page_marker />
// marker, with the package's metadata, its manifest images (loaded on first
// use) and the path of its table of contents (NCX or navigation document).
// The image list, the archive and the TOC read are guarded by one lock, so
// they may be used from several threads.
#pragma once

#include <objidl.h>

#include "base/Archive.h"
#include "base/Str.h"
#include "base/StrVec.h"
#include "engines/EbookImages.h"
#include "engines/EbookTocVisitor.h"
#include "engines/PropertyList.h"

// the joined spine pages are refused beyond this size
constexpr size_t kMaxEpubHtmlSize = 256 * 1024 * 1024;

class EpubDoc {
  public:
    MultiFormatArchive* archive = nullptr; // owned
    Str htmlData;
    ImageDataList images;
    char* tocPath = nullptr;
    char* fileName = nullptr;
    PropertyList props;
    bool isNcxToc = false;
    bool isRTL = false;
    CRITICAL_SECTION lock;

    // takes ownership of the archive (may be null); fileName may be null
    EpubDoc(MultiFormatArchive* archive, const char* fileName);
    ~EpubDoc();
    EpubDoc(const EpubDoc&) = delete;
    EpubDoc& operator=(const EpubDoc&) = delete;

    // a loaded document owned by the caller, or null
    static EpubDoc* CreateFromFile(const char* path);
    static EpubDoc* CreateFromStream(IStream* stream);

    // true when at least one spine page was read
    bool Load();

    // owned by the document
    ByteSlice GetHtmlData() const;
    // bytes of the archive file at relPath resolved against pagePath (heap,
    // caller frees); empty when missing
    ByteSlice GetFileData(const char* relPath, const char* pagePath);
    // the image record (owned by the document, stays put), or null
    ImageData* GetImageData(const char* source, const char* pagePath);
    const char* GetProperty(const char* name) const;
    const char* GetFileName() const;
    bool IsRTL() const;
    bool HasToc() const;
    bool ParseToc(EbookTocVisitor* visitor);

  private:
    void ParseMetadata(const char* opfText);
    bool LoadImageBytes(ImageData* img);
};

// The two kinds of EPUB table of contents, read from text (UTF-8); links are
// resolved against tocPath. False when the text holds no TOC.
// the package file's path from META-INF/container.xml (temporary), or null
char* EpubPackagePathTemp(MultiFormatArchive* archive);
bool ParseEpubNavToc(const char* data, size_t len, const char* tocPath, EbookTocVisitor* visitor);
bool ParseEpubNcxToc(const char* data, size_t len, const char* tocPath, EbookTocVisitor* visitor);
