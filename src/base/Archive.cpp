// libarchive reads archives strictly forward, so the archive keeps one reader
// open with the ordinal of the header it reads next: reading entries in
// archive order never re-scans, and asking for an earlier entry re-opens the
// reader from the start of the stream.
#include "base/Archive.h"

#include <shlwapi.h>

#include <archive.h>
#include <archive_entry.h>
#include <unrar/dll.hpp>

#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"

// entry data is followed by zero bytes so that texts can be used directly
constexpr size_t kEntryZeroPadding = 3;
constexpr i64 kMaxEntryDataSize = MultiFormatArchive::kMaxEntryDataSize;
// listing stops here, so a hostile index cannot exhaust memory
constexpr size_t kMaxArchiveEntries = 1000000;
// bytes handed to libarchive per read callback
constexpr size_t kReadChunkSize = 64 * 1024;
// a ZIP comment is at most 65535 bytes, after the 22-byte end record
constexpr size_t kZipEndRecordSize = 22;
constexpr size_t kMaxZipCommentSize = 0xFFFF;
// Stored little-endian, so the record begins with the bytes 50 4B 05 06.
constexpr u32 kZipEndRecordSignature = 0x06054B50;
// UTF-16 units of a RAR comment we accept
constexpr unsigned kMaxRarCommentChars = 64 * 1024;
// seconds between 1601-01-01 (FILETIME) and 1970-01-01 (time_t), in 100 ns units
constexpr i64 kUnixEpochAsFileTime = 116444736000000000LL;
constexpr i64 kFileTimeUnitsPerSecond = 10000000LL;

// The buffer for an entry of size bytes plus its zero padding; false for
// empty entries and sizes above the cap (which also keeps size + padding
// from overflowing).
static bool EntryBufferSize(i64 size, size_t* bufSize) {
    // A size of 10 gives a 13-byte buffer. 268435456 is the largest size accepted; one byte more
    // is refused.
    if (size <= 0 || size > kMaxEntryDataSize) {
        return false;
    }
    *bufSize = (size_t)size + kEntryZeroPadding;
    return true;
}

FILETIME MultiFormatArchive::FileInfo::GetWinFileTime() const {
    FILETIME ft;
    // Splits the number into its halves: 0x01D0000000000005 gives low 5 and high 0x01D00000.
    ft.dwLowDateTime = (DWORD)(u64)fileTime;
    ft.dwHighDateTime = (DWORD)((u64)fileTime >> 32);
    return ft;
}

// Reads nothing yet; Open does the work that can fail.
MultiFormatArchive::MultiFormatArchive(ArchiveFormat format, bool deflatedOnly)
    : format(format), loadOnOpen(format == ArchiveFormat::Tar), deflatedOnly(deflatedOnly) {
}

MultiFormatArchive::~MultiFormatArchive() {
    // The reader goes first, since its callbacks point into source_ and read from stream_. Entry
    // data came from calloc and needs its own free, while the FileInfo records and their names go
    // with the pool.
    CloseReader();
    free(source_);
    for (FileInfo* fi : fileInfos_) {
        free(fi->data);
    }
    if (stream_) {
        stream_->Release();
    }
}

// --- libarchive over an IStream

struct MultiFormatArchive::ReadSource {
    IStream* stream;
    u8 buf[kReadChunkSize];
};
using StreamSource = MultiFormatArchive::ReadSource;

static la_ssize_t StreamRead(struct archive* a, void* userData, const void** buf) {
    StreamSource* src = (StreamSource*)userData;
    ULONG n = 0;
    // A read may deliver fewer bytes than the buffer holds. Zero bytes with a success code tells
    // libarchive that the stream has ended.
    HRESULT hr = src->stream->Read(src->buf, (ULONG)sizeof(src->buf), &n);
    if (FAILED(hr)) {
        archive_set_error(a, EIO, "IStream::Read failed");
        return -1;
    }
    *buf = src->buf;
    return (la_ssize_t)n;
}

static la_int64_t StreamSeek(struct archive*, void* userData, la_int64_t offset, int whence) {
    StreamSource* src = (StreamSource*)userData;
    LARGE_INTEGER move;
    move.QuadPart = offset;
    // Any whence other than SEEK_SET and SEEK_CUR counts as relative to the end. The result is the
    // new absolute position, not the distance moved.
    DWORD origin = whence == SEEK_SET ? STREAM_SEEK_SET : whence == SEEK_CUR ? STREAM_SEEK_CUR : STREAM_SEEK_END;
    ULARGE_INTEGER newPos{};
    if (FAILED(src->stream->Seek(move, origin, &newPos))) {
        return ARCHIVE_FATAL;
    }
    return (la_int64_t)newPos.QuadPart;
}

static la_int64_t StreamSkip(struct archive* a, void* userData, la_int64_t request) {
    StreamSource* src = (StreamSource*)userData;
    LARGE_INTEGER here{};
    ULARGE_INTEGER before{};
    // libarchive wants the number of bytes actually skipped, so the position is taken before and
    // after the move: from 1000 to 1500 reports 500. On failure 0 makes it read through the data
    // instead.
    if (FAILED(src->stream->Seek(here, STREAM_SEEK_CUR, &before))) {
        return 0;
    }
    la_int64_t after = StreamSeek(a, userData, request, SEEK_CUR);
    return after < 0 ? 0 : after - (la_int64_t)before.QuadPart;
}

static void SupportFormat(struct archive* a, ArchiveFormat format) {
    // Registers just the requested format, so a stream of another kind is not recognised. No
    // decompression filter is enabled either, which means a TAR has to be uncompressed.
    switch (format) {
        case ArchiveFormat::Zip:
            // reads the central directory: the authoritative list and sizes
            archive_read_support_format_zip_seekable(a);
            break;
        case ArchiveFormat::Rar:
            // libarchive has separate readers for the older RAR formats and for RAR 5, and both
            // are needed to cover the one enum value.
            archive_read_support_format_rar(a);
            archive_read_support_format_rar5(a);
            break;
        case ArchiveFormat::SevenZip:
            archive_read_support_format_7zip(a);
            break;
        case ArchiveFormat::Tar:
            archive_read_support_format_tar(a);
            break;
    }
}

// libarchive's last error, never null
static const char* ErrorText(struct archive* a) {
    const char* s = archive_error_string(a);
    return s ? s : "unknown error";
}

bool MultiFormatArchive::OpenReader() {
    // Every pass starts from a new reader at the start of the stream, because the previous reader
    // or ReadZipComment may have left the position anywhere. On failure reader_ stays null, which
    // SeekToHeader takes as a request to open again.
    CloseReader();
    LARGE_INTEGER zero{};
    if (FAILED(stream_->Seek(zero, STREAM_SEEK_SET, nullptr))) {
        return false;
    }
    // Allocated once and reused by later re-opens; the destructor frees it.
    if (!source_) {
        source_ = (ReadSource*)malloc(sizeof(ReadSource));
    }
    struct archive* a = source_ ? archive_read_new() : nullptr;
    if (!a) {
        return false;
    }
    source_->stream = stream_;
    SupportFormat(a, format);
    // the source belongs to the archive object, so no close callback is needed
    archive_read_set_callback_data(a, source_);
    archive_read_set_read_callback(a, StreamRead);
    archive_read_set_skip_callback(a, StreamSkip);
    archive_read_set_seek_callback(a, StreamSeek);
    if (archive_read_open1(a) != ARCHIVE_OK) {
        logf("MultiFormatArchive::OpenReader: '%s'\n", ErrorText(a));
        archive_read_free(a);
        return false;
    }
    // Set only after a successful open, together with the ordinal, so that nextHeaderPos_ matches
    // the reader's position from the first header on.
    reader_ = a;
    nextHeaderPos_ = 0;
    return true;
}

void MultiFormatArchive::CloseReader() {
    // Leaves nextHeaderPos_ as it is: ListEntries still needs the count after closing a damaged
    // archive.
    if (reader_) {
        archive_read_free(reader_);
        reader_ = nullptr;
    }
}

// entries a ZIP opened "deflated only" may hold; libarchive names the
// method of the current entry in the format name, e.g. "ZIP 2.0 (deflation)"
static bool IsStoredOrDeflated(struct archive* a) {
    // Valid only after a header has been read, as the name describes the entry the reader stands
    // on. A missing name counts as not allowed.
    const char* formatName = archive_format_name(a);
    return formatName && (str::EndsWith(formatName, "(uncompressed)") || str::EndsWith(formatName, "(deflation)"));
}

static i64 EntryFileTime(struct archive_entry* e) {
    // 0 is the mark for an unknown time, so an unset time must not run through the formula, which
    // would turn it into 1970.
    if (!archive_entry_mtime_is_set(e)) {
        return 0;
    }
    // Seconds and nanoseconds both become 100 ns units: 1 second and 500 ns give 10000005, to
    // which the 1601 offset is added.
    i64 t = (i64)archive_entry_mtime(e) * kFileTimeUnitsPerSecond + archive_entry_mtime_nsec(e) / 100;
    return t + kUnixEpochAsFileTime;
}

MultiFormatArchive::FileInfo* MultiFormatArchive::AddFileInfo(const char* name, i64 fileTime, i64 size, i64 pos) {
    // Record and name come from the pool, so a failure here needs no cleanup; the pool frees them
    // with the archive.
    FileInfo* fi = (FileInfo*)allocator_.Alloc(sizeof(FileInfo));
    const char* nameCopy = str::Dup(&allocator_, name ? name : "");
    if (!fi || !nameCopy || !fileInfos_.Append(fi)) {
        return nullptr;
    }
    *fi = FileInfo{};
    // The record is already appended, so its index is the new size minus one. GetFileDataById
    // depends on fileId being equal to the index.
    fi->fileId = fileInfos_.Size() - 1;
    fi->name = nameCopy;
    fi->fileTime = fileTime;
    fi->fileSizeUncompressed = size;
    fi->filePos = pos;
    return fi;
}

// Reads the current entry's declared size in full; anything short or an
// error gives the empty slice.
ByteSlice MultiFormatArchive::ReadEntryData(i64 size) {
    size_t bufSize;
    // An empty entry returns quietly; only a size above the cap is logged.
    if (!EntryBufferSize(size, &bufSize)) {
        if (size > 0) {
            logf("MultiFormatArchive::ReadEntryData: entry of %lld bytes is above the limit\n", (long long)size);
        }
        return {};
    }
    // calloc provides the zero padding: the loop below writes at most size bytes and leaves the
    // last three untouched.
    u8* data = (u8*)calloc(bufSize, 1);
    if (!data) {
        logf("MultiFormatArchive::ReadEntryData: no memory for %lld bytes\n", (long long)size);
        return {};
    }
    size_t got = 0;
    // archive_read_data may return only part of what was asked, so it is called until the declared
    // size is reached. Zero before that point means the entry is shorter than its header claims,
    // and the partial buffer is dropped.
    while (got < (size_t)size) {
        la_ssize_t n = archive_read_data(reader_, data + got, (size_t)size - got);
        if (n <= 0) {
            logf("MultiFormatArchive::ReadEntryData: '%s'\n", n < 0 ? ErrorText(reader_) : "short entry");
            free(data);
            return {};
        }
        got += (size_t)n;
    }
    return ByteSlice(data, (size_t)size);
}

bool MultiFormatArchive::ListEntries() {
    struct archive_entry* e = nullptr;
    int res;
    // ARCHIVE_WARN still delivers a usable entry, so it is listed like any other.
    while ((res = archive_read_next_header(reader_, &e)) == ARCHIVE_OK || res == ARCHIVE_WARN) {
        // Counts every header, including directories and entries filtered out below, because
        // SeekToHeader steps over those too. With a directory at header 0 and a page at header 1,
        // the page gets fileId 0 but filePos 1.
        i64 pos = nextHeaderPos_++;
        if (fileInfos_.Size() >= kMaxArchiveEntries) {
            logf("MultiFormatArchive::ListEntries: more than %d entries\n", (int)kMaxArchiveEntries);
            break;
        }
        if (archive_entry_filetype(e) == AE_IFDIR) {
            continue;
        }
        if (deflatedOnly && !IsStoredOrDeflated(reader_)) {
            continue;
        }
        const char* name = archive_entry_pathname_utf8(e);
        // The UTF-8 form is null when the stored name cannot be converted; the raw name is the
        // next choice, and AddFileInfo turns a null into an empty string.
        if (!name) {
            name = archive_entry_pathname(e);
        }
        // An entry without a declared size is listed as 0 bytes, and GetFileDataById returns
        // nothing for it.
        i64 size = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
        FileInfo* fi = AddFileInfo(name, EntryFileTime(e), size, pos);
        // Out of memory fails the whole listing, unlike a damaged tail, which keeps what was
        // found.
        if (!fi) {
            return false;
        }
        if (loadOnOpen) {
            // Must happen before the next header is read, while the reader still stands on this
            // entry's data. If reading fails, data stays null and a later request tries again
            // through SeekToHeader.
            fi->data = ReadEntryData(size).d;
        }
    }
    if (res != ARCHIVE_EOF) {
        // a damaged tail: keep what was listed, as readers of damaged comics expect
        logf("MultiFormatArchive::ListEntries: '%s' after %d entries\n", ErrorText(reader_),
             (int)fileInfos_.Size());
        // Hitting the entry limit ends up here as well, with res still OK or WARN. The error text
        // has to be logged before the reader is freed. A null reader_ makes the next read start
        // afresh.
        CloseReader();
    }
    // an archive without a single header is not one we can use
    return nextHeaderPos_ > 0;
}

// The comment in a ZIP's end record, found from the end: the record whose
// comment length reaches exactly to the end of the stream.
static const char* ReadZipComment(IStream* stream, Allocator* a) {
    STATSTG stat{};
    // A stream shorter than 22 bytes cannot hold the record, and this check also keeps the
    // subtractions below from wrapping.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart < kZipEndRecordSize) {
        return nullptr;
    }
    u64 streamSize = stat.cbSize.QuadPart;
    // At most 22 + 65535 = 65557 bytes are read, enough to contain the record even with the
    // longest comment.
    size_t tailSize = (size_t)std::min<u64>(streamSize, kZipEndRecordSize + kMaxZipCommentSize);
    u8* tail = (u8*)malloc(tailSize);
    LARGE_INTEGER pos;
    pos.QuadPart = (i64)(streamSize - tailSize);
    ULONG n = 0;
    if (!tail || FAILED(stream->Seek(pos, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(tail, (ULONG)tailSize, &n)) || n != tailSize) {
        free(tail);
        return nullptr;
    }
    const char* comment = nullptr;
    // Starts at the last offset where a whole record fits, tailSize - 22, and runs down to 0. In a
    // 100-byte tail with a 5-byte comment, the search begins at 78 and matches at 73, since 73 +
    // 22 + 5 = 100.
    for (size_t i = tailSize - kZipEndRecordSize + 1; i-- > 0;) {
        const u8* rec = tail + i;
        // Assembled byte by byte because rec can have any alignment. The top byte is widened to
        // u32 first so that the shift cannot reach a sign bit.
        u32 sig = rec[0] | (rec[1] << 8) | (rec[2] << 16) | ((u32)rec[3] << 24);
        size_t commentLen = rec[20] | (rec[21] << 8);
        // The signature alone is not enough, as the same four bytes may occur inside a comment or
        // in entry data; the length has to fit as well.
        if (sig == kZipEndRecordSignature && i + kZipEndRecordSize + commentLen == tailSize) {
            if (commentLen > 0) {
                // Copied because tail is freed below.
                comment = str::Dup(a, (const char*)rec + kZipEndRecordSize, commentLen);
            }
            break;
        }
    }
    free(tail);
    return comment;
}

bool MultiFormatArchive::Open(IStream* stream, const char* path) {
    if (!stream) {
        return false;
    }
    // The reference is taken and stored before anything can fail, so the destructor releases it on
    // every path. Call Open once per object, since stream_ is simply overwritten.
    stream->AddRef();
    stream_ = stream;
    // With a path, UnRAR goes first and reads the file itself, leaving the stream unused. If it
    // cannot open the file, libarchive gets its turn on the stream.
    if (format == ArchiveFormat::Rar && path && OpenUnrarFallback(path)) {
        return true;
    }
    if (!OpenReader()) {
        return false;
    }
    if (!ListEntries()) {
        return false;
    }
    // Comes after listing because it moves the stream position under the open reader. All listed
    // headers lie behind nextHeaderPos_ by then, so the first read re-opens the reader and
    // rewinds.
    if (format == ArchiveFormat::Zip) {
        comment_ = ReadZipComment(stream_, &allocator_);
    }
    return true;
}

const SmallArray<MultiFormatArchive::FileInfo*>& MultiFormatArchive::GetFileInfos() const {
    return fileInfos_;
}

size_t MultiFormatArchive::GetFileId(const char* name) const {
    // A linear search in archive order. When names differ only in case, the earlier entry wins.
    for (FileInfo* fi : fileInfos_) {
        if (str::EqI(fi->name, name)) {
            return fi->fileId;
        }
    }
    return kNoFileId;
}

const char* MultiFormatArchive::GetComment() const {
    return comment_;
}

ByteSlice MultiFormatArchive::GetFileDataByName(const char* name) {
    // An unknown name arrives as kNoFileId, which GetFileDataById answers with the empty slice.
    return GetFileDataById(GetFileId(name));
}

// Moves the reader to the header with the given ordinal, re-opening it when
// that header lies behind.
bool MultiFormatArchive::SeekToHeader(i64 pos) {
    // On success the reader stands on the wanted entry's data and nextHeaderPos_ is pos + 1. After
    // reading header 3, a request for 5 steps over 4 and 5; asking for 5 again finds
    // nextHeaderPos_ at 6 and re-opens.
    if ((!reader_ || nextHeaderPos_ > pos) && !OpenReader()) {
        return false;
    }
    struct archive_entry* e = nullptr;
    while (nextHeaderPos_ <= pos) {
        int res = archive_read_next_header(reader_, &e);
        if (res != ARCHIVE_OK && res != ARCHIVE_WARN) {
            logf("MultiFormatArchive::SeekToHeader: '%s'\n", ErrorText(reader_));
            // Closing after an error makes the next request begin with a new reader instead of one
            // that has failed.
            CloseReader();
            return false;
        }
        nextHeaderPos_++;
    }
    return true;
}

ByteSlice MultiFormatArchive::GetFileDataById(size_t fileId) {
    // Checked ahead of the range test because a name that was not found is an ordinary result and
    // should not raise a report.
    if (fileId == kNoFileId) {
        return {};
    }
    // reports name the conditions as they read in the field's crash reports
    if (ReportIfCond(fileId >= fileInfos_.Size(), "fileId >= fileInfos_.size()", true)) {
        return {};
    }
    FileInfo* fi = fileInfos_[fileId];
    ReportIfCond(fi->fileId != fileId, "fileInfo->fileId != fileId", true);
    if (fi->data) {
        // handed over once; a second call reads the entry again
        ByteSlice res(fi->data, (size_t)fi->fileSizeUncompressed);
        // The caller owns the bytes from here on; a pointer left in place would be freed a second
        // time by the destructor.
        fi->data = nullptr;
        return res;
    }
    // Entries listed through UnRAR all carry filePos 0, so they must never reach SeekToHeader.
    if (rarFilePath_) {
        return GetFileDataByIdUnrar(fileId);
    }
    // Empty entries return before any seeking, which could otherwise re-open and re-scan the
    // archive for nothing.
    if (fi->fileSizeUncompressed <= 0 || !SeekToHeader(fi->filePos)) {
        return {};
    }
    return ReadEntryData(fi->fileSizeUncompressed);
}

// --- RAR through UnRAR

namespace {
// where UnRAR's data callback appends an entry's bytes
struct UnrarFill {
    u8* buf;
    size_t capacity;
    size_t used;
};
} // namespace

// -1 makes UnRAR abort: password requests and volume changes fail the read
static int CALLBACK UnrarDataCallback(UINT msg, LPARAM userData, LPARAM p1, LPARAM p2) {
    UnrarFill* fill = (UnrarFill*)userData;
    // For UCM_PROCESSDATA, p1 is the address of the decompressed chunk and p2 its length in bytes.
    if (msg != UCM_PROCESSDATA || !fill || p2 < 0) {
        return -1;
    }
    size_t n = (size_t)p2;
    // Compares with the space left, which cannot wrap because used never passes capacity. With
    // capacity 100 and 60 used, a chunk of 41 bytes aborts the read.
    if (ReportIfCond(n > fill->capacity - fill->used, "consumed > d.sz", true)) {
        return -1;
    }
    memcpy(fill->buf + fill->used, (const void*)p1, n);
    fill->used += n;
    return 1;
}

// Rewrites the name in place. Listing and extraction both pass names through here, so that the
// lookup by name in GetFileDataByIdUnrar compares like with like.
static void NormalizeRarName(WCHAR* name) {
    for (WCHAR* s = name; *s; s++) {
        if (*s == L'\\') {
            *s = L'/';
        }
    }
}

bool MultiFormatArchive::OpenUnrarFallback(const char* path) {
    if (ReportIf(rarFilePath_)) {
        return false;
    }
    WCHAR* pathW = ToWStrTemp(path);
    // one more unit than UnRAR may fill keeps the comment zero-terminated
    WCHAR* commentW = (WCHAR*)calloc(kMaxRarCommentChars + 1, sizeof(WCHAR));
    RAROpenArchiveDataEx arcData{};
    arcData.ArcNameW = pathW;
    arcData.OpenMode = RAR_OM_LIST;
    arcData.CmtBufW = commentW;
    // Without a comment buffer the size is 0, and the archive is still opened, just without its
    // comment.
    arcData.CmtBufSize = commentW ? kMaxRarCommentChars : 0;
    HANDLE h = RAROpenArchiveEx(&arcData);
    if (!h || arcData.OpenResult != ERAR_SUCCESS) {
        free(commentW);
        if (h) {
            RARCloseArchive(h);
        }
        return false;
    }
    // CmtState 1: the comment was read in full
    if (arcData.CmtState == 1 && arcData.CmtSize > 0) {
        comment_ = ToUtf8(commentW, str::kLenToZero, &allocator_);
    }
    free(commentW);

    RARHeaderDataEx header{};
    bool ok = true;
    // A header that cannot be read ends the loop just as the end of the archive does, and ok stays
    // true, so the entries listed so far are kept.
    while (ok && RARReadHeaderEx(h, &header) == ERAR_SUCCESS) {
        if (fileInfos_.Size() >= kMaxArchiveEntries) {
            break;
        }
        if (!(header.Flags & RHDF_DIRECTORY)) {
            NormalizeRarName(header.FileNameW);
            char* name = ToUtf8Temp(header.FileNameW);
            // UnRAR supplies the time as two FILETIME halves, so no epoch shift is needed, unlike
            // in EntryFileTime.
            i64 fileTime = ((i64)header.MtimeHigh << 32) | header.MtimeLow;
            ok = AddFileInfo(name, fileTime, header.UnpSize, 0) != nullptr;
        }
        // UnRAR needs each header processed before it can read the next one; skipping moves past
        // the data without unpacking it for the caller.
        ok = ok && RARProcessFile(h, RAR_SKIP, nullptr, nullptr) == ERAR_SUCCESS;
    }
    RARCloseArchive(h);
    // From now on GetFileDataById reads through UnRAR, which opens the file anew by this path.
    rarFilePath_ = str::Dup(&allocator_, path);
    return ok;
}

ByteSlice MultiFormatArchive::GetFileDataByIdUnrar(size_t fileId) {
    if (ReportIf(!rarFilePath_)) {
        return {};
    }
    // Each call opens the archive again and walks it from the first header, so the cost grows with
    // the entry's position.
    FileInfo* fi = fileInfos_[fileId];
    RAROpenArchiveDataEx arcData{};
    arcData.ArcNameW = ToWStrTemp(rarFilePath_);
    arcData.OpenMode = RAR_OM_EXTRACT;
    UnrarFill fill{};
    arcData.Callback = UnrarDataCallback;
    // The callback writes through this pointer into the local fill, which therefore has to outlive
    // the open handle.
    arcData.UserData = (LPARAM)&fill;
    HANDLE h = RAROpenArchiveEx(&arcData);
    if (!h || arcData.OpenResult != ERAR_SUCCESS) {
        if (h) {
            RARCloseArchive(h);
        }
        return {};
    }
    bool ok = false;
    RARHeaderDataEx header{};
    while (RARReadHeaderEx(h, &header) == ERAR_SUCCESS) {
        NormalizeRarName(header.FileNameW);
        if (!str::EqI(ToUtf8Temp(header.FileNameW), fi->name)) {
            if (RARProcessFile(h, RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS) {
                break;
            }
            continue;
        }
        i64 size = ((i64)header.UnpSizeHigh << 32) | header.UnpSize;
        ReportIfCond(size != fi->fileSizeUncompressed, "size != rarHeader.UnpSize", true);
        size_t bufSize;
        if (!EntryBufferSize(size, &bufSize)) {
            break;
        }
        fill.buf = (u8*)calloc(bufSize, 1);
        // Capacity leaves out the padding, so the trailing zero bytes survive whatever the
        // callback appends.
        fill.capacity = (size_t)size;
        // RAR_TEST unpacks the entry and passes the bytes to the callback without writing a file
        // to disk. The final comparison rejects an entry that ended early.
        ok = fill.buf && RARProcessFile(h, RAR_TEST, nullptr, nullptr) == ERAR_SUCCESS && fill.used == (size_t)size;
        break;
    }
    RARCloseArchive(h);
    // Covers a name that was not found, a refused size, failed memory and a failed read alike. buf
    // may still be null here, which free accepts.
    if (!ok) {
        logf("MultiFormatArchive::GetFileDataByIdUnrar: cannot read '%s'\n", fi->name);
        free(fill.buf);
        return {};
    }
    return ByteSlice(fill.buf, fill.used);
}

// --- opening

static MultiFormatArchive* OpenArchiveFromStream(MultiFormatArchive* archive, IStream* stream, const char* path) {
    // Takes ownership of the archive: on failure it is deleted here, and the destructor cleans up
    // whatever Open had already set.
    if (!archive->Open(stream, path)) {
        delete archive;
        return nullptr;
    }
    return archive;
}

static MultiFormatArchive* OpenArchiveFromFile(MultiFormatArchive* archive, const char* path) {
    IStream* stream = nullptr;
    // A null path becomes E_INVALIDARG and shares the failure branch. While the archive holds the
    // stream, others may read the file but not write to it.
    HRESULT hr = path ? SHCreateStreamOnFileEx(ToWStrTemp(path), STGM_READ | STGM_SHARE_DENY_WRITE,
                                               FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream)
                      : E_INVALIDARG;
    if (FAILED(hr)) {
        logf("OpenArchiveFromFile: cannot open '%s' (0x%x)\n", path ? path : "", (unsigned)hr);
        delete archive;
        return nullptr;
    }
    MultiFormatArchive* res = OpenArchiveFromStream(archive, stream, path);
    // Drops only the reference from creation. An opened archive holds its own, so the file stays
    // open until the archive is deleted; after a failure this closes it.
    stream->Release();
    return res;
}

MultiFormatArchive* OpenZipArchive(const char* path, bool deflatedOnly) {
    return OpenArchiveFromFile(new MultiFormatArchive(ArchiveFormat::Zip, deflatedOnly), path);
}

MultiFormatArchive* Open7zArchive(const char* path) {
    return OpenArchiveFromFile(new MultiFormatArchive(ArchiveFormat::SevenZip), path);
}

MultiFormatArchive* OpenTarArchive(const char* path) {
    return OpenArchiveFromFile(new MultiFormatArchive(ArchiveFormat::Tar), path);
}

MultiFormatArchive* OpenRarArchive(const char* path) {
    return OpenArchiveFromFile(new MultiFormatArchive(ArchiveFormat::Rar), path);
}

MultiFormatArchive* OpenZipArchiveStream(IStream* stream, bool deflatedOnly) {
    return OpenArchiveFromStream(new MultiFormatArchive(ArchiveFormat::Zip, deflatedOnly), stream, nullptr);
}

MultiFormatArchive* Open7zArchiveStream(IStream* stream) {
    return OpenArchiveFromStream(new MultiFormatArchive(ArchiveFormat::SevenZip), stream, nullptr);
}

MultiFormatArchive* OpenTarArchiveStream(IStream* stream) {
    return OpenArchiveFromStream(new MultiFormatArchive(ArchiveFormat::Tar), stream, nullptr);
}

MultiFormatArchive* OpenRarArchiveStream(IStream* stream) {
    // The null path rules out UnRAR, which needs a file, so a RAR stream is read by libarchive
    // alone.
    return OpenArchiveFromStream(new MultiFormatArchive(ArchiveFormat::Rar), stream, nullptr);
}
