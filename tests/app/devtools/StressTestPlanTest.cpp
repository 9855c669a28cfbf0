// The window-free parts of the stress test: the pages and files it visits,
// and its time texts.
#include <gtest/gtest.h>

#include <limits.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/devtools/StressTestFiles.h"
#include "app/devtools/StressTestPlan.h"
#include "base/StrUtil.h"
#include "base/TempFolder.h"
#include "view/PdfMaker.h"

namespace {

std::vector<int> ToVector(const SmallArray<int>& a) {
    std::vector<int> v;
    for (size_t i = 0; i < a.Size(); i++) {
        v.push_back(a[i]);
    }
    return v;
}

// every file the provider hands out until its end, by file name
std::multiset<std::string> Drain(TestFileProvider* p) {
    // A multiset ignores the order of the walk but keeps duplicates, so a file handed out twice
    // makes the comparison fail.
    std::multiset<std::string> names;
    while (char* path = p->NextFile()) {
        const char* name = strrchr(path, '\\');
        // The name points into path, so it has to be copied into the set before path is freed.
        names.insert(name ? name + 1 : path);
        str::Free(path);
    }
    return names;
}

} // namespace

TEST(StressTestPlan, RandomPagesAreDistinctAtMost32AndRepeatWithTheSeed) {
    struct Case {
        int pageCount;
        size_t expected;
    } cases[] = {{0, 0}, {1, 1}, {5, 5}, {100, 32}};
    for (const Case& c : cases) {
        // A fresh generator for each row, so that the call below with the same seed starts from
        // the same state and must give the same pages in the same order.
        StressRandom rnd(7);
        std::vector<int> pages = ToVector(StressPagesToRender(nullptr, c.pageCount, rnd));
        EXPECT_EQ(pages.size(), c.expected) << c.pageCount;
        std::set<int> distinct(pages.begin(), pages.end());
        EXPECT_EQ(distinct.size(), pages.size()) << c.pageCount;
        for (int p : pages) {
            EXPECT_TRUE(p >= 1 && p <= c.pageCount) << p;
        }
        StressRandom again(7);
        EXPECT_EQ(ToVector(StressPagesToRender(nullptr, c.pageCount, again)), pages);
    }
    // shuffled, not in document order
    StressRandom rnd(7);
    // 20 pages are below the limit of 32, so only their order is in question. The fixed seed makes
    // the outcome the same on every run.
    std::vector<int> pages = ToVector(StressPagesToRender(nullptr, 20, rnd));
    EXPECT_FALSE(std::is_sorted(pages.begin(), pages.end()));
}

// every existing page of any range in ascending order, then each range's
// existing pages in the order given
TEST(StressTestPlan, RangesGiveTheirPagesSortedThenAsGiven) {
    SmallArray<BenchPageRange> ranges;
    ranges.Append({3, 4});
    ranges.Append({1, 3});
    ranges.Append({6, INT_MAX});
    StressRandom rnd(1);
    // The first four entries are the sorted pass, where page 3 appears once although two ranges
    // hold it. Then {3, 4} gives 3 4 and {1, 3} gives 1 2 3. The range from 6 adds nothing to a
    // document of 4 pages.
    EXPECT_EQ(ToVector(StressPagesToRender(&ranges, 4, rnd)), (std::vector<int>{1, 2, 3, 4, 3, 4, 1, 2, 3}));
    EXPECT_TRUE(IsInStressRanges(&ranges, 2));
    // Page 5 falls in the gap between {3, 4} and the range that starts at 6. Without a list every
    // page counts as inside.
    EXPECT_FALSE(IsInStressRanges(&ranges, 5));
    EXPECT_TRUE(IsInStressRanges(nullptr, 5));
}

// Larger units are left out until they are reached, and from then on the smaller ones show even at
// zero. 7325 is 2 * 3600 + 2 * 60 + 5.
TEST(StressTestPlan, FormatSecs) {
    struct Case {
        i64 secs;
        const char* text;
    } cases[] = {
        {0, "0 secs"}, {59, "59 secs"}, {61, "1 mins 1 secs"}, {3600, "1 hrs 0 mins 0 secs"}, {7325, "2 hrs 2 mins 5 secs"},
    };
    for (const Case& c : cases) {
        char* s = FormatSecs(c.secs);
        EXPECT_STREQ(s, c.text);
        str::Free(s);
    }
}

TEST(StressTestFiles, FolderProviderHandsOutSupportedFilesOncePerWalk) {
    TempFolder dir;
    CreateDirectoryW((dir.dir + L"\\sub").c_str(), nullptr);
    ASSERT_TRUE(WriteTextPdf(dir.Utf8(L"a.pdf").c_str(), {{"a"}}));
    ASSERT_TRUE(WriteTextPdf(dir.Utf8(L"sub\\b.pdf").c_str(), {{"b"}}));
    // a document under a name no extension test accepts
    ASSERT_TRUE(WriteTextPdf(dir.Utf8(L"odd.dat").c_str(), {{"odd"}}));
    dir.MakeFile(L"notes.xyz");
    dir.MakeFile(L"1000.mobi");
    std::string folder = dir.Utf8();
    using Names = std::multiset<std::string>;

    DirFileProvider plain(folder.c_str(), "*", 0, false, 1);
    EXPECT_EQ(Drain(&plain), (Names{"a.pdf", "b.pdf"}));
    plain.Restart();
    EXPECT_EQ(Drain(&plain), (Names{"a.pdf", "b.pdf"}));

    // a filter lets a document through by its content
    DirFileProvider filtered(folder.c_str(), "*.dat;*.mobi", 0, false, 1);
    // 1000.mobi matches the filter by name but is still not handed out.
    EXPECT_EQ(Drain(&filtered), (Names{"odd.dat"}));

    DirFileProvider random(folder.c_str(), nullptr, 0, true, 3);
    // A null filter selects the same files as "*", and the random order neither loses nor repeats
    // one.
    EXPECT_EQ(Drain(&random), (Names{"a.pdf", "b.pdf"}));

    DirFileProvider limited(folder.c_str(), nullptr, 1, false, 1);
    // Only the count is checked, since which file comes first is not settled here. The limit
    // applies anew after Restart.
    EXPECT_EQ(Drain(&limited).size(), 1u);
    limited.Restart();
    EXPECT_EQ(Drain(&limited).size(), 1u);
}
