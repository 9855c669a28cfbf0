// Growing blocks: each sits at the start of its own reservation, after a
// header, and grows by committing the pages after it. The header's offset
// in the 64 KB allocation unit tells a growing block from a heap block at
// a glance; the list of live blocks confirms it.
#include "engines/MupdfGrowingBlocks.h"

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/ScopedCritSec.h"
#include "base/ThreadPark.h"

namespace {

// reservations start on this boundary (Windows' allocation granularity)
constexpr uintptr_t kReserveAlign = 64 * 1024;
// pages are committed in steps of this many bytes
constexpr size_t kCommitStep = 64 * 1024;

struct BlockHeader {
    BlockHeader* next; // in the live or the kept list
    size_t reserved;   // bytes of address space, header included
    size_t committed;  // bytes committed, header included
    size_t size;       // bytes of the block in use
};

// the block follows its header at this offset, aligned for any type
constexpr size_t kHeaderBytes = 64;
static_assert(sizeof(BlockHeader) <= kHeaderBytes, "header too large");

u8* BlockOf(BlockHeader* h) {
    return (u8*)h + kHeaderBytes;
}

// only a pointer at this offset in its allocation unit can be a block
bool MayBeBlock(const void* p) {
    return ((uintptr_t)p & (kReserveAlign - 1)) == kHeaderBytes;
}

size_t RoundUp(size_t n, size_t step) {
    return (n + step - 1) / step * step;
}

// Lock order: this lock is taken alone; nothing is called with it held
// that could allocate or take another lock.
struct Blocks {
    CRITICAL_SECTION lock;
    BlockHeader* live = nullptr;
    BlockHeader* kept = nullptr;
    int nLive = 0;
    int nKept = 0;
    size_t keptBytes = 0;

    Blocks() {
        InitializeCriticalSection(&lock);
        RegisterParkBlockingLock(&lock);
    }

    // removes h from *list; false when it is not there
    static bool Unlink(BlockHeader** list, BlockHeader* h) {
        for (BlockHeader** pp = list; *pp; pp = &(*pp)->next) {
            if (*pp == h) {
                *pp = h->next;
                h->next = nullptr;
                return true;
            }
        }
        return false;
    }

    bool IsLive(const void* p) {
        if (!MayBeBlock(p)) {
            return false;
        }
        auto h = (BlockHeader*)((u8*)p - kHeaderBytes);
        ScopedCritSec scope(&lock);
        for (BlockHeader* b = live; b; b = b->next) {
            if (b == h) {
                return true;
            }
        }
        return false;
    }

    void AddLive(BlockHeader* h) {
        ScopedCritSec scope(&lock);
        h->next = live;
        live = h;
        nLive++;
    }

    // a kept block with room for need bytes, taken out of the kept list
    BlockHeader* TakeKept(size_t need) {
        ScopedCritSec scope(&lock);
        for (BlockHeader* b = kept; b; b = b->next) {
            if (b->reserved >= need) {
                Unlink(&kept, b);
                nKept--;
                keptBytes -= b->committed;
                return b;
            }
        }
        return nullptr;
    }

    // Takes h off the live list and keeps it when there is room. False
    // when h is not live; *release set when the caller must release it.
    bool Retire(BlockHeader* h, bool* release) {
        ScopedCritSec scope(&lock);
        if (!Unlink(&live, h)) {
            return false;
        }
        nLive--;
        *release = nKept >= kMaxKeptGrowingBlocks || keptBytes + h->committed > kMaxKeptGrowingBytes;
        if (!*release) {
            h->next = kept;
            kept = h;
            nKept++;
            keptBytes += h->committed;
        }
        return true;
    }
};

Blocks& AllBlocks() {
    static Blocks blocks;
    return blocks;
}

void Release(BlockHeader* h) {
    if (!VirtualFree(h, 0, MEM_RELEASE)) {
        logf("growingblocks::Release: VirtualFree failed (%lu)\n", GetLastError());
    }
}

// makes the first need bytes of h usable; false when its reservation is
// too small or memory ran out
bool CommitTo(BlockHeader* h, size_t need) {
    if (need <= h->committed) {
        return true;
    }
    if (need > h->reserved) {
        return false;
    }
    size_t to = RoundUp(need, kCommitStep);
    if (to > h->reserved) {
        to = h->reserved;
    }
    if (!VirtualAlloc((u8*)h + h->committed, to - h->committed, MEM_COMMIT, PAGE_READWRITE)) {
        return false;
    }
    h->committed = to;
    return true;
}

// a new live block of n bytes, a kept one when one has room; null when
// memory ran out
BlockHeader* NewBlock(size_t n) {
    if (n > kMaxGrowingBlock) {
        return nullptr;
    }
    size_t need = kHeaderBytes + n;
    BlockHeader* h = AllBlocks().TakeKept(need);
    if (!h) {
        size_t reserve = RoundUp(need * 4 > kGrowingBlockReserve ? need * 4 : kGrowingBlockReserve, kReserveAlign);
        void* base = VirtualAlloc(nullptr, reserve, MEM_RESERVE, PAGE_NOACCESS);
        if (!base) {
            return nullptr;
        }
        if (((uintptr_t)base & (kReserveAlign - 1)) != 0 ||
            !VirtualAlloc(base, RoundUp(need, kCommitStep), MEM_COMMIT, PAGE_READWRITE)) {
            VirtualFree(base, 0, MEM_RELEASE);
            return nullptr;
        }
        h = (BlockHeader*)base;
        h->reserved = reserve;
        h->committed = RoundUp(need, kCommitStep);
    } else if (!CommitTo(h, need)) {
        Release(h);
        return nullptr;
    }
    h->next = nullptr;
    h->size = n;
    AllBlocks().AddLive(h);
    return h;
}

void FreeBlock(BlockHeader* h) {
    bool release = false;
    if (!AllBlocks().Retire(h, &release)) {
        logf("growingblocks::FreeBlock: not a live block\n");
        return;
    }
    if (release) {
        Release(h);
    }
}

// p is the live block h: grown in place while its reservation has room
void* Resize(BlockHeader* h, size_t n) {
    if (n <= kMaxGrowingBlock && CommitTo(h, kHeaderBytes + n)) {
        h->size = n;
        return BlockOf(h);
    }
    BlockHeader* moved = NewBlock(n);
    if (!moved) {
        return nullptr;
    }
    memcpy(BlockOf(moved), BlockOf(h), h->size < n ? h->size : n);
    FreeBlock(h);
    return BlockOf(moved);
}

} // namespace

namespace growingblocks {

bool TryRealloc(void* p, size_t n, void** res) {
    if (!p) {
        return false;
    }
    if (AllBlocks().IsLive(p)) {
        *res = Resize((BlockHeader*)((u8*)p - kHeaderBytes), n);
        return true;
    }
    if (n < kMinGrowingBlock || n > kMaxGrowingBlock) {
        return false;
    }
    size_t old = _msize(p);
    if (old == (size_t)-1 || n <= old) {
        return false;
    }
    BlockHeader* h = NewBlock(n);
    if (!h) {
        // the heap may still find room
        return false;
    }
    memcpy(BlockOf(h), p, old);
    free(p);
    *res = BlockOf(h);
    return true;
}

bool TryFree(void* p) {
    if (!p || !AllBlocks().IsLive(p)) {
        return false;
    }
    FreeBlock((BlockHeader*)((u8*)p - kHeaderBytes));
    return true;
}

void Trim() {
    Blocks& b = AllBlocks();
    BlockHeader* all = nullptr;
    {
        ScopedCritSec scope(&b.lock);
        all = b.kept;
        b.kept = nullptr;
        b.nKept = 0;
        b.keptBytes = 0;
    }
    while (all) {
        BlockHeader* next = all->next;
        Release(all);
        all = next;
    }
}

int KeptBlocks() {
    ScopedCritSec scope(&AllBlocks().lock);
    return AllBlocks().nKept;
}

size_t KeptBytes() {
    ScopedCritSec scope(&AllBlocks().lock);
    return AllBlocks().keptBytes;
}

int LiveBlocks() {
    ScopedCritSec scope(&AllBlocks().lock);
    return AllBlocks().nLive;
}

} // namespace growingblocks
