// The kind strings and the three tables behind the lookups: extensions,
// signatures at fixed offsets, and image extensions. The tables hold the
// kinds' addresses directly, so they are complete before any code runs.
#include "base/FileKinds.h"

#include "base/Archive.h"
#include "base/ByteReader.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrUtil.h"
#include "base/TgaCodec.h"

// A kind is identified by the address of its array, not by the text: the lookups compare with ==,
// so another string reading "filePDF" matches nothing. Code that needs a kind must use these
// constants.
const char kindFilePDF[] = "filePDF";
const char kindFilePS[] = "filePS";
const char kindFileXPS[] = "fileXPS";
const char kindFileDjVu[] = "fileDjVu";
const char kindFileChm[] = "fileChm";
const char kindFilePng[] = "filePng";
const char kindFileJpeg[] = "fileJpeg";
const char kindFileGif[] = "fileGif";
const char kindFileTiff[] = "fileTiff";
const char kindFileBmp[] = "fileBmp";
const char kindFileTga[] = "fileTga";
const char kindFileJxr[] = "fileJxr";
const char kindFileHdp[] = "fileHdp";
const char kindFileWdp[] = "fileWdp";
const char kindFileWebp[] = "fileWebp";
const char kindFileJp2[] = "fileJp2";
const char kindFileCbz[] = "fileCbz";
const char kindFileCbr[] = "fileCbr";
const char kindFileCb7[] = "fileCb7";
const char kindFileCbt[] = "fileCbt";
const char kindFileZip[] = "fileZip";
const char kindFileRar[] = "fileRar";
const char kindFile7Z[] = "file7Z";
const char kindFileTar[] = "fileTar";
const char kindFileFb2[] = "fileFb2";
const char kindFileFb2z[] = "fileFb2z";
const char kindFileEpub[] = "fileEpub";
const char kindFileMobi[] = "fileMobi";
const char kindFilePalmDoc[] = "filePalmDoc";
const char kindFileHTML[] = "fileHTML";
const char kindFileTxt[] = "fileTxt";
const char kindFileSvg[] = "fileSvg";
const char kindFileHeic[] = "fileHeic";
const char kindFileAvif[] = "fileAvif";
const char kindDirectory[] = "directory";

namespace {
// One row ties an extension, written with its leading dot, to a kind. Several rows may share a
// kind, and then their order decides which extension is given back for it.
struct ExtKind {
    const char* ext;
    Kind kind;
};

struct Signature {
    size_t offset;
    const char* bytes;
    // The length is stored because signatures may contain zero bytes: strlen would cut
    // "MM\x00\x2A" to 2 bytes, and a test of "MM" alone would accept far more than TIFF files.
    size_t len;
    Kind kind;
};
} // namespace

// in lookup order: GetExtForKind returns the first extension of a kind
static const ExtKind gExtKinds[] = {
    {".txt", kindFileTxt},   {".js", kindFileTxt},     {".json", kindFileTxt},  {".xml", kindFileTxt},
    {".log", kindFileTxt},   {".nfo", kindFileTxt},    {".tcr", kindFileTxt},   {".ps", kindFilePS},
    {".eps", kindFilePS},    {".fb2", kindFileFb2},    {".fb2z", kindFileFb2z}, {".fbz", kindFileFb2z},
    {".zfb2", kindFileFb2z}, {".cbz", kindFileCbz},    {".cbr", kindFileCbr},   {".cb7", kindFileCb7},
    {".cbt", kindFileCbt},   {".pdf", kindFilePDF},    {".xps", kindFileXPS},   {".oxps", kindFileXPS},
    {".chm", kindFileChm},   {".png", kindFilePng},    {".jpg", kindFileJpeg},  {".jpeg", kindFileJpeg},
    {".gif", kindFileGif},   {".tif", kindFileTiff},   {".tiff", kindFileTiff}, {".bmp", kindFileBmp},
    {".tga", kindFileTga},   {".jxr", kindFileJxr},    {".hdp", kindFileHdp},   {".wdp", kindFileWdp},
    {".webp", kindFileWebp}, {".epub", kindFileEpub},  {".mobi", kindFileMobi}, {".prc", kindFileMobi},
    {".azw", kindFileMobi},  {".azw1", kindFileMobi},  {".azw3", kindFileMobi}, {".pdb", kindFilePalmDoc},
    {".html", kindFileHTML}, {".htm", kindFileHTML},   {".xhtml", kindFileHTML}, {".svg", kindFileSvg},
    {".djvu", kindFileDjVu}, {".jp2", kindFileJp2},    {".j2k", kindFileJp2},   {".jpx", kindFileJp2},
    {".jpf", kindFileJp2},   {".jpm", kindFileJp2},    {".j2c", kindFileJp2},   {".zip", kindFileZip},
    {".rar", kindFileRar},   {".7z", kindFile7Z},      {".heic", kindFileHeic}, {".avif", kindFileAvif},
    {".tar", kindFileTar},
};

// tried in order; a signature counts only when more data follows it
static const Signature gSignatures[] = {
    {0, "Rar!\x1A\x07\x00", 7, kindFileRar},
    {0, "Rar!\x1A\x07\x01\x00", 8, kindFileRar},
    {0, "7z\xBC\xAF\x27\x1C", 6, kindFile7Z},
    {0, "PK\x03\x04", 4, kindFileZip},
    {0, "ITSF", 4, kindFileChm},
    {60, "BOOKMOBI", 8, kindFileMobi},
    {60, "TEXtREAd", 8, kindFilePalmDoc},
    {60, "TEXtTlDc", 8, kindFilePalmDoc},
    {60, "DataPlkr", 8, kindFilePalmDoc},
    {0, "\x89PNG\x0D\x0A\x1A\x0A", 8, kindFilePng},
    {0, "\xFF\xD8", 2, kindFileJpeg},
    {0, "GIF87a", 6, kindFileGif},
    {0, "GIF89a", 6, kindFileGif},
    {0, "BM", 2, kindFileBmp},
    {0, "MM\x00\x2A", 4, kindFileTiff},
    {0, "II\x2A\x00", 4, kindFileTiff},
    {0, "II\xBC\x01", 4, kindFileJxr},
    {0, "II\xBC\x00", 4, kindFileJxr},
    {0, "\x00\x00\x00\x0CjP  \x0D\x0A\x87\x0A", 12, kindFileJp2},
    {0, "AT&T", 4, kindFileDjVu},
};

// Each kind has one row here, so order does not matter. Kinds outside this table, such as
// kindFilePDF or kindFileHdp, yield null from GetImageExtForKind even though GetExtForKind knows
// them.
static const ExtKind gImageExtKinds[] = {
    {".png", kindFilePng},  {".jpg", kindFileJpeg}, {".gif", kindFileGif},   {".bmp", kindFileBmp},
    {".tif", kindFileTiff}, {".tga", kindFileTga},  {".jxr", kindFileJxr},   {".webp", kindFileWebp},
    {".jp2", kindFileJp2},  {".heic", kindFileHeic}, {".avif", kindFileAvif},
};

// bytes a file is sniffed by
constexpr size_t kSniffSize = 2048;
// the ISO media brand sits after the box size and "ftyp"
constexpr size_t kMinIsoMediaSize = 24;
constexpr size_t kMinPdfSniffSize = 8;
// Also keeps the subtraction of kDosEpsTrailerReserve in IsPostScript from wrapping below zero.
constexpr size_t kMinPsSniffSize = 64;
constexpr size_t kMinWebpSize = 13;
// the DOS EPS header: C5 D0 D3 C6, then the offset of the PostScript part
constexpr char kDosEpsHeader[] = "\xC5\xD0\xD3\xC6";
// Must be at least the 11 characters of kPsHeader, so that an offset below size - 12 leaves room
// for the whole header.
constexpr size_t kDosEpsTrailerReserve = 12;
constexpr char kPsHeader[] = "%!PS-Adobe-";
constexpr char kPjlHeader[] = "\x1B%-12345X@PJL";

Kind GetKindByFileExt(const char* path) {
    char* ext = path ? path::GetExtTemp(path) : nullptr;
    if (str::IsEmpty(ext)) {
        return nullptr;
    }
    for (const ExtKind& ek : gExtKinds) {
        // Case and whitespace are ignored, so "foo.JP2" finds the ".jp2" row.
        if (str::EqIIgnoreWhitespace(ext, ek.ext)) {
            return ek.kind;
        }
    }
    return nullptr;
}

// The first row with the kind wins: for kindFileJpeg the full table gives ".jpg", not ".jpeg".
// Null when no row has the kind, as with kindDirectory or a null kind.
static const char* FindExt(const ExtKind* table, size_t n, Kind kind) {
    for (size_t i = 0; i < n; i++) {
        if (table[i].kind == kind) {
            return table[i].ext;
        }
    }
    return nullptr;
}

const char* GetExtForKind(Kind kind) {
    return FindExt(gExtKinds, dimof(gExtKinds), kind);
}

const char* GetImageExtForKind(Kind kind) {
    return FindExt(gImageExtKinds, dimof(gImageExtKinds), kind);
}

// A match may end exactly at the end of the data, unlike in the gSignatures loop, which wants at
// least one byte more. The size test comes first, so memcmp never reads past the slice.
static bool HasBytesAt(const ByteSlice& d, size_t offset, const char* bytes, size_t len) {
    return d.size >= offset + len && memcmp(d.d + offset, bytes, len) == 0;
}

bool IsWebp(const ByteSlice& data) {
    // Bytes 4 to 7 hold the RIFF chunk size, which varies from file to file and is skipped. The
    // two tags end at byte 12, so the minimum of 13 asks for some data after them.
    return data.size >= kMinWebpSize && HasBytesAt(data, 0, "RIFF", 4) && HasBytesAt(data, 8, "WEBP", 4);
}

static Kind KindFromIsoMediaBrand(const ByteSlice& d) {
    if (d.size < kMinIsoMediaSize) {
        return nullptr;
    }
    // The box type and the major brand are compared as one 8-byte string at offset 4, after the
    // 4-byte box size.
    if (HasBytesAt(d, 4, "ftypheic", 8) || HasBytesAt(d, 4, "ftypheix", 8) || HasBytesAt(d, 4, "ftypmif1", 8)) {
        return kindFileHeic;
    }
    if (HasBytesAt(d, 4, "ftypavif", 8)) {
        return kindFileAvif;
    }
    // With another major brand, the list of compatible brands decides: it starts at 16, after the
    // major brand (8) and the minor version (12). The 8 bytes compared here end at 24, which is
    // kMinIsoMediaSize.
    return HasBytesAt(d, 16, "mif1heic", 8) ? kindFileHeic : nullptr;
}

// "%PDF-" anywhere, so that a PDF after leading junk is still found
static bool HasPdfHeader(const ByteSlice& d) {
    if (d.size < kMinPdfSniffSize) {
        return false;
    }
    // The bound keeps the 5-byte compare inside the data and wants one byte after it: with 8
    // bytes, the last position tried is 2.
    for (size_t i = 0; i + 5 < d.size; i++) {
        if (d.d[i] == '%' && memcmp(d.d + i, "%PDF-", 5) == 0) {
            return true;
        }
    }
    return false;
}

static bool IsPostScript(const ByteSlice& d) {
    if (d.size < kMinPsSniffSize) {
        return false;
    }
    size_t psHeaderLen = sizeof(kPsHeader) - 1;
    if (HasBytesAt(d, 0, kDosEpsHeader, 4)) {
        // The offset comes from the file and can be any 32-bit value, so it is checked against the
        // sniffed size before it is used. With 2048 bytes sniffed, offsets from 2036 on are
        // accepted on the DOS header alone.
        u32 psOffset = UInt32LE(d.d + 4);
        // the PostScript part lies beyond what was sniffed: trust the header
        if (psOffset >= d.size - kDosEpsTrailerReserve) {
            return true;
        }
        return HasBytesAt(d, psOffset, kPsHeader, psHeaderLen);
    }
    if (HasBytesAt(d, 0, kPsHeader, psHeaderLen)) {
        return true;
    }
    // A print job may put printer commands before the PostScript, so the header is searched for
    // rather than expected at a fixed place. str::Find takes no length, which is why the data must
    // be followed by a zero byte.
    return HasBytesAt(d, 0, kPjlHeader, sizeof(kPjlHeader) - 1) && str::Find((const char*)d.d, kPsHeader);
}

// Goes from fixed signatures to looser tests, and the first match wins: a JPEG with "%PDF-"
// somewhere inside stays a JPEG. The data needs a zero byte after its end (see IsPostScript). A
// ZIP-based document is reported as plain kindFileZip, since its entries are not looked at here.
Kind GuessFileTypeFromContent(const ByteSlice& data) {
    if (!data.d) {
        return nullptr;
    }
    for (const Signature& sig : gSignatures) {
        if (sig.offset + sig.len < data.size && memcmp(data.d + sig.offset, sig.bytes, sig.len) == 0) {
            return sig.kind;
        }
    }
    if (Kind kind = KindFromIsoMediaBrand(data)) {
        return kind;
    }
    if (HasPdfHeader(data)) {
        return kindFilePDF;
    }
    if (IsPostScript(data)) {
        return kindFilePS;
    }
    if (IsTga(data)) {
        return kindFileTga;
    }
    return IsWebp(data) ? kindFileWebp : nullptr;
}

const char* GetImageExtFromData(const ByteSlice& data) {
    return GetImageExtForKind(GuessFileTypeFromContent(data));
}

static bool IsEpubMimeType(const char* mimeType) {
    return str::Eq(mimeType, "application/epub+zip") || str::Eq(mimeType, "application/x-ibooks+zip");
}

// ZIP-based documents tell themselves apart by their entries; later rules win
static Kind KindFromZipEntries(const char* path) {
    // An archive that cannot be opened is still a ZIP by its signature, so the kind stays
    // kindFileZip.
    MultiFormatArchive* archive = OpenZipArchive(path, true);
    if (!archive) {
        return kindFileZip;
    }
    Kind kind = kindFileZip;
    auto has = [archive](const char* name) {
        for (auto* fi : archive->GetFileInfos()) {
            if (str::Eq(fi->name, name)) {
                return true;
            }
        }
        return false;
    };
    // XPS packages may store a part in several pieces, so the relationships entry can also appear
    // under its piece names.
    if (has("_rels/.rels") || has("_rels/.rels/[0].piece") || has("_rels/.rels/[0].last.piece")) {
        kind = kindFileXPS;
    }
    // Only the presence of this entry counts, not its content. The slices returned by
    // GetFileDataByName are freed here with free().
    ByteSlice container = archive->GetFileDataByName("META-INF/container.xml");
    if (container.d) {
        kind = kindFileEpub;
    } else {
        ByteSlice mimeType = archive->GetFileDataByName("mimetype");
        if (mimeType.d) {
            // The comparison in IsEpubMimeType is exact, so a line break at the end of the entry
            // would otherwise hide an EPUB.
            str::TrimWhitespaceInPlace((char*)mimeType.d, str::TrimOpt::Right);
            if (IsEpubMimeType((const char*)mimeType.d)) {
                kind = kindFileEpub;
            }
        }
        free(mimeType.d);
    }
    free(container.d);
    auto& infos = archive->GetFileInfos();
    // Only a lone entry makes it FB2: a ZIP holding just "book.fb2" becomes kindFileFb2z, one with
    // a second file does not.
    if (infos.Size() == 1 && str::EndsWithI(infos[0]->name, ".fb2")) {
        kind = kindFileFb2z;
    }
    // The file infos belong to the archive, so nothing may use them after this. The kind is a
    // constant's address and outlives it.
    delete archive;
    return kind;
}

Kind GuessFileTypeFromFile(const char* path) {
    if (ReportIf(!path)) {
        return nullptr;
    }
    // An unpacked EPUB is a folder with a mimetype file. Only the start of that file is compared,
    // so a trailing line break does no harm.
    if (path::IsDirectory(path)) {
        const char* mimeTypePath = path::JoinTemp(path, "mimetype");
        return file::StartsWith(mimeTypePath, "application/epub+zip") ? kindFileEpub : nullptr;
    }
    // one zero byte after the data, as GuessFileTypeFromContent needs
    u8 buf[kSniffSize + 1] = {};
    int n = file::ReadN(path, buf, kSniffSize);
    // Covers a file that cannot be opened or is empty (0) and a failed read (-1).
    if (n <= 0) {
        return nullptr;
    }
    Kind kind = GuessFileTypeFromContent(ByteSlice(buf, (size_t)n));
    return kind == kindFileZip ? KindFromZipEntries(path) : kind;
}

// "C:\doc.pdf:123" names a stream inside a PDF file: a colon that is neither
// the first nor the last character, followed by digits only
static bool HasTrailingNumberSuffix(const char* path) {
    size_t len = str::Len(path);
    size_t i = len;
    while (i > 0 && str::IsDigit(path[i - 1])) {
        i--;
    }
    // For "C:\doc.pdf:123" i stops at 11 of 14 and path[10] is the colon. "doc.pdf:" fails i <
    // len, and ":12" fails i >= 2.
    return i < len && i >= 2 && path[i - 1] == ':';
}

static void CheckExtTableOnce() {
    static bool checked = false;
    if (checked) {
        return;
    }
    checked = true;
    // ReportIf takes the failure condition, hence the !=. The second check also covers the
    // case-insensitive match.
    ReportIf(kindFileEpub != GetKindByFileExt("foo.epub"));
    ReportIf(kindFileJp2 != GetKindByFileExt("foo.JP2"));
}

Kind GuessFileTypeFromName(const char* path) {
    CheckExtTableOnce();
    if (!path) {
        return nullptr;
    }
    // Tested before the extension, so a folder called "book.epub" is kindDirectory here, while
    // GuessFileTypeFromFile may recognise it as an EPUB.
    if (path::IsDirectory(path)) {
        return kindDirectory;
    }
    if (Kind kind = GetKindByFileExt(path)) {
        return kind;
    }
    return HasTrailingNumberSuffix(path) ? kindFilePDF : nullptr;
}

// When sniffing, content beats the name: a PNG called "photo.jpg" is kindFilePng, and a ZIP called
// "a.cbz" is kindFileZip, because the comic book kinds come from extensions only. The name decides
// when the content gives no kind, as for a file that cannot be read or a format without a content
// test, such as plain text.
Kind GuessFileType(const char* path, bool sniff) {
    if (sniff) {
        if (Kind kind = GuessFileTypeFromFile(path)) {
            return kind;
        }
    }
    return GuessFileTypeFromName(path);
}

// Returns the index of the first match by address, or -1 when there is none or count is 0.
int FindKindInArray(const Kind* kinds, int count, Kind kind) {
    for (int i = 0; i < count; i++) {
        if (kinds[i] == kind) {
            return i;
        }
    }
    return -1;
}
