// Large-block reuse in front of the C heap for MuPDF. Kept blocks are
// found by their size (_msize), so small allocations carry no header and
// take the plain heap path.
#include "engines/MupdfAllocator.h"

#include <malloc.h>
#include <stdlib.h>

#include "base/BaseUtil.h"
#include "base/ScopedCritSec.h"
#include "base/ThreadPark.h"
#include "engines/MupdfGrowingBlocks.h"

namespace {

struct BlockCache {
    CRITICAL_SECTION lock;
    void* blocks[kMupdfMaxCachedBlocks]{};
    size_t sizes[kMupdfMaxCachedBlocks]{};
    int count = 0; // blocks[0] is the oldest
    size_t bytes = 0;
    bool enabled = true;

    BlockCache() {
        InitializeCriticalSection(&lock);
        RegisterParkBlockingLock(&lock);
    }

    void RemoveAt(int i) {
        bytes -= sizes[i];
        for (int j = i + 1; j < count; j++) {
            blocks[j - 1] = blocks[j];
            sizes[j - 1] = sizes[j];
        }
        count--;
    }

    // the smallest kept block of at least n bytes that is not too large,
    // taken out of the cache; null when none fits
    void* Take(size_t n) {
        ScopedCritSec scope(&lock);
        int best = -1;
        for (int i = 0; i < count; i++) {
            if (sizes[i] >= n && sizes[i] / kMupdfMaxBlockSlack <= n && (best < 0 || sizes[i] < sizes[best])) {
                best = i;
            }
        }
        if (best < 0) {
            return nullptr;
        }
        void* p = blocks[best];
        RemoveAt(best);
        return p;
    }

    // Keeps p of size bytes, dropping the oldest blocks to make room.
    // Returns false (p to be freed by the caller) when p cannot be kept.
    bool Put(void* p, size_t size) {
        void* evicted[kMupdfMaxCachedBlocks];
        int nEvicted = 0;
        {
            ScopedCritSec scope(&lock);
            if (!enabled || size > kMupdfMaxCachedBytes) {
                return false;
            }
            while (count > 0 && (count == kMupdfMaxCachedBlocks || bytes + size > kMupdfMaxCachedBytes)) {
                evicted[nEvicted++] = blocks[0];
                RemoveAt(0);
            }
            blocks[count] = p;
            sizes[count] = size;
            count++;
            bytes += size;
        }
        // freed outside the lock: returning memory to the system is slow
        for (int i = 0; i < nEvicted; i++) {
            free(evicted[i]);
        }
        return true;
    }

    // the newest keep blocks stay; the others are freed outside the lock
    void TrimTo(int keep) {
        void* old[kMupdfMaxCachedBlocks];
        int n = 0;
        {
            ScopedCritSec scope(&lock);
            while (count > keep && count > 0) {
                old[n++] = blocks[0];
                RemoveAt(0);
            }
        }
        for (int i = 0; i < n; i++) {
            free(old[i]);
        }
    }
};

BlockCache& Cache() {
    static BlockCache cache;
    return cache;
}

void* AllocBlock(void*, size_t n) {
    if (n >= kMupdfMinCachedBlock) {
        void* p = Cache().Take(n);
        if (p) {
            return p;
        }
    }
    return malloc(n);
}

void FreeBlock(void*, void* p) {
    if (!p || growingblocks::TryFree(p)) {
        return;
    }
    size_t size = _msize(p);
    if (size >= kMupdfMinCachedBlock && Cache().Put(p, size)) {
        return;
    }
    free(p);
}

// realloc keeps its heap semantics, except for a block grown past
// kMinGrowingBlock, which grows in place from then on; a kept block is an
// ordinary heap block, so growing or shrinking one needs nothing special
void* ReallocBlock(void*, void* p, size_t n) {
    void* grown = nullptr;
    if (growingblocks::TryRealloc(p, n, &grown)) {
        return grown;
    }
    return realloc(p, n);
}

fz_alloc_context gAllocContext = {nullptr, AllocBlock, ReallocBlock, FreeBlock};

} // namespace

namespace mupdfalloc {

fz_alloc_context* Context() {
    Cache(); // the lock exists before any thread allocates
    return &gAllocContext;
}

void Trim() {
    TrimToNewest(0);
}

void TrimToNewest(int keep) {
    Cache().TrimTo(keep < 0 ? 0 : keep);
    growingblocks::Trim();
}

void SetCacheEnabled(bool enabled) {
    {
        ScopedCritSec scope(&Cache().lock);
        Cache().enabled = enabled;
    }
    if (!enabled) {
        Trim();
    }
}

size_t CachedBytes() {
    ScopedCritSec scope(&Cache().lock);
    return Cache().bytes;
}

int CachedBlocks() {
    ScopedCritSec scope(&Cache().lock);
    return Cache().count;
}

} // namespace mupdfalloc
