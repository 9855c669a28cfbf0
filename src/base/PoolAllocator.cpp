#include "base/PoolAllocator.h"
#include "base/MemUtil.h"

// room every fresh block reserves beyond the request: header, spare tail and
// one index entry
constexpr size_t kBlockOverhead = 100;
constexpr size_t kIndexEntrySize = sizeof(i32);

static size_t BlockHeaderSize() {
    return RoundUp(sizeof(PoolAllocator::Block), kPoolAllocatorAlign);
}

static char* RoundUp(char* p, int m) {
    return (char*)RoundUp((size_t)(uintptr_t)p, m);
}

static char* BlockStart(PoolAllocator::Block* block) {
    return (char*)block;
}

static char* AllocArea(PoolAllocator::Block* block) {
    return BlockStart(block) + BlockHeaderSize();
}

static void ResetBlockHeader(PoolAllocator::Block* block) {
    block->next = nullptr;
    block->nAllocs = 0;
    block->freeSpace = AllocArea(block);
    block->end = BlockStart(block) + block->size;
    ReportIf(RoundUp(block->freeSpace, kPoolAllocatorAlign) != block->freeSpace);
}

static void FreeBlockChain(PoolAllocator::Block* block) {
    while (block) {
        PoolAllocator::Block* next = block->next;
        free(block);
        block = next;
    }
}

// 16 bytes: "dea_" three times, then "dea" and a zero byte
static const char kPoisonPattern[kPoolAllocatorAlign] = {'d', 'e', 'a', '_', 'd', 'e', 'a', '_',
                                                         'd', 'e', 'a', '_', 'd', 'e', 'a', 0};

static void PoisonUsedMemory(PoolAllocator::Block* curr) {
    char* d = AllocArea(curr);
    if (ReportIf(d > curr->freeSpace)) {
        return;
    }
    for (; d < curr->freeSpace; d += kPoolAllocatorAlign) {
        memcpy(d, kPoisonPattern, kPoolAllocatorAlign);
    }
}

PoolAllocator::PoolAllocator() {
    InitializeCriticalSection(&cs);
}

PoolAllocator::~PoolAllocator() {
    FreeAll();
    DeleteCriticalSection(&cs);
}

void PoolAllocator::FreeAll() {
    EnterCriticalSection(&cs);
    FreeBlockChain(firstBlock);
    firstBlock = nullptr;
    currBlock = nullptr;
    nAllocs = 0;
    LeaveCriticalSection(&cs);
}

void PoolAllocator::Reset(bool poisonFreedMem) {
    EnterCriticalSection(&cs);
    if (!firstBlock) {
        ReportIf(currBlock);
    } else if (!firstBlock->next) {
        if (firstBlock->nAllocs > 0) {
            ResetBlockHeader(firstBlock);
            nAllocs = 0;
        }
    } else {
        if (poisonFreedMem) {
            for (Block* curr = firstBlock; curr; curr = curr->next) {
                if (curr->nAllocs > 0) {
                    PoisonUsedMemory(curr);
                }
            }
        }
        Block* rest = firstBlock->next;
        firstBlock->next = nullptr;
        FreeBlockChain(rest);
        ResetBlockHeader(firstBlock);
        currBlock = firstBlock;
        nAllocs = 0;
    }
    LeaveCriticalSection(&cs);
}

// The largest request whose rounding and block size stay within size_t. A
// larger one would wrap around to a small block and hand it out as if it
// held the request; no heap could meet it anyway.
constexpr size_t kMaxRequest = SIZE_MAX - kBlockOverhead - kPoolAllocatorAlign;

void* PoolAllocator::Alloc(size_t size) {
    if (size > kMaxRequest) {
        return nullptr;
    }
    EnterCriticalSection(&cs);
    size_t d = RoundUp(size, kPoolAllocatorAlign);
    bool fits = false;
    if (currBlock) {
        ReportIf(currBlock->freeSpace > currBlock->end);
        fits = (size_t)(currBlock->end - currBlock->freeSpace) >= d + kIndexEntrySize;
    }
    if (!fits) {
        size_t blockSize = std::max(d + kBlockOverhead, minBlockSize);
        Block* block = (Block*)calloc(blockSize, 1);
        if (!block) {
            LeaveCriticalSection(&cs);
            return nullptr;
        }
        block->size = blockSize - BlockHeaderSize();
        ResetBlockHeader(block);
        if (!firstBlock) {
            ReportIf(currBlock);
            firstBlock = block;
        } else {
            currBlock->next = block;
        }
        currBlock = block;
    }

    char* res = currBlock->freeSpace;
    currBlock->freeSpace += d;
    ReportIf(RoundUp(currBlock->freeSpace, kPoolAllocatorAlign) != currBlock->freeSpace);

    currBlock->end -= kIndexEntrySize;
    i32 offset = (i32)(res - BlockStart(currBlock));
    // index entries need not be 4-byte aligned when minBlockSize is odd
    memcpy(currBlock->end, &offset, sizeof(offset));
    currBlock->nAllocs++;
    nAllocs++;
    LeaveCriticalSection(&cs);
    return res;
}

void* PoolAllocator::Realloc(void*, size_t) {
    // growing in place is impossible in a pool; a caller that gets here would
    // corrupt memory if we went on
    CrashDeliberately();
}

void PoolAllocator::Free(void*) {
}

void* PoolAllocator::At(int i) {
    EnterCriticalSection(&cs);
    void* res = nullptr;
    if (ReportIf(i < 0 || i >= nAllocs)) {
        LeaveCriticalSection(&cs);
        return nullptr;
    }
    Block* curr = firstBlock;
    while (curr && (size_t)i >= curr->nAllocs) {
        i -= (int)curr->nAllocs;
        curr = curr->next;
    }
    if (!ReportIf(!curr)) {
        size_t entryIdx = curr->nAllocs - 1 - (size_t)i;
        i32 offset;
        memcpy(&offset, curr->end + entryIdx * kIndexEntrySize, sizeof(offset));
        res = BlockStart(curr) + offset;
    }
    LeaveCriticalSection(&cs);
    return res;
}
