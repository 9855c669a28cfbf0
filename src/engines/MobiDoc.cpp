/*
 * Reads Mobipocket and related e-books out of a PDB container: the text is decompressed into one
 * buffer, doc, and converted to UTF-8, while images stay slices of the file's records. LoadFromPdb
 * drives the loading. ParseHeader reads record 0 and, through ParseMobiHeader, sets up the
 * decompressor, the properties and the image list; ReadTextRecord then appends the text records in
 * order. The headers must come first, because compression type, trailer counts and dictionaries
 * decide how a text record is read. The getters and the contents parser rely on a finished load.
 * HasToc locates the table of contents once, and ParseToc walks it for a visitor.
 */
#include "engines/MobiDoc.h"

#include <bit>

#include "base/ByteReader.h"
#include "base/ComStream.h"
#include "base/File.h"
#include "base/FileKinds.h"
#include "base/HtmlPullParser.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrParse.h"
#include "base/StrTemp.h"
#include "engines/HuffDicDecoder.h"
#include "engines/PalmDocLz77.h"

// a Mobipocket header shorter than this has no DRM offset
constexpr u32 kMobiHeaderLenWithDrm = 164;
// ... nor extra data flags
constexpr u32 kMobiHeaderLenWithExtraFlags = 228;
// This offset means that the book has no DRM; it also stands in when the header is too short to
// hold the field.
constexpr u32 kNoDrm = 0xFFFFFFFF;
constexpr u32 kExthFlagPresent = 0x40;
constexpr size_t kExthHeaderLen = 12;
constexpr size_t kExthRecordHeaderLen = 8;
constexpr u32 kExthCoverImage = 201;
// the record that ends the image records
constexpr u32 kEndOfImagesMarker = 0xE98E0D0A;
// the text is presized from the header's text length, but no more than this
// many bytes per byte of the file: the header is not to be trusted
constexpr size_t kTextSizeHintPerFileByte = 8;

// offsets inside the Mobipocket header
constexpr size_t kMobiTextEncodingOff = 12;
constexpr size_t kMobiFirstImageRecOff = 92;
constexpr size_t kMobiHuffRecOff = 96;
constexpr size_t kMobiHuffRecCountOff = 100;
constexpr size_t kMobiExthFlagsOff = 112;
constexpr size_t kMobiDrmOffsetOff = 152;
constexpr size_t kMobiExtraFlagsOff = 226;

struct ExthProperty {
    u32 type;
    const char* name;
};

// EXTH types outside this table set no property; DecodeExthHeader handles the cover image's type
// separately.
static const ExthProperty kExthProperties[] = {
    {100, "author"}, {105, "subject"}, {106, "creationDate"}, {108, "creatorApp"}, {109, "copyright"}, {503, "title"},
};

// records between the images that hold no image
static const char* const kNonImageRecordTags[] = {"FLIS", "FCIS", "FDST", "DATP", "SRCS", "VIDE", "RESC"};

MobiDoc::MobiDoc(const char* fileName) {
    this->fileName = str::Dup(fileName);
}

MobiDoc::~MobiDoc() {
    str::Free(fileName);
    // The decoder and the image slices point into the reader's records, so the reader is deleted
    // last.
    delete huffDic;
    delete pdbReader;
}

// The document takes over the reader even when loading fails: LoadFromPdb stores it before any
// check, so deleting the document also deletes the reader.
MobiDoc* MobiDoc::CreateFromData(ByteSlice data, const char* fileName) {
    MobiDoc* mobi = new MobiDoc(fileName);
    if (!mobi->LoadFromPdb(PdbReader::CreateFromData(data))) {
        delete mobi;
        return nullptr;
    }
    return mobi;
}

MobiDoc* MobiDoc::CreateFromFile(const char* path) {
    return CreateFromData(ReadFileWithAllocator(path, nullptr), path);
}

MobiDoc* MobiDoc::CreateFromStream(IStream* stream) {
    return CreateFromData(GetDataFromStream(stream), nullptr);
}

bool MobiDoc::LoadFromPdb(PdbReader* reader) {
    pdbReader = reader;
    if (ReportIf(!pdbReader) || pdbReader->GetRecordCount() == 0 || !ParseHeader()) {
        return false;
    }
    // a text left from an earlier load would be doubled
    ReportIfCond(doc.Size() != 0, "doc != nullptr", true);
    // A file of 1 MB that claims 4 GB of text gets a capacity of 8 MB here, not 4 GB.
    doc.EnsureCap(std::min(textLength, pdbReader->data.size * kTextSizeHintPerFileByte));
    size_t failures = 0;
    // Record 0 is the header, so the text starts at 1. A failed record is left out and counted,
    // which lets a book with little damage still open.
    for (size_t i = 1; i <= textRecordCount; i++) {
        if (!ReadTextRecord(i)) {
            failures++;
        }
    }
    // The division rounds down: 5 records tolerate 2 failures, and a single record tolerates none.
    if (failures > textRecordCount / 2) {
        logf("MobiDoc::LoadFromPdb: %d of %d text records failed\n", (int)failures, (int)textRecordCount);
        return false;
    }
    // the text is used zero-terminated
    char* text = doc.Get();
    // Zero bytes are overwritten rather than removed, so the bytes behind them keep their offsets.
    // This has to precede the conversion below, which is given no length and would stop at the
    // first zero.
    for (size_t i = 0; i < doc.Size(); i++) {
        if (text[i] == 0) {
            text[i] = ' ';
        }
    }
    if (textEncoding != CP_UTF8 && doc.Size() > 0) {
        char* utf8 = ConvertCodePageTemp(doc.Get(), (UINT)textEncoding, CP_UTF8);
        // When the conversion fails, the text stays in its own encoding and the load still
        // succeeds.
        if (utf8) {
            doc.Set(utf8);
        }
    }
    return true;
}

static bool IsKnownCompression(int type) {
    return type == kCompressionNone || type == kCompressionPalmDoc || type == kCompressionHuffDic;
}

bool MobiDoc::ParseHeader() {
    docType = GetPdbDocType(pdbReader->GetDbType());
    if (docType == PdbDocType::Unknown) {
        logf("unknown pdb type/creator\n");
        return false;
    }
    ByteSlice rec0 = pdbReader->GetRecord(0);
    if (rec0.size < kPalmDocHeaderLen) {
        logf("failed to read record 0\n");
        return false;
    }
    ByteReader r(rec0);
    compressionType = r.WordBE(0);
    if (!IsKnownCompression(compressionType)) {
        logf("MobiDoc::ParseHeader: unknown compression type %d\n", compressionType);
        return false;
    }
    bool isMobi = docType == PdbDocType::Mobipocket;
    if (isMobi && (r.DWordBE(12) & 0xFFFF) != 0) {
        logf("encryption is unsupported\n");
        return false;
    }
    textRecordCount = r.WordBE(8);
    // Record 0 holds the header, so a claimed count of 10 in a file of 10 records becomes 9. Even
    // higher counts are left alone; ReadTextRecord refuses the record numbers past the end, and
    // they count as failures.
    if (textRecordCount == pdbReader->GetRecordCount()) {
        textRecordCount--;
    }
    textLength = r.DWordBE(4);
    if (rec0.size == kPalmDocHeaderLen) {
        // without a Mobipocket header there are no HuffDic tables to decode with
        return !isMobi && compressionType != kCompressionHuffDic;
    }
    return ParseMobiHeader(rec0);
}

// The order of steps matters. The DRM test replaces the compression type before HuffDic tables are
// looked for, and firstImageRec must be set before the EXTH records are read, because the cover
// number in them is relative to it.
bool MobiDoc::ParseMobiHeader(const ByteSlice& rec0) {
    if (rec0.size < kPalmDocHeaderLen + kMobiHeaderMinLen) {
        logf("not enough data for decoding MobiHeader\n");
        return false;
    }
    // The reader starts behind the PalmDoc header, so the kMobi offsets count from the "MOBI" tag.
    ByteReader mh(rec0.d + kPalmDocHeaderLen, std::min(rec0.size - kPalmDocHeaderLen, kMobiHeaderMaxLen));
    if (memcmp(mh.d, "MOBI", 4) != 0) {
        logf("MobiHeader.id is not 'MOBI'\n");
        return false;
    }
    u32 hdrLen = mh.DWordBE(4);
    u32 drmOffset = hdrLen >= kMobiHeaderLenWithDrm ? mh.DWordBE(kMobiDrmOffsetOff) : kNoDrm;
    if (drmOffset != kNoDrm) {
        logf("DRM is unsupported\n");
        // Loading goes on under this type: ReadTextRecord then yields a placeholder instead of
        // text, while properties and images are still read.
        compressionType = kCompressionDrm;
        props.Set("unsupportedFeatures", "DRM", false);
    }
    textEncoding = (int)mh.DWordBE(kMobiTextEncodingOff);
    size_t nRecs = pdbReader->GetRecordCount();
    u32 firstImage = mh.DWordBE(kMobiFirstImageRecOff);
    // A number past the last record leaves both fields as they were. Record 0 is the header, so a
    // first image of 0 means that there are no images.
    if (firstImage < nRecs) {
        firstImageRec = firstImage;
        imagesCount = firstImage == 0 ? 0 : nRecs - firstImage;
    }
    // Without this check, rec0.size - exthStart below could wrap to a huge length.
    if (kPalmDocHeaderLen + (size_t)hdrLen > rec0.size) {
        logf("MobiHeader too big\n");
        return false;
    }
    if (hdrLen >= kMobiHeaderLenWithExtraFlags) {
        // Bit 0 announces the multibyte trailer and each higher bit one sized trailer, so 0x0007
        // sets multibyte and a trailersCount of 2.
        u16 extraFlags = mh.WordBE(kMobiExtraFlagsOff);
        multibyte = (extraFlags & 1) != 0;
        int trailers = std::popcount((unsigned)(extraFlags & 0xFFFE));
        if (trailers > 0) {
            trailersCount = (size_t)trailers;
        }
    }
    if (compressionType == kCompressionHuffDic &&
        !LoadHuffDic(mh.DWordBE(kMobiHuffRecOff), mh.DWordBE(kMobiHuffRecCountOff))) {
        return false;
    }
    if (mh.DWordBE(kMobiExthFlagsOff) & kExthFlagPresent) {
        size_t exthStart = kPalmDocHeaderLen + hdrLen;
        // The result is ignored on purpose of tolerance: a damaged EXTH block costs the remaining
        // properties, not the book.
        DecodeExthHeader(rec0.d + exthStart, rec0.size - exthStart);
    }
    LoadImages();
    return true;
}

// The CDIC records must directly follow the HUFF record, and huffRecCount covers both kinds: 3
// means one HUFF and two CDIC records. They are added in file order because their position becomes
// the dictionary number that entry numbers refer to. A failure can leave huffDic partly filled,
// but ParseMobiHeader then refuses the book.
bool MobiDoc::LoadHuffDic(size_t huffRec, u32 huffRecCount) {
    ReportIf(PdbDocType::Mobipocket != docType);
    size_t nRecs = pdbReader->GetRecordCount();
    if (huffRec >= nRecs) {
        return false;
    }
    ReportIf(nullptr != huffDic);
    delete huffDic;
    huffDic = new HuffDicDecoder();
    ByteSlice huff = pdbReader->GetRecord(huffRec);
    if (!huffDic->SetHuffData(huff.d, huff.size)) {
        return false;
    }
    u32 cdicsCount = huffRecCount - 1; // a count of 0 wraps and is refused
    if (cdicsCount > (u32)kCdicsMax) {
        logf("MobiDoc::ParseHeader: cdicsCount: %d, kCdicsMax: %d\n", (int)cdicsCount, kCdicsMax);
        return false;
    }
    for (u32 i = 1; i <= cdicsCount; i++) {
        if (huffRec + i >= nRecs) {
            return false;
        }
        ByteSlice cdic = pdbReader->GetRecord(huffRec + i);
        if (!huffDic->AddCdicData(cdic.d, cdic.size)) {
            return false;
        }
    }
    return true;
}

static const char* ExthPropertyName(u32 type) {
    for (const ExthProperty& p : kExthProperties) {
        if (p.type == type) {
            return p.name;
        }
    }
    return nullptr;
}

// Walks records made of a type, a total length and a value. A record's length is checked against
// the remaining bytes before pos moves, so pos stays within len and len - pos cannot wrap.
// Requiring at least the 8 header bytes also makes each round advance. On false, the properties
// set so far remain.
bool MobiDoc::DecodeExthHeader(const u8* data, size_t len) {
    if (len < kExthHeaderLen || memcmp(data, "EXTH", 4) != 0) {
        return false;
    }
    ByteReader r(data, len);
    if (r.DWordBE(4) > len) {
        return false;
    }
    u32 count = r.DWordBE(8);
    size_t pos = kExthHeaderLen;
    for (u32 i = 0; i < count; i++) {
        if (len - pos < kExthRecordHeaderLen) {
            return false;
        }
        u32 type = r.DWordBE(pos);
        u32 recLen = r.DWordBE(pos + 4);
        if (recLen < kExthRecordHeaderLen || recLen > len - pos) {
            return false;
        }
        const char* val = (const char*)data + pos + kExthRecordHeaderLen;
        size_t valLen = recLen - kExthRecordHeaderLen;
        const char* name = ExthPropertyName(type);
        if (name && valLen > 0) {
            props.Set(name, str::DupTemp(val, valLen), false);
        }
        // A record length of 12 leaves exactly 4 value bytes for the number. It counts from the
        // first image: firstImageRec 80 and a value of 3 give record 83.
        if (type == kExthCoverImage && recLen == 12 && firstImageRec != 0) {
            coverImageRec = firstImageRec + r.DWordBE(pos + kExthRecordHeaderLen);
        }
        pos += recLen;
    }
    return true;
}

// One empty slot per record is appended first, so that slot k belongs to record firstImageRec + k
// even when records in between hold no image. The second loop ends at the first record that
// LoadImage reports as the end, and the slots behind it stay empty.
void MobiDoc::LoadImages() {
    if (imagesCount == 0) {
        return;
    }
    images.Reset();
    for (size_t k = 0; k < imagesCount; k++) {
        images.Append(ByteSlice());
    }
    for (size_t k = 0; k < imagesCount && LoadImage(k); k++) {
    }
}

static bool IsNonImageRecord(const ByteSlice& rec) {
    // A record this short cannot hold a tag, and memcmp would read past its end.
    if (rec.size < 4) {
        return false;
    }
    for (const char* tag : kNonImageRecordTags) {
        if (memcmp(rec.d, tag, 4) == 0) {
            return true;
        }
    }
    return false;
}

// false: no more image records
bool MobiDoc::LoadImage(size_t k) {
    size_t recNo = firstImageRec + k;
    if (recNo >= pdbReader->GetRecordCount()) {
        return false;
    }
    ByteSlice rec = pdbReader->GetRecord(recNo);
    if (rec.size == 4 && UInt32BE(rec.d) == kEndOfImagesMarker) {
        return false;
    }
    if (IsNonImageRecord(rec)) {
        return true;
    }
    // records lie inside the file's data, which ends in zero bytes
    if (!GuessFileTypeFromContent(rec)) {
        logf("MobiDoc::LoadImage: unknown image format\n");
        // An unknown format does not end the images: the slot stays empty, and later images keep
        // their numbers.
        return true;
    }
    images[k] = rec;
    return true;
}

// Each trailing entry's size is a number in the record's last 4 bytes, read
// 7 bits a byte; a byte with its top bit set starts the number afresh.
static size_t TrailingEntrySize(const u8* d, size_t size) {
    // Last bytes of 00 00 81 05 give 133: 0x81 clears n and brings in 1, then (1 << 7) | 5 = 133.
    // The caller must ensure a size of at least 4, or size - 4 would wrap.
    size_t n = 0;
    for (size_t i = size - 4; i < size; i++) {
        u8 b = d[i];
        if (b & 0x80) {
            n = 0;
        }
        n = (n << 7) | (b & 0x7F);
    }
    return n;
}

// Trailers come off from the back, each pass reading the end that the one before left, and the
// multibyte bytes go last. On false, *size may already be reduced and must not be used.
bool MobiDoc::StripTrailers(const u8* d, size_t* size) const {
    for (size_t i = 0; i < trailersCount; i++) {
        if (*size < 4) {
            return false;
        }
        size_t n = TrailingEntrySize(d, *size);
        if (n > *size) {
            return false;
        }
        *size -= n;
    }
    if (multibyte) {
        if (*size == 0) {
            return false;
        }
        // The low 2 bits count the extra bytes besides this one, so a last byte of 0x02 removes 3
        // bytes.
        size_t n = (d[*size - 1] & 3) + 1;
        if (n > *size) {
            return false;
        }
        *size -= n;
    }
    return true;
}

static void DropTextAfter(Str& text, size_t keep) {
    if (text.Size() > keep) {
        text.RemoveAt(keep, text.Size() - keep);
    }
}

// Appends the text of one record to doc, or returns false with doc unchanged. Trailers have to be
// stripped first, since the decompressors would take them for text.
bool MobiDoc::ReadTextRecord(size_t recNo) {
    if (recNo >= pdbReader->GetRecordCount()) {
        return false;
    }
    ByteSlice rec = pdbReader->GetRecord(recNo);
    size_t size = rec.size;
    if (!StripTrailers(rec.d, &size)) {
        return false;
    }
    // a record that fails halfway leaves none of its text: what it decoded
    // before the damage is as unreliable as the rest
    size_t textBefore = doc.Size();
    switch (compressionType) {
        case kCompressionNone:
            doc.Append(rec.d, size);
            return true;
        case kCompressionPalmDoc:
            if (!palmdoc::Lz77Decompress(rec.d, size, doc)) {
                DropTextAfter(doc, textBefore);
                return false;
            }
            return true;
        case kCompressionHuffDic:
            if (!huffDic || !huffDic->Decompress(rec.d, size, doc)) {
                logf("HuffDic decompression failed\n");
                DropTextAfter(doc, textBefore);
                return false;
            }
            return true;
        case kCompressionDrm:
            // One placeholder for the whole book keeps doc from being empty, so GetHtmlData still
            // has something to return.
            if (recNo == 1) {
                doc.Append("&nbsp;");
            }
            return true;
        default:
            return false;
    }
}

// The slice points into doc and holds only as long as doc is neither changed nor destroyed.
ByteSlice MobiDoc::GetHtmlData() const {
    if (doc.Size() == 0) {
        return {};
    }
    return doc.AsByteSlice();
}

// Properties are kept in the book's own encoding and converted on each request; the result is a
// temporary string.
char* MobiDoc::GetPropertyTemp(const char* name) const {
    const char* val = props.Get(name);
    if (!val) {
        return nullptr;
    }
    return ConvertCodePageTemp(val, (UINT)textEncoding, CP_UTF8);
}

// Image numbers start at 1. Null stands both for a number out of range and for a slot whose record
// held no image.
ByteSlice* MobiDoc::GetImage(size_t imageNo) const {
    if (imageNo < 1 || imageNo > images.Size()) {
        return nullptr;
    }
    ByteSlice* img = &images[imageNo - 1];
    return img->size > 0 ? img : nullptr;
}

ByteSlice* MobiDoc::GetCoverImage() const {
    // A record of 0 means that no cover was named. With firstImageRec 80 and cover record 83, the
    // image number is 83 - 80 + 1 = 4, which GetImage finds in images[3].
    if (coverImageRec == 0 || coverImageRec < firstImageRec) {
        return nullptr;
    }
    return GetImage(coverImageRec - firstImageRec + 1);
}

// a start or empty-element <reference type="toc" filepos="123">: its offset
static bool FindTocReference(HtmlToken* t, size_t* offset) {
    AttrInfo* typeAttr = t->GetAttrByName("type");
    if (!typeAttr || !str::EqI(ResolveHtmlEntitiesTemp(typeAttr->val, typeAttr->valLen), "toc")) {
        return false;
    }
    AttrInfo* pos = t->GetAttrByName("filepos");
    if (!pos || pos->valLen == 0 || !str::IsDigit(pos->val[0])) {
        return false;
    }
    // The parsed value is unsigned; casting it back to u32 restores offsets from 2^31 up, which
    // look negative in an int. On failure *offset stays untouched, which HasToc relies on to go on
    // searching.
    int n = 0;
    if (!str::Parse(pos->val, pos->valLen, "%u%$", &n)) {
        return false;
    }
    *offset = (u32)n;
    return true;
}

// tocOffset is (size_t)-1 before the search, doc.Size() when nothing was found, and otherwise the
// offset from the reference. Setting it to doc.Size() up front keeps a fruitless search from being
// repeated, and an offset beyond the text counts as no contents.
bool MobiDoc::HasToc() {
    if (tocOffset != (size_t)-1) {
        return tocOffset < doc.Size();
    }
    tocOffset = doc.Size();
    HtmlPullParser parser(doc.Get(), doc.Size());
    for (HtmlToken* t = parser.Next(); t; t = parser.Next()) {
        bool isOpening = t->IsStartTag() || t->IsEmptyElementEndTag();
        if (isOpening && t->NameIs("reference") && FindTocReference(t, &tocOffset)) {
            break;
        }
    }
    return tocOffset < doc.Size();
}

// Reports each named link with its target and list depth: a link with filepos="500" and the text
// One inside a single ul leads to Visit("One", "500", 1). The name is collected from the text
// tokens between a link's start and end tag, and the visit happens at the end tag.
bool MobiDoc::ParseToc(EbookTocVisitor* visitor) {
    if (!HasToc()) {
        return false;
    }
    HtmlPullParser parser(doc.Get() + tocOffset, doc.Size() - tocOffset);
    int level = 0;
    bool linkOpen = false;
    const char* target = nullptr;
    Str name;
    for (HtmlToken* t = parser.Next(); t; t = parser.Next()) {
        // A page break ends the contents; without one, the walk runs to the end of the text, and
        // links there are reported too.
        if (t->IsTag() && t->tag == Tag_MbpPagebreak) {
            break;
        }
        if (t->IsText()) {
            if (linkOpen) {
                // Markup inside a link splits its text into several tokens, so One<b>Two</b>
                // becomes "One Two".
                if (!name.IsEmpty()) {
                    name.AppendChar(' ');
                }
                name.Append(ResolveHtmlEntitiesTemp(t->s, t->sLen));
            }
            continue;
        }
        if (t->tag == Tag_A) {
            // A start tag inside an open link is ignored, so the first target is kept. filepos
            // takes precedence over href, and a link with neither stays closed, which leaves its
            // text out.
            if (t->IsStartTag() && !linkOpen) {
                AttrInfo* a = t->GetAttrByName("filepos");
                if (!a) {
                    a = t->GetAttrByName("href");
                }
                if (a) {
                    target = ResolveHtmlEntitiesTemp(a->val, a->valLen);
                    name.Reset();
                    linkOpen = true;
                }
            } else if (t->IsEndTag() && linkOpen) {
                // A link without text, such as one around an image, is not reported.
                if (!name.IsEmpty()) {
                    visitor->Visit(name.Get(), target, level);
                }
                linkOpen = false;
            }
            continue;
        }
        bool isListTag = t->tag == Tag_Blockquote || t->tag == Tag_Ol || t->tag == Tag_Ul;
        if (isListTag && t->IsStartTag()) {
            level++;
        } else if (isListTag && t->IsEndTag() && level > 0) {
            // A stray end tag at depth 0 is ignored, so the level passed to the visitor is never
            // negative.
            level--;
        }
    }
    return true;
}
