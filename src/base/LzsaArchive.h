// Reader of "LzSA" archives, the program's own container of LZMA-compressed
// files (installer payload, symbols, manual). Parsing indexes the archive in
// place: names and data point into the caller's buffer, which must outlive
// the SimpleArchive.
#pragma once

#include "base/Allocator.h"

namespace lzma {

// files an archive may hold
constexpr int kMaxFiles = 128;

struct FileInfo {
    u32 compressedSize;
    u32 uncompressedSize;
    u32 uncompressedCrc32;
    FILETIME ftModified;
    const char* name;
    const u8* compressedData;
};

struct SimpleArchive {
    int filesCount;
    FileInfo files[kMaxFiles];
};

// the standard reflected CRC-32; prev 0 starts a new checksum
u32 Crc32(u32 prev, const void* data, size_t n);

// checks the whole structure; false for anything damaged or truncated
bool ParseSimpleArchive(const u8* archiveData, size_t dataLen, SimpleArchive* archiveOut);
// exact, case-sensitive; -1 when absent
int GetIdxFromName(const SimpleArchive* archive, const char* name);
// The unpacked and verified file, followed by 2 zero bytes, from the
// allocator (null: the heap) that the caller frees it through; null on failure.
char* GetFileDataByIdx(const SimpleArchive* archive, int idx, Allocator* allocator);
char* GetFileDataByName(const SimpleArchive* archive, const char* name, Allocator* allocator);

// Reads the archive file and writes each named file it holds (the list ends
// with null) into dir under its stored name; names not in the archive are
// skipped. True when the archive parsed and every file found was written.
bool ExtractFilesToDir(const char* archivePath, const char* dir, const char** names, Allocator* allocator);

} // namespace lzma
