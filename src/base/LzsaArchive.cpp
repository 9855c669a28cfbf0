// Layout: "LzSA", file count, the file headers, a CRC-32 of everything so
// far, then the data blocks in header order, ending exactly with the last.
// Every data block starts with its method byte: stored, LZMA, or LZMA
// followed by the x86 branch filter.
#include "base/LzsaArchive.h"

#include <zlib.h>

#include <Bra.h>
#include <LzmaDec.h>

#include "base/ByteOrderDecoder.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrUtil.h"

namespace lzma {

constexpr u32 kArchiveMagic = 0x41537A4C; // "LzSA" read little-endian
constexpr size_t kMinArchiveSize = 8;
constexpr u64 kMaxArchiveSize = 0xFFFFFFFFull;
// a header is 24 bytes of numbers and a name of at least its zero terminator
constexpr u32 kHeaderFixedSize = 24;
constexpr u32 kMinHeaderSize = kHeaderFixedSize + 1;
constexpr u32 kMaxHeaderSize = 1024;
constexpr size_t kHeaderCrcSize = 4;
// the largest file unpacked into memory; a header cannot ask for more
constexpr u32 kMaxUncompressedSize = 512u * 1024 * 1024;
// unpacked files are followed by zero bytes so texts can be used directly
constexpr size_t kFileZeroPadding = 2;

constexpr u8 kMethodStored = 0xFF;
constexpr u8 kMethodLzma = 0;
constexpr u8 kMethodLzmaX86 = 1;
// the method byte, then LZMA's 5 property bytes
constexpr u32 kLzmaDataOffset = 1 + LZMA_PROPS_SIZE;

u32 Crc32(u32 prev, const void* data, size_t n) {
    // zlib's crc32 is the same standard checksum; it takes 32-bit lengths
    const u8* d = (const u8*)data;
    uLong crc = prev;
    while (n > 0) {
        uInt chunk = (uInt)std::min<size_t>(n, 0x40000000);
        crc = crc32(crc, d, chunk);
        d += chunk;
        n -= chunk;
    }
    return (u32)crc;
}

static bool ParseFileHeader(ByteOrderDecoder& r, const u8* archiveData, FileInfo& fi) {
    if (r.left < kMinHeaderSize) {
        return false;
    }
    size_t headerStart = r.Offset();
    u32 headerSize = r.UInt32();
    if (headerSize < kMinHeaderSize || headerSize > kMaxHeaderSize || headerSize - 4 > r.left) {
        return false;
    }
    fi.compressedSize = r.UInt32();
    fi.uncompressedSize = r.UInt32();
    fi.uncompressedCrc32 = r.UInt32();
    fi.ftModified.dwLowDateTime = r.UInt32();
    fi.ftModified.dwHighDateTime = r.UInt32();
    fi.name = (const char*)archiveData + headerStart + kHeaderFixedSize;
    r.Skip(headerSize - kHeaderFixedSize - 1);
    // the name is zero-terminated by the header's last byte
    return r.UInt8() == 0 && r.ok;
}

bool ParseSimpleArchive(const u8* archiveData, size_t dataLen, SimpleArchive* archiveOut) {
    if (!archiveData || dataLen < kMinArchiveSize || dataLen > kMaxArchiveSize) {
        return false;
    }
    ByteOrderDecoder r(archiveData, dataLen, ByteOrderDecoder::LittleEndian);
    u32 magic = r.UInt32();
    u32 filesCount = r.UInt32();
    if (magic != kArchiveMagic || filesCount > (u32)kMaxFiles) {
        return false;
    }
    archiveOut->filesCount = (int)filesCount;
    for (u32 i = 0; i < filesCount; i++) {
        if (!ParseFileHeader(r, archiveData, archiveOut->files[i])) {
            return false;
        }
    }
    size_t headersEnd = r.Offset();
    if (r.left < kHeaderCrcSize || r.UInt32() != Crc32(0, archiveData, headersEnd)) {
        return false;
    }
    for (u32 i = 0; i < filesCount; i++) {
        FileInfo& fi = archiveOut->files[i];
        if (fi.compressedSize > r.left) {
            return false;
        }
        fi.compressedData = r.curr;
        r.Skip(fi.compressedSize);
    }
    return r.ok && r.left == 0;
}

int GetIdxFromName(const SimpleArchive* archive, const char* name) {
    for (int i = 0; i < archive->filesCount; i++) {
        if (str::Eq(archive->files[i].name, name)) {
            return i;
        }
    }
    return -1;
}

namespace {
// lends the caller's allocator to the LZMA decoder
struct LzmaAllocator {
    ISzAlloc funcs;
    Allocator* allocator;
};
} // namespace

static void* LzmaAllocAlloc(ISzAllocPtr p, size_t size) {
    return Allocator::Alloc(((const LzmaAllocator*)p)->allocator, size);
}

static void LzmaAllocFree(ISzAllocPtr p, void* address) {
    Allocator::Free(((const LzmaAllocator*)p)->allocator, address);
}

static bool DecodeLzma(const FileInfo& fi, u8* out, Allocator* allocator) {
    u8 method = fi.compressedData[0];
    if (fi.compressedSize < kLzmaDataOffset || (method != kMethodLzma && method != kMethodLzmaX86)) {
        return false;
    }
    LzmaAllocator lzmaAlloc = {{LzmaAllocAlloc, LzmaAllocFree}, allocator};
    SizeT outSize = fi.uncompressedSize;
    SizeT inSize = fi.compressedSize - kLzmaDataOffset;
    ELzmaStatus status;
    SRes res = LzmaDecode(out, &outSize, fi.compressedData + kLzmaDataOffset, &inSize, fi.compressedData + 1,
                          LZMA_PROPS_SIZE, LZMA_FINISH_END, &status, &lzmaAlloc.funcs);
    // our archives always carry the end marker: without it the data is cut short
    if (res != SZ_OK || status != LZMA_STATUS_FINISHED_WITH_MARK || outSize != fi.uncompressedSize) {
        return false;
    }
    if (method == kMethodLzmaX86) {
        UInt32 state = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
        z7_BranchConvSt_X86_Dec(out, outSize, 0, &state);
    }
    return true;
}

static bool UnpackFile(const FileInfo& fi, u8* out, Allocator* allocator) {
    if (fi.compressedSize == 0) {
        return false;
    }
    if (fi.compressedData[0] == kMethodStored) {
        if (fi.compressedSize - 1 != fi.uncompressedSize) {
            return false;
        }
        memcpy(out, fi.compressedData + 1, fi.uncompressedSize);
        return true;
    }
    return DecodeLzma(fi, out, allocator);
}

char* GetFileDataByIdx(const SimpleArchive* archive, int idx, Allocator* allocator) {
    if (idx < 0 || idx >= archive->filesCount) {
        return nullptr;
    }
    const FileInfo& fi = archive->files[idx];
    if (fi.uncompressedSize > kMaxUncompressedSize) {
        return nullptr;
    }
    u8* out = (u8*)Allocator::Alloc(allocator, (size_t)fi.uncompressedSize + kFileZeroPadding);
    if (!out) {
        return nullptr;
    }
    memset(out + fi.uncompressedSize, 0, kFileZeroPadding);
    if (!UnpackFile(fi, out, allocator) || Crc32(0, out, fi.uncompressedSize) != fi.uncompressedCrc32) {
        Allocator::Free(allocator, out);
        return nullptr;
    }
    return (char*)out;
}

char* GetFileDataByName(const SimpleArchive* archive, const char* name, Allocator* allocator) {
    return GetFileDataByIdx(archive, GetIdxFromName(archive, name), allocator);
}

static bool ExtractFile(const SimpleArchive& archive, int idx, const char* dir, Allocator* allocator) {
    const FileInfo& fi = archive.files[idx];
    char* data = GetFileDataByIdx(&archive, idx, allocator);
    char* path = path::JoinAlloc(allocator, dir, fi.name);
    bool ok = data && path && file::WriteFile(path, ByteSlice((const u8*)data, fi.uncompressedSize));
    if (!ok) {
        logf("lzma::ExtractFilesToDir: cannot extract '%s'\n", fi.name);
    }
    Allocator::Free(allocator, data);
    Allocator::Free(allocator, path);
    return ok;
}

bool ExtractFilesToDir(const char* archivePath, const char* dir, const char** names, Allocator* allocator) {
    ByteSlice archiveData = ReadFileWithAllocator(archivePath, allocator);
    SimpleArchive archive;
    bool ok = ParseSimpleArchive(archiveData.d, archiveData.size, &archive);
    for (; ok && names && *names; names++) {
        int idx = GetIdxFromName(&archive, *names);
        ok = idx < 0 || ExtractFile(archive, idx, dir, allocator);
    }
    Allocator::Free(allocator, archiveData.d);
    return ok;
}

} // namespace lzma
