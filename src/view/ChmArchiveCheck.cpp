// A look at a CHM archive before CHMLib opens it. CHMLib trusts what the
// file declares: it allocates and reads a directory chunk of whatever length
// the directory header names (2 GB for every lookup in a damaged file), walks
// the index from chunk to chunk as the entries say (for ever when an index
// chunk names itself), parses entries past the end of the chunk it read,
// divides by the LZX window size, the windows per reset and the reset table's
// block length without checking them for zero, and starts its decompressor
// with whatever window size the file names: the decompressor knows only 2^15
// to 2^21 bytes and gives no state for any other, which CHMLib then writes
// through. Every such length, offset and count is checked against the file
// here, and a file that fails is refused.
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
    // the blocks whose bounds the table holds within the file
    uint64_t blocksInFile = 0;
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
    uint64_t tableStart = dataOffset + start + U32(d + 12);
    uint64_t entries = tableStart < file.size ? (file.size - tableStart) / 8 : 0;
    layout.blocksInFile = std::min<uint64_t>(layout.blockCount, entries);
    return AreBlockBoundsSafe(file, d, tableStart);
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

// --- the directory and its index

// where the directory's chunks lie, as the headers declare it
struct ChmDirectory {
    uint64_t dirOffset = 0;
    uint64_t dirLen = 0;
    uint64_t dataOffset = 0;
    // the first chunk follows the directory header
    uint64_t chunksStart = 0;
    uint32_t chunkLen = 0;
    uint64_t chunkCount = 0;
    // the chunk every lookup starts at
    int64_t indexRoot = 0;
};

enum class HeaderVerdict { NotChm, Damaged, Sound };

// CHMLib takes only these directory header versions and lengths
constexpr uint32_t kItsfV2 = 2;
constexpr uint32_t kItsfV3 = 3;
constexpr uint32_t kItspVersion = 1;

HeaderVerdict ReadDirectory(const ByteSlice& file, ChmDirectory& dir) {
    if (file.size < kItsfV3Len || memcmp(file.d, "ITSF", 4) != 0) {
        return HeaderVerdict::NotChm; // CHMLib refuses it on its own
    }
    uint32_t version = U32(file.d + 4);
    if (version != kItsfV2 && version != kItsfV3) {
        return HeaderVerdict::NotChm;
    }
    dir.dirOffset = U64(file.d + 0x48);
    dir.dirLen = U64(file.d + 0x50);
    if (dir.dirOffset > file.size || dir.dirLen > file.size - dir.dirOffset || dir.dirLen < kItspLen) {
        logf("IsChmArchiveSafe: a directory of %llu bytes at %llu in a file of %llu bytes\n",
             (unsigned long long)dir.dirLen, (unsigned long long)dir.dirOffset, (unsigned long long)file.size);
        return HeaderVerdict::Damaged;
    }
    dir.dataOffset = version == kItsfV3 ? U64(file.d + 0x58) : dir.dirOffset + dir.dirLen;
    if (dir.dataOffset > file.size) {
        logf("IsChmArchiveSafe: the content starts at %llu, past the file's end\n",
             (unsigned long long)dir.dataOffset);
        return HeaderVerdict::Damaged;
    }
    const u8* itsp = file.d + dir.dirOffset;
    if (memcmp(itsp, "ITSP", 4) != 0 || U32(itsp + 4) != kItspVersion || U32(itsp + 8) != kItspLen) {
        return HeaderVerdict::NotChm;
    }
    dir.chunkLen = U32(itsp + 0x10);
    dir.chunksStart = dir.dirOffset + kItspLen;
    uint64_t chunksLen = dir.dirLen - kItspLen;
    // CHMLib allocates and reads a whole chunk for every lookup
    if (dir.chunkLen < kMinChunkLen || dir.chunkLen > chunksLen) {
        logf("IsChmArchiveSafe: chunks of %u bytes in a directory of %llu bytes\n", dir.chunkLen,
             (unsigned long long)chunksLen);
        return HeaderVerdict::Damaged;
    }
    dir.chunkCount = chunksLen / dir.chunkLen;
    int64_t root = (int32_t)U32(itsp + 0x1C);
    int64_t head = (int32_t)U32(itsp + 0x20);
    dir.indexRoot = root <= -1 ? head : root;
    if (dir.indexRoot < 0 || (uint64_t)dir.indexRoot >= dir.chunkCount) {
        logf("IsChmArchiveSafe: the index starts at chunk %lld of %llu\n", (long long)dir.indexRoot,
             (unsigned long long)dir.chunkCount);
        return HeaderVerdict::Damaged;
    }
    return HeaderVerdict::Sound;
}

constexpr size_t kPmgiHeaderLen = 8;

// A number as CHMLib reads it: 7 bits a byte for as long as the high bit is
// set, with no limit but the end of the chunk it read, which it never checks.
// False when the number runs to end.
bool ReadCword(const u8*& p, const u8* end, uint64_t& v) {
    v = 0;
    while (p < end) {
        u8 b = *p++;
        v = (v << 7) + (b & 0x7F);
        if (b < 0x80) {
            return true;
        }
    }
    return false;
}

// One chunk's entries as CHMLib's lookup walks them: every entry it may
// parse lies within the chunk. Index chunks add the chunks their entries
// lead to (each must be a chunk of the directory) to next.
bool AreChunkEntriesSound(const ChmDirectory& dir, const u8* c, SmallArray<uint64_t>& next) {
    bool isIndex = memcmp(c, "PMGI", 4) == 0;
    if (!isIndex && memcmp(c, "PMGL", 4) != 0) {
        return true; // CHMLib gives up the lookup here
    }
    const u8* bufEnd = c + dir.chunkLen;
    uint32_t freeSpace = U32(c + 4);
    size_t headerLen = isIndex ? kPmgiHeaderLen : kPmglHeaderLen;
    if (freeSpace > dir.chunkLen - headerLen) {
        return true; // CHMLib finds no entries
    }
    const u8* p = c + headerLen;
    const u8* end = c + dir.chunkLen - freeSpace;
    while (p < end) {
        uint64_t nameLen = 0;
        if (!ReadCword(p, bufEnd, nameLen)) {
            return false;
        }
        if (nameLen > kMaxPathLen) {
            return true; // CHMLib ends the walk at such a name
        }
        if (nameLen > (uint64_t)(bufEnd - p)) {
            return false;
        }
        p += nameLen;
        // an index entry names a chunk; a listing entry its section, start and length
        int numbers = isIndex ? 1 : 3;
        for (int i = 0; i < numbers; i++) {
            uint64_t v = 0;
            if (!ReadCword(p, bufEnd, v)) {
                return false;
            }
            if (isIndex) {
                // CHMLib keeps the chunk number as a signed 32-bit one
                int64_t page = (int32_t)v;
                if (page < 0 || (uint64_t)page >= dir.chunkCount) {
                    logf("IsChmArchiveSafe: an index entry names chunk %lld of %llu\n", (long long)page,
                         (unsigned long long)dir.chunkCount);
                    return false;
                }
                next.Append((uint64_t)page);
            }
        }
    }
    return true;
}

// Every chunk a lookup can reach from the index root parses within its
// bounds, and no index chunk leads back to itself or to one above it (a
// lookup would go round for ever). Each chunk is read once: the walk is as
// long as the directory.
bool IsIndexSound(const ByteSlice& file, const ChmDirectory& dir) {
    if (dir.chunksStart + dir.chunkCount * dir.chunkLen > file.size) {
        return false;
    }
    // per chunk: 0 not reached, 1 on the path from the root, 2 done; the
    // chunks lie in the file, so there are at most its size / 64
    u8* state = (u8*)calloc((size_t)dir.chunkCount, 1);
    if (!state) {
        return false;
    }
    struct Step {
        uint64_t chunk;
        SmallArray<uint64_t> children;
        size_t nextChild = 0;
    };
    SmallArray<Step*> path;
    auto enter = [&](uint64_t chunk) -> bool {
        auto* step = new Step();
        step->chunk = chunk;
        state[chunk] = 1;
        path.Append(step);
        return AreChunkEntriesSound(dir, file.d + dir.chunksStart + chunk * dir.chunkLen, step->children);
    };
    bool sound = enter((uint64_t)dir.indexRoot);
    while (sound && path.Size() > 0) {
        Step* top = *path.Last();
        if (top->nextChild == top->children.Size()) {
            state[top->chunk] = 2;
            path.Pop();
            delete top;
            continue;
        }
        uint64_t child = top->children[top->nextChild++];
        if (state[child] == 1) {
            logf("IsChmArchiveSafe: index chunk %llu leads back to chunk %llu\n", (unsigned long long)top->chunk,
                 (unsigned long long)child);
            sound = false;
        } else if (state[child] == 0) {
            sound = enter(child);
        }
    }
    for (Step* step : path) {
        delete step;
    }
    free(state);
    return sound;
}

} // namespace

bool IsChmArchiveSafe(const ByteSlice& file, ChmArchiveBounds* bounds) {
    if (bounds) {
        *bounds = ChmArchiveBounds();
    }
    ChmDirectory dir;
    HeaderVerdict verdict = ReadDirectory(file, dir);
    if (verdict != HeaderVerdict::Sound) {
        return verdict == HeaderVerdict::NotChm;
    }
    if (!IsIndexSound(file, dir)) {
        logf("IsChmArchiveSafe: the directory's index is damaged\n");
        return false;
    }
    uint64_t dataOffset = dir.dataOffset;
    uint32_t chunkLen = dir.chunkLen;
    // the end of the furthest compressed object, the smallest span of
    // blocks any reset table describes, and of blocks whose bounds are in
    // the file
    uint64_t compressedEnd = 0;
    uint64_t blocksSpan = UINT64_MAX;
    uint64_t readableSpan = UINT64_MAX;
    // every chunk of the directory: the index may point at any of them
    for (uint64_t i = 0; i < dir.chunkCount; i++) {
        const u8* c = file.d + dir.chunksStart + i * chunkLen;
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
                readableSpan = std::min(readableSpan, layout.blockLen * layout.blocksInFile);
            }
        }
    }
    // a block past the table's end has its bounds read from whatever follows
    // the table
    if (blocksSpan != UINT64_MAX && compressedEnd > blocksSpan) {
        logf("IsChmArchiveSafe: compressed objects beyond the reset table's blocks\n");
        return false;
    }
    if (bounds) {
        bounds->contentLen = file.size - dataOffset;
        bounds->compressedLen = readableSpan == UINT64_MAX ? 0 : readableSpan;
    }
    return true;
}
