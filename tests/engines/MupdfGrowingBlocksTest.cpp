// Blocks MuPDF grows by realloc: grown in place, their bytes kept through
// every move, safe across threads, told apart from heap blocks, and the
// kept ones handed back when the last document closes.
#include <gtest/gtest.h>

#include <string.h>

#include <thread>
#include <vector>

#include "engines/EngineMupdf.h"
#include "engines/MupdfAllocator.h"
#include "MupdfAllocCalls.h"
#include "engines/MupdfGrowingBlocks.h"

namespace {

// A byte of a pattern that differs per owner and per position. Blocks are
// checked every kStride bytes: the pattern shows a lost or shifted copy
// without touching every page of a large block.
constexpr size_t kStride = 65521;

u8 PatternAt(int owner, size_t i) {
    return (u8)(owner * 31 + i / kStride);
}

// writes the pattern over [from, to)
void Mark(void* p, int owner, size_t from, size_t to) {
    for (size_t i = from - from % kStride; i < to; i += kStride) {
        if (i >= from) {
            ((u8*)p)[i] = PatternAt(owner, i);
        }
    }
    ((u8*)p)[to - 1] = 0xA5;
}

// true when [0, n) still holds the pattern (the last byte excepted)
bool Holds(const void* p, int owner, size_t n) {
    for (size_t i = 0; i + 1 < n; i += kStride) {
        if (((const u8*)p)[i] != PatternAt(owner, i)) {
            return false;
        }
    }
    return true;
}

class MupdfGrowingBlocks : public ::testing::Test {
  protected:
    void SetUp() override {
        mupdfalloc::Trim();
        ASSERT_EQ(growingblocks::LiveBlocks(), 0);
    }
    void TearDown() override {
        mupdfalloc::Trim();
    }
};

} // namespace

// A block doubled from 1 KB to past its reservation: it leaves the heap
// at kMinGrowingBlock, then stays where it is until its reservation is
// full, moves once, and keeps every byte throughout, also when it shrinks.
TEST_F(MupdfGrowingBlocks, GrowsInPlaceAndKeepsItsBytesThroughEveryMove) {
    size_t n = 1024;
    auto p = (u8*)MupdfAllocCall(n);
    ASSERT_NE(p, nullptr);
    Mark(p, 1, 0, n);
    u8* inPlace = nullptr;
    int moves = 0;
    while (n < 2 * kGrowingBlockReserve) {
        size_t grown = n * 2;
        auto q = (u8*)MupdfReallocCall(p, grown);
        ASSERT_NE(q, nullptr) << grown;
        ASSERT_TRUE(Holds(q, 1, n)) << "grown to " << grown;
        if (grown >= kMinGrowingBlock) {
            if (inPlace && q != inPlace) {
                moves++;
            }
            inPlace = q;
        }
        Mark(q, 1, n - 1, grown);
        p = q;
        n = grown;
    }
    // 64 MB of reservation hold blocks up to 64 MB, less the header
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(growingblocks::LiveBlocks(), 1);

    auto shrunk = (u8*)MupdfReallocCall(p, 100 * 1024);
    EXPECT_EQ(shrunk, p);
    EXPECT_TRUE(Holds(shrunk, 1, 100 * 1024));
    MupdfFreeCall(shrunk);
    EXPECT_EQ(growingblocks::LiveBlocks(), 0);
}

// A freed block is kept with its pages, handed to the next growing block,
// and released when the last document closes; a block over the kept bytes
// is released at once.
TEST_F(MupdfGrowingBlocks, KeepsFreedBlocksWithinBoundsUntilTheLastDocumentCloses) {
    void* a = MupdfReallocCall(MupdfAllocCall(16), 2 * kMinGrowingBlock);
    ASSERT_NE(a, nullptr);
    MupdfFreeCall(a);
    EXPECT_EQ(growingblocks::KeptBlocks(), 1);
    EXPECT_GT(growingblocks::KeptBytes(), 2 * kMinGrowingBlock);
    void* b = MupdfReallocCall(MupdfAllocCall(16), 3 * kMinGrowingBlock);
    EXPECT_EQ(b, a);
    EXPECT_EQ(growingblocks::KeptBlocks(), 0);

    void* huge = MupdfReallocCall(MupdfAllocCall(16), kMaxKeptGrowingBytes + 1);
    ASSERT_NE(huge, nullptr);
    MupdfFreeCall(huge);
    EXPECT_EQ(growingblocks::KeptBlocks(), 0);

    std::vector<void*> many;
    for (int i = 0; i < kMaxKeptGrowingBlocks + 2; i++) {
        many.push_back(MupdfReallocCall(MupdfAllocCall(16), kMinGrowingBlock + 1));
    }
    for (void* p : many) {
        MupdfFreeCall(p);
    }
    EXPECT_EQ(growingblocks::KeptBlocks(), kMaxKeptGrowingBlocks);
    EXPECT_LE(growingblocks::KeptBytes(), kMaxKeptGrowingBytes);

    // the last engine to close trims what the allocator keeps
    auto e = new EngineMupdf();
    e->Release();
    EXPECT_EQ(growingblocks::KeptBlocks(), 0);
    EXPECT_EQ(growingblocks::KeptBytes(), 0u);
    MupdfFreeCall(b);
}

// Only blocks it made are taken for growing blocks: not a heap block, not
// memory that merely sits where a block's header would.
TEST_F(MupdfGrowingBlocks, TellsItsBlocksFromOtherMemory) {
    auto region = (u8*)VirtualAlloc(nullptr, 64 * 1024, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(region, nullptr);
    memset(region, 0x5A, 64 * 1024);
    void* res = nullptr;
    EXPECT_FALSE(growingblocks::TryFree(region + 64));
    EXPECT_FALSE(growingblocks::TryRealloc(region + 64, 32, &res));
    VirtualFree(region, 0, MEM_RELEASE);

    void* heap = MupdfAllocCall(1000);
    EXPECT_FALSE(growingblocks::TryFree(heap));
    // a small realloc stays with the heap
    heap = MupdfReallocCall(heap, 2000);
    EXPECT_EQ(growingblocks::LiveBlocks(), 0);
    MupdfFreeCall(heap);
}

// Threads grow blocks of their own at once, and free each other's: no
// block is lost, shared or left live.
TEST_F(MupdfGrowingBlocks, ThreadsGrowAndFreeEachOthersBlocks) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::vector<void*> made[kThreads];
    int failures[kThreads]{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &made, &failures] {
            for (int r = 0; r < kRounds; r++) {
                size_t n = 4096;
                auto p = MupdfAllocCall(n);
                Mark(p, t + 1, 0, n);
                size_t last = kMinGrowingBlock * (size_t)(1 + (r + t) % 6);
                while (n < last && p) {
                    void* q = MupdfReallocCall(p, n * 2);
                    if (!q || !Holds(q, t + 1, n)) {
                        failures[t]++;
                        break;
                    }
                    Mark(q, t + 1, n - 1, n * 2);
                    p = q;
                    n *= 2;
                    std::this_thread::yield();
                }
                if (r % 2) {
                    MupdfFreeCall(p);
                } else {
                    made[t].push_back(p);
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    // each thread frees the next one's blocks
    threads.clear();
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &made] {
            for (void* p : made[(t + 1) % kThreads]) {
                MupdfFreeCall(p);
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
    EXPECT_EQ(growingblocks::LiveBlocks(), 0);
    EXPECT_LE(growingblocks::KeptBlocks(), kMaxKeptGrowingBlocks);
    EXPECT_LE(growingblocks::KeptBytes(), kMaxKeptGrowingBytes);
}
