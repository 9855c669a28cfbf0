// MobiDoc: the text of a Palm database text document (Mobipocket, PalmDoc,
// TealDoc, Plucker) decoded into one UTF-8 text, with the Mobipocket
// metadata (EXTH) and image records.
#pragma once

#include <objidl.h>

#include "base/ByteSlice.h"
#include "base/SmallArray.h"
#include "base/Str.h"
#include "engines/EbookTocVisitor.h"
#include "engines/PdbReader.h"
#include "engines/PropertyList.h"

class HuffDicDecoder;

// record 0 starts with this PalmDoc header
constexpr size_t kPalmDocHeaderLen = 16;
// the Mobipocket header after it: bytes needed, bytes read at most
constexpr size_t kMobiHeaderMinLen = 116;
constexpr size_t kMobiHeaderMaxLen = 232;

// compression of the text records
enum MobiCompression : int {
    kCompressionDrm = -1, // not decoded: the document is protected
    kCompressionNone = 1,
    kCompressionPalmDoc = 2,
    kCompressionHuffDic = 17480, // 'DH'
};

class MobiDoc {
  public:
    char* fileName = nullptr;
    PdbReader* pdbReader = nullptr;
    PdbDocType docType = PdbDocType::Unknown;
    size_t textRecordCount = 0;
    int compressionType = 0;
    size_t textLength = 0;
    int textEncoding = CP_UTF8;
    size_t tocOffset = (size_t)-1; // -1: not searched yet
    bool multibyte = false;
    size_t trailersCount = 0;
    size_t firstImageRec = 0;
    size_t coverImageRec = 0;
    SmallArray<ByteSlice> images;
    HuffDicDecoder* huffDic = nullptr;
    PropertyList props;
    Str doc;
    size_t imagesCount = 0;

    ~MobiDoc();
    MobiDoc(const MobiDoc&) = delete;
    MobiDoc& operator=(const MobiDoc&) = delete;

    // null on any failure (the reason is logged)
    static MobiDoc* CreateFromFile(const char* path);
    static MobiDoc* CreateFromStream(IStream* stream);
    // takes ownership of the file's data; fileName may be null
    static MobiDoc* CreateFromData(ByteSlice data, const char* fileName);

    // the decoded text, owned by the document
    ByteSlice GetHtmlData() const;
    // the value in UTF-8 (temporary allocator), or null
    char* GetPropertyTemp(const char* name) const;
    // image number from 1; null when out of range or not an image
    ByteSlice* GetImage(size_t imageNo) const;
    ByteSlice* GetCoverImage() const;
    bool HasToc();
    bool ParseToc(EbookTocVisitor* visitor);

  private:
    explicit MobiDoc(const char* fileName);

    bool LoadFromPdb(PdbReader* reader);
    bool ParseHeader();
    bool ParseMobiHeader(const ByteSlice& rec0);
    bool LoadHuffDic(size_t huffRec, u32 huffRecCount);
    bool DecodeExthHeader(const u8* data, size_t len);
    void LoadImages();
    bool LoadImage(size_t k);
    bool ReadTextRecord(size_t recNo);
    bool StripTrailers(const u8* d, size_t* size) const;
};
