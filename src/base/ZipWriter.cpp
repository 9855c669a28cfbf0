/*
 * Builds a ZIP archive front to back on a stream, without seeking back. AddDir goes through
 * AddFileFromDir and AddFile to AddFileData, which writes the local header, name and data at once
 * and collects the matching central header in centralDir_. bytesWritten_ supplies the header
 * offsets, so archive output has to pass through ZipWriter::Write. WriteEndOfCentralDir must come
 * last, because it writes out the collected directory and later entries would not be listed in it.
 */
#include "base/ZipWriter.h"

#include <shlwapi.h>
#include <zlib.h>

#include "base/ByteWriter.h"
#include "base/DirIter.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"

// ZIP64 is not written: sizes, offsets and counts stay below these
constexpr u64 kMaxZip32Value = 0xFFFFFFFEull;

// Signatures are written little-endian, so 0x04034B50 lands in the file as the bytes 50 4B 03 04.
constexpr u32 kLocalHeaderSignature = 0x04034B50;
constexpr u32 kCentralHeaderSignature = 0x02014B50;
constexpr u32 kEndRecordSignature = 0x06054B50;
// Sizes of the fixed parts only, without the name that follows a header. The local one is the
// 4-byte signature plus the 26 bytes of WriteEntryFields.
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
// version 2.0: deflate
constexpr u16 kZipVersion = 20;
// general purpose flag bit 11: the name is UTF-8
constexpr u16 kFlagUtf8Name = 0x0800;
constexpr u16 kMethodStored = 0;
constexpr u16 kMethodDeflated = 8;
// raw deflate: negative window bits mean no zlib header
constexpr int kRawDeflateWindowBits = -15;
constexpr int kDeflateMemLevel = 8;

FileWriteStream::FileWriteStream(HANDLE file) : file_(file) {
}

// The stream owns the handle, so the file is closed when the last reference goes.
FileWriteStream::~FileWriteStream() {
    CloseHandle(file_);
}

IFACEMETHODIMP FileWriteStream::QueryInterface(REFIID riid, void** ppv) {
    // QISearch answers IUnknown with the first table entry and adds a reference when it succeeds.
    // The zeroed row ends the table.
    static const QITAB qit[] = {QITABENT(FileWriteStream, ISequentialStream), {nullptr, 0}};
    return QISearch(this, qit, riid, ppv);
}

IFACEMETHODIMP_(ULONG) FileWriteStream::AddRef() {
    return (ULONG)InterlockedIncrement(&refCount_);
}

IFACEMETHODIMP_(ULONG) FileWriteStream::Release() {
    // The result is kept in a local because refCount_ no longer exists after delete this.
    LONG res = InterlockedDecrement(&refCount_);
    ReportIf(res < 0);
    if (res == 0) {
        delete this;
    }
    return (ULONG)res;
}

IFACEMETHODIMP FileWriteStream::Read(void*, ULONG, ULONG*) {
    return E_NOTIMPL;
}

IFACEMETHODIMP FileWriteStream::Write(const void* buf, ULONG cb, ULONG* pcbWritten) {
    DWORD written = 0;
    BOOL ok = WriteFile(file_, buf, cb, &written, nullptr);
    if (pcbWritten) {
        *pcbWritten = written;
    }
    // A short write counts as a failure, though pcbWritten still receives the real count, which
    // ZipWriter::Write needs to keep its offset right.
    return ok && written == cb ? S_OK : E_FAIL;
}

ZipWriter::ZipWriter(ISequentialStream* stream) : stream_(stream) {
    if (stream_) {
        stream_->AddRef();
    }
}

ZipWriter::ZipWriter(const char* path) {
    HANDLE h = CreateFileW(ToWStrTemp(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        // The new stream starts with one reference, which the writer takes over, so there is no
        // AddRef here as in the other constructor. If the file cannot be created, stream_ stays
        // null and later calls to Write return false.
        stream_ = new FileWriteStream(h);
    }
}

ZipWriter::~ZipWriter() {
    if (stream_) {
        stream_->Release();
    }
}

bool ZipWriter::Write(const void* data, size_t size) {
    // The limit also makes the cast to ULONG lossless.
    if (!stream_ || size > kMaxZip32Value) {
        return false;
    }
    ULONG written = 0;
    HRESULT hr = stream_->Write(data, (ULONG)size, &written);
    // Counted even when the write fails or is short, so the offset keeps matching what the stream
    // reports as written.
    bytesWritten_ += written;
    return SUCCEEDED(hr) && written == size;
}

// Raw deflate into a buffer no larger than the input; 0 when the data does
// not get smaller (then it is stored).
static size_t DeflateSmaller(const void* data, size_t size, u8* out) {
    z_stream strm{};
    if (deflateInit2(&strm, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits, kDeflateMemLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return 0;
    }
    strm.next_in = (Bytef*)data;
    strm.avail_in = (uInt)size;
    strm.next_out = out;
    // Offering only size bytes of output is what detects data that does not compress: deflate then
    // runs out of room and does not return Z_STREAM_END.
    strm.avail_out = (uInt)size;
    int res = deflate(&strm, Z_FINISH);
    size_t outSize = size - strm.avail_out;
    // deflateEnd comes first in the expression so that zlib's state is freed whatever deflate
    // returned.
    bool ok = deflateEnd(&strm) == Z_OK && res == Z_STREAM_END;
    return ok ? outSize : 0;
}

// the fields a local and a central header share, from "version needed" on
static void WriteEntryFields(ByteWriter& w, u16 method, WORD dosTime, WORD dosDate, u32 crc, size_t compressedSize,
                             size_t size, size_t nameLen) {
    // Both headers must describe the entry identically, so the shared fields are written in one
    // place. The order and widths are fixed by the ZIP format.
    w.Write16(kZipVersion);
    w.Write16(kFlagUtf8Name);
    w.Write16(method);
    w.Write16(dosTime);
    w.Write16(dosDate);
    w.Write32(crc);
    w.Write32((u32)compressedSize);
    w.Write32((u32)size);
    w.Write16((u16)nameLen);
    w.Write16(0); // extra field length
}

bool ZipWriter::AddFileData(const char* nameUtf8, const void* data, size_t size, WORD dosTime, WORD dosDate) {
    // sizes and name lengths must fit the 32- and 16-bit fields
    if (ReportIf(size >= UINT32_MAX) || ReportIf(str::Len(nameUtf8) >= UINT16_MAX)) {
        return false;
    }
    size_t nameLen = str::Len(nameUtf8);
    // The checksum covers the uncompressed bytes, whichever method is chosen.
    u32 crc = (u32)crc32(0, (const Bytef*)data, (uInt)size);
    // Empty data skips compression and becomes a stored entry of size 0. A failed allocation also
    // falls back to storing, so it costs space but not the entry.
    u8* deflated = size > 0 ? (u8*)malloc(size) : nullptr;
    size_t deflatedSize = deflated ? DeflateSmaller(data, size, deflated) : 0;
    u16 method = deflatedSize > 0 ? kMethodDeflated : kMethodStored;
    const void* entryData = deflatedSize > 0 ? deflated : data;
    size_t entrySize = deflatedSize > 0 ? deflatedSize : size;
    // Taken before the local header is written, since the central header must point at that
    // header's first byte.
    u64 headerOffset = bytesWritten_;

    ByteWriter local = ByteWriterLE(kLocalHeaderSize);
    local.Write32(kLocalHeaderSignature);
    WriteEntryFields(local, method, dosTime, dosDate, crc, entrySize, size, nameLen);
    // reports name the conditions as they read in the field's crash reports
    ReportIfCond(local.Size() != kLocalHeaderSize, "local.d.size() != kHdrSize", true);
    // The order is fixed by the format, and the first failure stops the rest. entryData may point
    // into deflated, so the buffer can be freed only afterwards.
    bool ok = Write(local.d.Get(), local.Size()) && Write(nameUtf8, nameLen) && Write(entryData, entrySize);
    free(deflated);

    // The central header repeats the local fields and adds the entry's offset. It waits in memory
    // with its name because the directory belongs after the data of the last entry.
    ByteWriter central = ByteWriterLE(kCentralHeaderSize);
    central.Write32(kCentralHeaderSignature);
    central.Write16(kZipVersion); // version made by
    WriteEntryFields(central, method, dosTime, dosDate, crc, entrySize, size, nameLen);
    central.Write16(0); // comment length
    central.Write16(0); // disk number
    central.Write16(0); // internal attributes
    central.Write32(0); // external attributes
    central.Write32((u32)headerOffset);
    ReportIfCond(central.Size() != kCentralHeaderSize, "central.d.size() != kCentralSize", true);
    centralDir_.Append(central.d.Get(), central.Size());
    centralDir_.Append(nameUtf8, nameLen);
    fileCount_++;
    return ok;
}

// MS-DOS date and time of the file's last write in local time; 0 when unknown
static void DosTimeOfFile(const char* path, WORD* dosDate, WORD* dosTime) {
    *dosDate = 0;
    *dosTime = 0;
    FILETIME ft = file::GetModificationTime(path);
    FILETIME local;
    // A zero FILETIME is treated as unknown. The conversion to local time comes first because DOS
    // times carry no time zone.
    if ((ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0) || !FileTimeToLocalFileTime(&ft, &local) ||
        !FileTimeToDosDateTime(&local, dosDate, dosTime)) {
        *dosDate = 0;
        *dosTime = 0;
    }
}

bool ZipWriter::AddFile(const char* path, const char* nameInArchive) {
    ByteSlice data = file::ReadFile(path);
    if (!data.d) {
        return false;
    }
    const char* name = nameInArchive;
    if (!name) {
        // An absolute path is cut to its last component to keep drive and folders out of the
        // archive; a relative one keeps its folders.
        name = path::IsAbsolute(path) ? path::GetBaseNameNoFree(path) : path;
    }
    // ZIP names use forward slashes
    char* zipName = str::DupTemp(name);
    str::ReplaceCharsInPlace(zipName, "\\", "/");
    WORD dosDate, dosTime;
    DosTimeOfFile(path, &dosDate, &dosTime);
    // AddFileData takes the time before the date, the reverse of DosTimeOfFile. Both are WORDs, so
    // the compiler would not notice a swap.
    bool ok = AddFileData(zipName, data.d, data.size, dosTime, dosDate);
    free(data.d);
    return ok;
}

bool ZipWriter::AddFileFromDir(const char* path, const char* dir) {
    size_t dirLen = str::Len(dir);
    // The separator check stops "C:\ab\c.txt" from passing as a file below "C:\a". It also means
    // that dir must be given without a trailing separator.
    if (dirLen == 0 || !str::StartsWith(path, dir) || !path::IsSep(path[dirLen])) {
        return false;
    }
    // Skips dir and the separator: "C:\a\b\c.txt" below "C:\a" becomes "b\c.txt", which AddFile
    // stores as "b/c.txt".
    return AddFile(path, path + dirLen + 1);
}

bool ZipWriter::AddDir(const char* dir, bool recurse) {
    DirTraverse walk{dir, true, false, recurse};
    // A folder that yields no entries still counts as success and leads to an empty archive.
    for (const DirIterEntry* e : walk) {
        if (!AddFileFromDir(e->filePath, dir)) {
            return false;
        }
    }
    return true;
}

bool ZipWriter::WriteEndOfCentralDir() {
    // no ZIP64: the directory's offset and the entry count must fit 32 and 16 bits
    u64 bytesWritten = bytesWritten_;
    u64 fileCount = fileCount_;
    // The largest 32- and 16-bit values are refused as well, because ZIP reserves them as markers
    // for ZIP64.
    if (ReportIf(bytesWritten >= UINT32_MAX) || ReportIf(fileCount >= UINT16_MAX)) {
        return false;
    }
    // Must be read before the directory is written, as Write moves bytesWritten_ on.
    u64 centralDirOffset = bytesWritten_;
    ByteWriter eocd = ByteWriterLE(kEndRecordSize);
    eocd.Write32(kEndRecordSignature);
    eocd.Write16(0); // this disk
    eocd.Write16(0); // disk with the central directory
    // The count appears twice, for this disk and for the whole archive, which are the same in a
    // single-part archive.
    eocd.Write16((u16)fileCount_);
    eocd.Write16((u16)fileCount_);
    eocd.Write32((u32)centralDir_.Size());
    eocd.Write32((u32)centralDirOffset);
    eocd.Write16(0); // comment length
    ReportIfCond(eocd.Size() != kEndRecordSize, "eocd.d.size() != kDirSize", true);
    return Write(centralDir_.Get(), centralDir_.Size()) && Write(eocd.d.Get(), eocd.Size());
}

IStream* CreateZipStreamFromDir(const char* dir, bool recurse) {
    if (!dir::Exists(dir)) {
        return nullptr;
    }
    IStream* stream = nullptr;
    // TRUE ties the memory block to the stream, so the final Release frees it.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        return nullptr;
    }
    bool ok;
    {
        // The inner block ends the writer's life, and with it the writer's reference, before the
        // stream is released or handed out.
        ZipWriter zw(stream);
        ok = zw.AddDir(dir, recurse) && zw.WriteEndOfCentralDir();
    }
    if (!ok) {
        stream->Release();
        return nullptr;
    }
    // The stream is still positioned at the end of the archive, so a reader has to seek to the
    // start first.
    return stream;
}
