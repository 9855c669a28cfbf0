// MuPDF's allocator with large-block reuse: what it keeps, its bounds,
// its safety across threads, and renders that match with reuse off.
#include <gtest/gtest.h>

#include <string.h>

#include <thread>
#include <vector>

#include "engines/EngineMupdf.h"
#include "engines/MupdfAllocator.h"
#include "MupdfAllocCalls.h"

#include "../TestFixtures.h"
#include "RenderedPixels.h"

namespace {

// starts and ends every test with an empty cache that keeps blocks
class MupdfAllocator : public ::testing::Test {
  protected:
    void SetUp() override {
        mupdfalloc::SetCacheEnabled(true);
        mupdfalloc::Trim();
    }
    void TearDown() override {
        mupdfalloc::SetCacheEnabled(true);
        mupdfalloc::Trim();
    }
};

std::vector<u32> RenderPixels(EngineMupdf* e, int page, float zoom, int quality) {
    e->renderQuality = quality;
    return PixelsOfPageRender(e, page, zoom);
}

} // namespace

TEST_F(MupdfAllocator, ReusesLargeFreedBlocksOnly) {
    void* small = MupdfAllocCall(kMupdfMinCachedBlock - 1);
    ASSERT_NE(small, nullptr);
    MupdfFreeCall(small);
    EXPECT_EQ(mupdfalloc::CachedBlocks(), 0);

    void* big = MupdfAllocCall(4 * kMupdfMinCachedBlock);
    ASSERT_NE(big, nullptr);
    MupdfFreeCall(big);
    EXPECT_EQ(mupdfalloc::CachedBlocks(), 1);
    // a request far smaller than the kept block does not pin it
    void* other = MupdfAllocCall(kMupdfMinCachedBlock);
    EXPECT_NE(other, big);
    EXPECT_EQ(mupdfalloc::CachedBlocks(), 1);
    void* again = MupdfAllocCall(4 * kMupdfMinCachedBlock - 100);
    EXPECT_EQ(again, big);
    EXPECT_EQ(mupdfalloc::CachedBlocks(), 0);
    EXPECT_EQ(mupdfalloc::CachedBytes(), 0u);
    MupdfFreeCall(again);
    MupdfFreeCall(other);
    mupdfalloc::Trim();
    EXPECT_EQ(mupdfalloc::CachedBlocks(), 0);
    EXPECT_EQ(mupdfalloc::CachedBytes(), 0u);
}

TEST_F(MupdfAllocator, StaysWithinItsBounds) {
    // more blocks than it keeps
    std::vector<void*> blocks;
    for (int i = 0; i < kMupdfMaxCachedBlocks + 3; i++) {
        blocks.push_back(MupdfAllocCall(kMupdfMinCachedBlock + (size_t)i * 4096));
    }
    for (void* p : blocks) {
        MupdfFreeCall(p);
    }
    EXPECT_EQ(mupdfalloc::CachedBlocks(), kMupdfMaxCachedBlocks);
    // the newest are kept
    void* newest = MupdfAllocCall(kMupdfMinCachedBlock + (size_t)(kMupdfMaxCachedBlocks + 2) * 4096);
    EXPECT_EQ(newest, blocks.back());
    MupdfFreeCall(newest);

    // more bytes than it keeps: a block over the cap is never kept, and
    // big blocks push out older ones
    mupdfalloc::Trim();
    void* huge = MupdfAllocCall(kMupdfMaxCachedBytes + 1);
    ASSERT_NE(huge, nullptr);
    MupdfFreeCall(huge);
    EXPECT_EQ(mupdfalloc::CachedBlocks(), 0);
    void* a = MupdfAllocCall(kMupdfMaxCachedBytes / 2);
    void* b = MupdfAllocCall(kMupdfMaxCachedBytes / 2);
    void* c = MupdfAllocCall(kMupdfMaxCachedBytes / 2);
    MupdfFreeCall(a);
    MupdfFreeCall(b);
    MupdfFreeCall(c);
    EXPECT_LE(mupdfalloc::CachedBytes(), kMupdfMaxCachedBytes);
    EXPECT_EQ(mupdfalloc::CachedBlocks(), 2);

    // with reuse off nothing is kept
    mupdfalloc::SetCacheEnabled(false);
    EXPECT_EQ(mupdfalloc::CachedBlocks(), 0);
    MupdfFreeCall(MupdfAllocCall(4 * kMupdfMinCachedBlock));
    EXPECT_EQ(mupdfalloc::CachedBlocks(), 0);
}

// Threads take and give back blocks at once: no block may be handed to
// two owners, which would show as another thread's fill pattern.
TEST_F(MupdfAllocator, NoBlockHasTwoOwnersAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    int failures[kThreads]{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &failures] {
            for (int r = 0; r < kRounds; r++) {
                size_t n = kMupdfMinCachedBlock + (size_t)((r * 7 + t) % 5) * 65536;
                auto p = (u8*)MupdfAllocCall(n);
                if (!p) {
                    failures[t]++;
                    continue;
                }
                memset(p, t + 1, n);
                std::this_thread::yield();
                for (size_t i = 0; i < n; i += 4093) {
                    if (p[i] != (u8)(t + 1)) {
                        failures[t]++;
                        break;
                    }
                }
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
    EXPECT_LE(mupdfalloc::CachedBlocks(), kMupdfMaxCachedBlocks);
    EXPECT_LE(mupdfalloc::CachedBytes(), kMupdfMaxCachedBytes);
}

// Reused blocks hold the previous render's bytes: pages rendered on them
// must match renders on fresh memory, byte for byte.
TEST_F(MupdfAllocator, RendersMatchWithReuseOff) {
    struct Case {
        const char* file;
        int page;
        float zoom;
        int quality;
    };
    const Case cases[] = {
        {"engine.pdf", 1, 4.f, 1}, {"engine.pdf", 2, 3.f, 2}, {"engine.pdf", 3, 5.f, 0},
        {"textlinks.pdf", 1, 3.f, 1},
    };
    mupdfalloc::SetCacheEnabled(false);
    std::vector<std::vector<u32>> fresh;
    for (const Case& c : cases) {
        auto e = new EngineMupdf();
        ASSERT_TRUE(e->Load(FixturePath(c.file).c_str(), nullptr)) << c.file;
        fresh.push_back(RenderPixels(e, c.page, c.zoom, c.quality));
        ASSERT_FALSE(fresh.back().empty()) << c.file << " page " << c.page;
        e->Release();
    }
    mupdfalloc::SetCacheEnabled(true);
    // twice, so that the second round draws on the first round's blocks
    for (int round = 0; round < 2; round++) {
        for (size_t i = 0; i < std::size(cases); i++) {
            const Case& c = cases[i];
            auto e = new EngineMupdf();
            ASSERT_TRUE(e->Load(FixturePath(c.file).c_str(), nullptr)) << c.file;
            // a render of another page first leaves its bytes in the blocks
            RenderPixels(e, c.page == 1 ? e->PageCount() : 1, c.zoom * 1.1f, c.quality);
            EXPECT_TRUE(RenderPixels(e, c.page, c.zoom, c.quality) == fresh[i])
                << c.file << " page " << c.page << " round " << round;
            EXPECT_GT(mupdfalloc::CachedBlocks(), 0);
            // keep the engine alive until here: the last engine's close trims
            e->Release();
        }
    }
}

TEST_F(MupdfAllocator, TrimmingKeepsTheNewestBlocks) {
    std::vector<void*> blocks;
    for (int i = 0; i < 4; i++) {
        blocks.push_back(MupdfAllocCall(kMupdfMinCachedBlock << i));
    }
    for (void* p : blocks) {
        MupdfFreeCall(p);
    }
    ASSERT_EQ(mupdfalloc::CachedBlocks(), 4);
    mupdfalloc::TrimToNewest(2);
    EXPECT_EQ(mupdfalloc::CachedBlocks(), 2);
    EXPECT_EQ(mupdfalloc::CachedBytes(), (size_t)(kMupdfMinCachedBlock << 2) + (kMupdfMinCachedBlock << 3));
    // the last freed is what a next request of its size gets
    void* again = MupdfAllocCall(kMupdfMinCachedBlock << 3);
    EXPECT_EQ(again, blocks.back());
    MupdfFreeCall(again);
    mupdfalloc::TrimToNewest(2);
    EXPECT_EQ(mupdfalloc::CachedBlocks(), 2) << "fewer than keep: nothing goes";
    mupdfalloc::Trim();
}
