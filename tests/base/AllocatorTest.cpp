/*
 * Checks the allocators of the base library: the static calls that take an allocator or null, the
 * pool, the pool each thread has for temporary memory, the private heap, and the rounding and
 * array helpers. The pool tests compare returned addresses and block fields with the pool's
 * layout: a block header, then allocations growing upwards in steps of 16 bytes, with a 4-byte
 * index entry for each taken from the same block. The helpers below compute where that area starts
 * and recognise the pattern that a poisoning reset leaves. The temporary pool outlives a single
 * test on the main thread, so tests that use it must not count on finding it empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/Allocator.h"
#include "base/HeapAllocator.h"
#include "base/MemUtil.h"
#include "base/PoolAllocator.h"
#include "base/TempAllocator.h"
#include "ReportWatch.h"

namespace {

// The block structure rounded up to the pool's alignment, so that the first allocation behind it
// is aligned too. It comes to 96 bytes here: a block of 4096 has 4000 left.
size_t HeaderSize() {
    return RoundUp(sizeof(PoolAllocator::Block), kPoolAllocatorAlign);
}

char* AreaStart(PoolAllocator::Block* b) {
    return (char*)b + HeaderSize();
}

bool IsAligned(void* p) {
    return ((uintptr_t)p % kPoolAllocatorAlign) == 0;
}

// Compares 16 bytes at a time, the pattern's closing zero included. So n has to be a multiple of
// 16, or the last step reads beyond it, and p has to lie where a repeat of the pattern begins.
bool HoldsPoison(const char* p, size_t n) {
    static const char kPattern[] = "dea_dea_dea_dea"; // 15 chars and a zero
    for (size_t i = 0; i < n; i += 16) {
        if (memcmp(p + i, kPattern, 16) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(Allocator, NullAllocatorUsesCHeap) {
    char* p = (char*)Allocator::Alloc(nullptr, 8);
    ASSERT_NE(p, nullptr);
    memcpy(p, "abcdefg", 8);
    // Growing from 8 to 1000 bytes may move the block, so p is replaced and the text is checked at
    // the new address.
    p = (char*)Allocator::Realloc(nullptr, p, 1000);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abcdefg");
    Allocator::Free(nullptr, p);
    Allocator::Free(nullptr, nullptr);

    u8* z = (u8*)Allocator::AllocZero(nullptr, 64);
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(z[i], 0);
    }
    // Plain free fits because a null allocator stands for the C heap.
    free(z);
}

TEST(Allocator, MemDupAddsZeroBytes) {
    PoolAllocator pool;
    EXPECT_EQ(Allocator::MemDup(&pool, nullptr, 5, 2), nullptr);
    // reused pool memory is not zeroed: dirty it first
    memset(pool.Alloc(64), 0x55, 64);
    // Hands the same bytes out again, so the two zeros behind "abc" can only come from MemDup
    // itself.
    pool.Reset();
    char* d = (char*)Allocator::MemDup(&pool, "abc", 3, 2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(memcmp(d, "abc\0\0", 5), 0);

    EXPECT_EQ(MemDup(nullptr, 3, 1), nullptr);
    char* h = (char*)MemDup("xy", 2, 3);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(memcmp(h, "xy\0\0\0", 5), 0);
    EXPECT_TRUE(MemEq(h, "xy", 2));
    EXPECT_FALSE(MemEq(h, "xz", 2));
    free(h);
}

TEST(PoolAllocator, SmallAllocationsShareOneAlignedBlock) {
    PoolAllocator pool;
    void* a = pool.Alloc(0);
    void* b = pool.Alloc(1);
    void* c = pool.Alloc(17);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(pool.firstBlock, pool.currBlock);
    EXPECT_EQ(pool.firstBlock->size, 4096 - HeaderSize());
    // a zero-size allocation takes no room but still has an index entry
    EXPECT_EQ(a, AreaStart(pool.firstBlock));
    EXPECT_EQ(b, a);
    // One byte is rounded up to 16, so the next allocation starts 16 bytes on.
    EXPECT_EQ((char*)c, (char*)b + 16);
    EXPECT_TRUE(IsAligned(c));
    EXPECT_EQ(pool.nAllocs, 3);
    EXPECT_EQ(pool.firstBlock->nAllocs, 3u);

    EXPECT_EQ(pool.At(0), a);
    EXPECT_EQ(pool.At(2), c);
}

TEST(PoolAllocator, AtFindsAllocationsAcrossBlocksAndRejectsBadIndexes) {
    PoolAllocator pool;
    pool.minBlockSize = 256;
    void* ptrs[20];
    for (void*& p : ptrs) {
        // Each request takes 48 bytes and a 4-byte index entry. Twenty of them need 1040 bytes,
        // far more than one 256-byte block, so At has to walk a chain of blocks.
        p = pool.Alloc(40);
    }
    ASSERT_NE(pool.firstBlock->next, nullptr);
    for (int i = 0; i < (int)dimof(ptrs); i++) {
        EXPECT_EQ(pool.At(i), ptrs[i]) << i;
    }

    ReportWatch reports;
    // The valid indexes are 0 to 19. One past the end and a negative one each give null and one
    // report.
    EXPECT_EQ(pool.At(20), nullptr);
    EXPECT_EQ(pool.At(-1), nullptr);
    EXPECT_EQ(reports.Count(), 2);
    EXPECT_EQ(reports.Last(), "i < 0 || i >= nAllocs");
}

TEST(PoolAllocator, LargeRequestGetsExactBlockThatItFills) {
    PoolAllocator pool;
    pool.Alloc(8);
    void* big = pool.Alloc(5000);
    PoolAllocator::Block* b = pool.currBlock;
    ASSERT_NE(b, pool.firstBlock);
    // 5000 is rounded to 5008. The further 100 bytes are the 96 of the header and 4 for the index
    // entry, 5108 in all.
    size_t total = RoundUp((size_t)5000, kPoolAllocatorAlign) + 100;
    EXPECT_EQ(b->size + HeaderSize(), total);
    EXPECT_EQ(big, AreaStart(b));
    // allocation plus its 4-byte index entry use the whole area
    EXPECT_EQ(b->freeSpace, b->end);
    EXPECT_EQ(pool.At(1), big);
}

TEST(PoolAllocator, ResetOfOneBlockKeepsItWithoutPoison) {
    PoolAllocator pool;
    char* p = (char*)pool.Alloc(32);
    memcpy(p, "keep", 5);
    PoolAllocator::Block* first = pool.firstBlock;
    pool.Reset(true);
    EXPECT_EQ(pool.firstBlock, first);
    EXPECT_EQ(pool.currBlock, first);
    EXPECT_EQ(pool.nAllocs, 0);
    EXPECT_STREQ(p, "keep");
    // The reset moved the free space back to the start of the block, so the same address is handed
    // out again.
    EXPECT_EQ(pool.Alloc(16), p);
}

TEST(PoolAllocator, ResetOfSeveralBlocksPoisonsAndKeepsFirst) {
    PoolAllocator pool;
    pool.minBlockSize = 256;
    char* p1 = (char*)pool.Alloc(100);
    memset(p1, 'x', 100);
    pool.Alloc(200); // does not fit: second block
    PoolAllocator::Block* first = pool.firstBlock;
    ASSERT_NE(first->next, nullptr);

    pool.Reset(true);
    EXPECT_EQ(pool.firstBlock, first);
    EXPECT_EQ(pool.currBlock, first);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(pool.nAllocs, 0);
    // The 100 bytes asked for were rounded to 112, which is seven whole repeats of the pattern.
    EXPECT_TRUE(HoldsPoison(p1, 112));
    EXPECT_EQ(pool.Alloc(8), p1);

    pool.FreeAll();
    EXPECT_EQ(pool.firstBlock, nullptr);
    EXPECT_EQ(pool.currBlock, nullptr);
    pool.Reset(); // nothing to do, nothing to report
    EXPECT_NE(pool.Alloc(8), nullptr);
}

TEST(PoolAllocator, ReusesBlockWhileRequestAndIndexEntryFit) {
    PoolAllocator pool;
    PoolAllocator::Block* b = nullptr;
    // a 4096 block holds 4000 bytes of allocations and index entries
    pool.Alloc(3984);
    b = pool.firstBlock;
    // 4000 less 3984 and its 4-byte index entry leaves 12.
    EXPECT_EQ(b->end - b->freeSpace, 12);
    // three more index entries fill it to the byte
    for (int i = 0; i < 3; i++) {
        pool.Alloc(0);
    }
    EXPECT_EQ(b->end - b->freeSpace, 0);
    EXPECT_EQ(pool.currBlock, b);
    // Even a request for no bytes needs 4 for its index entry. None are left, so a second block is
    // linked behind the first.
    pool.Alloc(0);
    ASSERT_NE(pool.currBlock, b);
    EXPECT_EQ(b->next, pool.currBlock);
    EXPECT_EQ(pool.nAllocs, 5);
}

TEST(PoolAllocator, ResetWithoutPoisonLeavesMemoryAsItWas) {
    PoolAllocator pool;
    pool.minBlockSize = 256;
    char* p = (char*)pool.Alloc(100);
    memset(p, 'x', 100);
    pool.Alloc(200);
    ASSERT_NE(pool.firstBlock->next, nullptr);
    pool.Reset(false);
    EXPECT_EQ(pool.firstBlock->next, nullptr);
    // p may still be read because the reset releases only the later blocks, not the first.
    EXPECT_EQ(p[0], 'x');
    EXPECT_EQ(p[99], 'x');
}

// A size whose rounding to 16, or whose block (size + 100 bytes), wraps
// around size_t is refused like any request the heap cannot meet, and the
// pool stays usable.
TEST(PoolAllocator, RequestsBeyondTheHeapFailAndChangeNothing) {
    // With a 64-bit size_t, SIZE_MAX and SIZE_MAX - 5 round up to 0, which would pass for an empty
    // request. SIZE_MAX - 60 survives the rounding but wraps to 52 once 100 is added. The first
    // and last do not wrap and are simply too large for the heap.
    const size_t sizes[] = {(size_t)1 << 62, SIZE_MAX, SIZE_MAX - 5, SIZE_MAX - 60, SIZE_MAX - 116};
    PoolAllocator pool;
    void* first = pool.Alloc(16);
    PoolAllocator::Block* b = pool.firstBlock;
    char* freeSpace = b->freeSpace;
    for (size_t size : sizes) {
        EXPECT_EQ(pool.Alloc(size), nullptr) << size;
        EXPECT_EQ(pool.nAllocs, 1) << size;
        EXPECT_EQ(pool.firstBlock, b);
        EXPECT_EQ(pool.currBlock, b);
        EXPECT_EQ(b->next, nullptr);
        EXPECT_EQ(b->freeSpace, freeSpace);
    }
    EXPECT_EQ(pool.Alloc(16), (char*)first + 16);
}

TEST(PoolAllocator, ThreadsSharingOnePoolGetDistinctMemory) {
    PoolAllocator pool;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    struct Job {
        PoolAllocator* pool;
        void* got[kPerThread];
    };
    // Static, as 8000 pointers are a lot for the stack.
    static Job jobs[kThreads];
    HANDLE threads[kThreads];
    for (int t = 0; t < kThreads; t++) {
        jobs[t].pool = &pool;
        threads[t] = CreateThread(
            nullptr, 0,
            [](void* arg) -> DWORD {
                Job* job = (Job*)arg;
                for (void*& p : job->got) {
                    p = job->pool->Alloc(24);
                }
                return 0;
            },
            &jobs[t], 0, nullptr);
        ASSERT_NE(threads[t], nullptr);
    }
    // All threads must have ended before the count and the pointers are read without a lock.
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (HANDLE h : threads) {
        CloseHandle(h);
    }
    EXPECT_EQ(pool.nAllocs, kThreads * kPerThread);
    std::vector<void*> all;
    for (Job& job : jobs) {
        all.insert(all.end(), job.got, job.got + kPerThread);
    }
    // Sorting puts null pointers first and equal ones side by side, so the two checks below find a
    // failed allocation and memory given out twice.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.front() != nullptr, true);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// a pool cannot grow a block in place: going on would corrupt memory
TEST(PoolAllocatorDeathTest, ReallocEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so its end does not stop the other tests.
    EXPECT_DEATH(
        {
            PoolAllocator pool;
            pool.Realloc(pool.Alloc(8), 100);
        },
        "");
}

static DWORD WINAPI GetTempAllocatorThread(void* out) {
    *(PoolAllocator**)out = GetTempAllocator();
    // Frees this thread's pool, so the address passed out may only be compared, not used.
    DestroyTempAllocator();
    return 0;
}

TEST(TempAllocator, EachThreadHasItsOwnLazyPool) {
    PoolAllocator* mine = GetTempAllocator();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine, GetTempAllocator());
    EXPECT_EQ(mine->minBlockSize, kTempAllocatorBlockSize);

    PoolAllocator* other = nullptr;
    HANDLE h = CreateThread(nullptr, 0, GetTempAllocatorThread, &other, 0, nullptr);
    ASSERT_NE(h, nullptr);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

TEST(TempAllocator, ResetKeepsFirstBlockAndDestroyStartsOver) {
    PoolAllocator* pool = GetTempAllocator();
    // Clears what earlier tests left in this thread's pool, so that the next allocation is at the
    // start of its first block.
    ResetTempAllocator();
    char* first = (char*)pool->Alloc(16);
    pool->Alloc(200 * 1024);
    ResetTempAllocator();
    EXPECT_EQ(pool->firstBlock->next, nullptr);
    EXPECT_EQ(pool->Alloc(16), first);

    // From here on the old pool pointer is dangling. The next GetTempAllocator makes a new pool,
    // which has no block until something is allocated.
    DestroyTempAllocator();
    ResetTempAllocator(); // no pool: nothing happens
    PoolAllocator* fresh = GetTempAllocator();
    EXPECT_EQ(fresh->nAllocs, 0);
    EXPECT_EQ(fresh->firstBlock, nullptr);
}

TEST(HeapAllocator, AllocatesFromItsOwnHeap) {
    HeapAllocator a(64 * 1024);
    ASSERT_NE(a.heap, nullptr);
    char* p = (char*)Allocator::Alloc(&a, 10);
    ASSERT_NE(p, nullptr);
    memcpy(p, "123456789", 10);
    p = (char*)Allocator::Realloc(&a, p, 100000);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "123456789");
    // Asks Windows whether p is a sound block of this very heap, which memory from the C heap
    // would not be.
    EXPECT_NE(HeapValidate(a.heap, 0, p), FALSE);
    Allocator::Free(&a, p);

    // realloc of nothing allocates, like the C heap
    void* q = a.Realloc(nullptr, 16);
    EXPECT_NE(q, nullptr);
    // blocks still allocated go with the heap
}

TEST(MemUtil, RoundUp) {
    EXPECT_EQ(RoundUp(7, 1), 7);
    // An alignment of 0 leaves the number as it is, negative ones too, instead of dividing by
    // zero.
    EXPECT_EQ(RoundUp(7, 0), 7);
    EXPECT_EQ(RoundUp(-3, 0), -3);
    EXPECT_EQ(RoundUp(7, 4), 8);
    EXPECT_EQ(RoundUp(8, 4), 8);
    EXPECT_EQ(RoundUp((size_t)17, (size_t)16), 32u);
    EXPECT_EQ(RoundUp((size_t)0, 16), 0u);
    EXPECT_EQ(RoundUp((size_t)5, 1), 5u);
}

TEST(MemUtil, RoundToPowerOf2) {
    const size_t twoTo63 = (size_t)1 << 63;
    // 0 gives 1, and a power of two stays itself. Above 2 to the 63rd no larger power fits into
    // size_t, so the result is SIZE_MAX.
    struct {
        size_t n, expected;
    } cases[] = {
        {0, 1}, {1, 1}, {2, 2}, {5, 8}, {4096, 4096}, {4097, 8192}, {twoTo63, twoTo63}, {twoTo63 + 1, SIZE_MAX},
    };
    for (auto& c : cases) {
        EXPECT_EQ(RoundToPowerOf2(c.n), c.expected) << c.n;
    }
}

TEST(MemUtil, AllocArrayIsZeroed) {
    int* a = AllocArray<int>(100);
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(a[i], 0);
    }
    free(a);
}
