// MultiFormatArchive: one read-only view of ZIP, RAR, 7z and TAR archives —
// the entries with name, size and time, lookup by name, and an entry's bytes
// in memory. RAR files opened by path are read by the UnRAR library first
// (it also knows RAR 5); everything else goes through libarchive.
#pragma once

#include "base/ByteSlice.h"
#include "base/PoolAllocator.h"
#include "base/SmallArray.h"

#include <objidl.h>

struct archive;

enum class ArchiveFormat {
    Zip = 0,
    Rar = 1,
    SevenZip = 2,
    Tar = 3,
};

class MultiFormatArchive {
  public:
    // one entry; the record and its name live in the archive's pool
    struct FileInfo {
        size_t fileId = 0;         // index in the entry array
        const char* name = nullptr; // UTF-8, "" when the archive has none
        i64 fileTime = 0;          // FILETIME (UTC) as a 64-bit number, 0 when unknown
        i64 fileSizeUncompressed = 0;
        i64 filePos = 0;     // ordinal of the entry's header in the archive, to find it again
        u8* data = nullptr;  // heap bytes read while listing (TAR), or null

        FILETIME GetWinFileTime() const;
    };

    ArchiveFormat format;
    // entry data is read while listing (TAR: reading an entry again costs a re-scan)
    bool loadOnOpen = false;
    // ZIP only: entries stored or deflated are the only ones listed
    bool deflatedOnly = false;

    MultiFormatArchive(ArchiveFormat format, bool deflatedOnly = false);
    ~MultiFormatArchive();

    // takes a reference on the stream; a RAR file's path (UTF-8, may be
    // null) lets UnRAR read it
    bool Open(IStream* stream, const char* path);

    // the largest entry read into memory; larger (or lying) sizes are refused.
    // As large as the biggest image the decoders take (2^26 pixels of 4 bytes,
    // stored raw): a comic page or a book beyond it can only be a zip bomb.
    static constexpr i64 kMaxEntryDataSize = 256LL * 1024 * 1024;

    const SmallArray<FileInfo*>& GetFileInfos() const;
    // id of the first entry named so, ignoring case; kNoFileId when none
    static constexpr size_t kNoFileId = (size_t)-1;
    size_t GetFileId(const char* name) const;
    // the entry's bytes on the heap, followed by 3 zero bytes (the caller
    // frees d); empty for a missing or empty entry or when it cannot be read
    ByteSlice GetFileDataById(size_t fileId);
    ByteSlice GetFileDataByName(const char* name);
    // the archive's comment (ZIP, RAR), null when there is none
    const char* GetComment() const;

    MultiFormatArchive(const MultiFormatArchive&) = delete;
    MultiFormatArchive& operator=(const MultiFormatArchive&) = delete;

    // the stream and read buffer libarchive's callbacks use
    struct ReadSource;

  private:
    PoolAllocator allocator_;
    SmallArray<FileInfo*> fileInfos_;
    IStream* stream_ = nullptr;
    ReadSource* source_ = nullptr;
    // the open libarchive reader and the ordinal of the header it reads next
    struct archive* reader_ = nullptr;
    i64 nextHeaderPos_ = 0;
    const char* comment_ = nullptr;
    // set when the entries were listed through UnRAR
    const char* rarFilePath_ = nullptr;

    bool OpenReader();
    void CloseReader();
    bool ListEntries();
    bool SeekToHeader(i64 pos);
    ByteSlice ReadEntryData(i64 size);
    FileInfo* AddFileInfo(const char* name, i64 fileTime, i64 size, i64 pos);
    bool OpenUnrarFallback(const char* path);
    ByteSlice GetFileDataByIdUnrar(size_t fileId);
};

// Each returns a new archive, or null when it cannot be opened. Paths are UTF-8.
MultiFormatArchive* OpenZipArchive(const char* path, bool deflatedOnly);
MultiFormatArchive* Open7zArchive(const char* path);
MultiFormatArchive* OpenTarArchive(const char* path);
MultiFormatArchive* OpenRarArchive(const char* path);

MultiFormatArchive* OpenZipArchiveStream(IStream* stream, bool deflatedOnly);
MultiFormatArchive* Open7zArchiveStream(IStream* stream);
MultiFormatArchive* OpenTarArchiveStream(IStream* stream);
MultiFormatArchive* OpenRarArchiveStream(IStream* stream);
