// A look at a CHM archive's compression parameters before CHMLib opens it.
// CHMLib divides by the LZX window size, the windows per reset and the reset
// table's block length without checking them for zero, and it starts its
// decompressor with whatever window size the file names: the decompressor
// knows only 2^15 to 2^21 bytes and gives no state for any other, which
// CHMLib then writes through. A damaged file would crash the program; such
// files are refused here instead.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "view/ChmFile.h"

namespace {

constexpr const char* kResetTablePath =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";
constexpr const char* kControlDataPath = "::DataSpace/Storage/MSCompressed/ControlData";

// header sizes and offsets of the archive format
constexpr size_t kItsfV3Len = 0x60;
constexpr size_t kItspLen = 0x54;
constexpr size_t kPmglHeaderLen = 20;
constexpr size_t kResetTableLen = 0x28;
constexpr size_t kControlDataMinLen = 0x18;
// CHMLib's own bounds: longer names end a chunk, longer control data is refused
constexpr uint64_t kMaxPathLen = 512;
constexpr uint64_t kMaxControlDataLen = 4096;
// chunks smaller than their header cannot be walked
constexpr uint32_t kMinChunkLen = 64;
// the window sizes (as powers of two) the LZX decompressor can start with
constexpr int kMinLzxWindowBits = 15;
constexpr int kMaxLzxWindowBits = 21;
// a block never decompresses to more than the largest window; a larger one
// makes CHMLib's block buffers fail to allocate or overflow its 32-bit sizes
constexpr uint64_t kMaxBlockLen = (uint64_t)1 << kMaxLzxWindowBits;

uint32_t U32(const u8* d) {
    return (uint32_t)d[0] | ((uint32_t)d[1] << 8) | ((uint32_t)d[2] << 16) | ((uint32_t)d[3] << 24);
}

uint64_t U64(const u8* d) {
    return (uint64_t)U32(d) | ((uint64_t)U32(d + 4) << 32);
}

// a variable-length number; false when it runs past end
bool ReadEncInt(const u8*& p, const u8* end, uint64_t& v) {
    v = 0;
    for (int n = 0; p < end && n < 10; n++) {
        u8 b = *p++;
        v = (v << 7) | (b & 0x7F);
        if (b < 0x80) {
            return true;
        }
    }
    return false;
}

// the object's bytes when they lie wholly in the file
const u8* ObjectBytes(const ByteSlice& file, uint64_t dataOffset, uint64_t start, uint64_t len) {
    uint64_t off = dataOffset + start;
    if (off < dataOffset || off > file.size || len > file.size - off) {
        return nullptr;
    }
    return file.d + off;
}

// what CHMLib's decompressor learns from a reset table
struct BlockLayout {
    uint64_t blockLen = 0;
    uint32_t blockCount = 0;
};

// CHMLib reads each block's compressed bytes, as long as the table says, into
// a buffer of the block length plus this much, without comparing the two
constexpr uint64_t kCompressedBlockSlack = 6144;

// the compressed length of every block the table names lies within what
// CHMLib's buffer holds; entries beyond the file make CHMLib fail cleanly
bool AreBlockBoundsSafe(const ByteSlice& file, const u8* table, uint64_t tableStart) {
    uint32_t blockCount = U32(table + 4);
    uint64_t compressedLen = U64(table + 0x18);
    uint64_t maxLen = U64(table + 0x20) + kCompressedBlockSlack;
    for (uint64_t b = 0; b < blockCount; b++) {
        uint64_t at = tableStart + b * 8;
        if (at + 8 > file.size) {
            break;
        }
        uint64_t blockStart = U64(file.d + at);
        uint64_t blockEnd = compressedLen;
        if (b + 1 < blockCount) {
            if (at + 16 > file.size) {
                break;
            }
            blockEnd = U64(file.d + at + 8);
        }
        if (blockEnd < blockStart || blockEnd - blockStart > maxLen) {
            return false;
        }
    }
    return true;
}

bool IsResetTableSafe(const ByteSlice& file, uint64_t dataOffset, uint64_t start, uint64_t len,
                      BlockLayout& layout) {
    if (len < kResetTableLen) {
        return true; // CHMLib leaves compression off
    }
    const u8* d = ObjectBytes(file, dataOffset, start, kResetTableLen);
    if (!d || U32(d) != 2) {
        return true;
    }
    layout.blockCount = U32(d + 4);
    layout.blockLen = U64(d + 0x20);
    // without blocks CHMLib takes every block for one inside the table
    if (layout.blockLen == 0 || layout.blockLen > kMaxBlockLen || layout.blockCount == 0) {
        return false;
    }
    return AreBlockBoundsSafe(file, d, dataOffset + start + U32(d + 12));
}

// CHMLib starts the decompressor with the lowest set bit of the window size
bool IsLzxWindowSizeSupported(uint32_t windowSize) {
    if (windowSize == 0) {
        return false;
    }
    int bits = __builtin_ctz(windowSize);
    return bits >= kMinLzxWindowBits && bits <= kMaxLzxWindowBits;
}

bool IsControlDataSafe(const ByteSlice& file, uint64_t dataOffset, uint64_t start, uint64_t len) {
    if (len > kMaxControlDataLen) {
        return true; // CHMLib refuses the file
    }
    const u8* d = ObjectBytes(file, dataOffset, start, len);
    if (!d || len < kControlDataMinLen) {
        return false; // CHMLib would go on with values it never read
    }
    uint32_t version = U32(d + 8);
    uint32_t resetInterval = U32(d + 12);
    uint32_t windowSize = U32(d + 16);
    uint32_t windowsPerReset = U32(d + 20);
    if (version == 2) {
        resetInterval *= 0x8000;
        windowSize *= 0x8000;
    }
    if (windowSize / 2 == 0 || !IsLzxWindowSizeSupported(windowSize)) {
        return false;
    }
    return resetInterval / (windowSize / 2) * windowsPerReset != 0;
}

} // namespace

bool IsChmArchiveSafe(const ByteSlice& file) {
    if (file.size < kItsfV3Len || memcmp(file.d, "ITSF", 4) != 0) {
        return true; // CHMLib refuses it on its own
    }
    uint32_t version = U32(file.d + 4);
    uint64_t dirOffset = U64(file.d + 0x48);
    uint64_t dirLen = U64(file.d + 0x50);
    uint64_t dataOffset = version == 3 ? U64(file.d + 0x58) : dirOffset + dirLen;
    if (dirOffset > file.size || file.size - dirOffset < kItspLen) {
        return true;
    }
    const u8* itsp = file.d + dirOffset;
    uint32_t headerLen = U32(itsp + 8);
    uint32_t chunkLen = U32(itsp + 0x10);
    if (chunkLen < kMinChunkLen || headerLen != kItspLen) {
        return true;
    }
    // the end of the furthest compressed object, and the smallest span of
    // blocks any reset table describes
    uint64_t compressedEnd = 0;
    uint64_t blocksSpan = UINT64_MAX;
    // every directory chunk in the file: the index may point at any of them
    for (uint64_t chunk = dirOffset + headerLen; chunk + chunkLen <= file.size; chunk += chunkLen) {
        const u8* c = file.d + chunk;
        if (memcmp(c, "PMGL", 4) != 0) {
            continue;
        }
        uint32_t freeSpace = U32(c + 4);
        if (freeSpace > chunkLen - kPmglHeaderLen) {
            continue;
        }
        const u8* p = c + kPmglHeaderLen;
        const u8* end = c + chunkLen - freeSpace;
        while (p < end) {
            uint64_t nameLen, section, start, len;
            if (!ReadEncInt(p, end, nameLen) || nameLen > kMaxPathLen || nameLen > (uint64_t)(end - p)) {
                break;
            }
            const char* name = (const char*)p;
            p += nameLen;
            if (!ReadEncInt(p, end, section) || !ReadEncInt(p, end, start) || !ReadEncInt(p, end, len)) {
                break;
            }
            if (section != 0 && len > 0) {
                uint64_t end = start + len;
                compressedEnd = std::max(compressedEnd, end < start ? UINT64_MAX : end);
            }
            bool isResetTable = nameLen == str::Len(kResetTablePath) && str::EqNI(name, kResetTablePath, nameLen);
            bool isControl = nameLen == str::Len(kControlDataPath) && str::EqNI(name, kControlDataPath, nameLen);
            if (!isResetTable && !isControl) {
                continue;
            }
            // CHMLib takes any section but 1 for uncompressed here, yet reads
            // every section but 0 through the decompressor it is setting up
            if (section > 1) {
                logf("IsChmArchiveSafe: compression parameters in section %llu\n", (unsigned long long)section);
                return false;
            }
            if (section != 0) {
                continue;
            }
            BlockLayout layout;
            if ((isResetTable && !IsResetTableSafe(file, dataOffset, start, len, layout)) ||
                (isControl && !IsControlDataSafe(file, dataOffset, start, len))) {
                logf("IsChmArchiveSafe: damaged compression parameters\n");
                return false;
            }
            if (layout.blockCount > 0) {
                blocksSpan = std::min(blocksSpan, layout.blockLen * layout.blockCount);
            }
        }
    }
    // a block past the table's end has its bounds read from whatever follows
    // the table
    if (blocksSpan != UINT64_MAX && compressedEnd > blocksSpan) {
        logf("IsChmArchiveSafe: compressed objects beyond the reset table's blocks\n");
        return false;
    }
    return true;
}
