/*
 * Exercises StrVec, a list of strings kept in a chain of pages, through its calls and through the
 * page, sort index and size fields it exposes. Two helpers copy a vector into standard ones:
 * PageSizes follows the page chain and Strings uses iteration, so layout and content can be
 * checked apart. Tests build a vector with Append, change it, then look at what is read back and
 * where it is stored. Layout matters because replacing, removing and inserting can reuse bytes,
 * move entries or compact pages. The last test counts the reports that bad indexes cause.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <string>
#include <vector>

#include "base/StrVec.h"
#include "ReportWatch.h"

// Follows next until null, so a vector without pages gives an empty result, and a page whose
// strings were removed still counts.
static std::vector<int> PageSizes(const StrVec& v) {
    std::vector<int> res;
    for (StrVecPage* p = v.first; p; p = p->next) {
        res.push_back(p->pageSize);
    }
    return res;
}

// the strings in iteration order, "<null>" for a null one
static std::vector<std::string> Strings(const StrVec& v) {
    std::vector<std::string> res;
    for (char* s : v) {
        res.push_back(s ? s : "<null>");
    }
    return res;
}

using Strs = std::vector<std::string>;

TEST(StrVec, PagesGrowToSixtyFourKilobytes) {
    StrVec v;
    EXPECT_EQ(v.first, nullptr);
    v.Append("first");
    EXPECT_EQ(PageSizes(v), std::vector<int>{256});
    std::vector<int> want = {256, 1024, 4096, 8192, 16384, 32768, 65536, 65536};
    // The number of strings per page is not assumed: appending goes on until the eighth page
    // exists. The ASSERT ends the test when Append fails, as the loop would otherwise never
    // finish.
    while (PageSizes(v).size() < want.size()) {
        ASSERT_NE(v.Append("a short string"), nullptr);
    }
    EXPECT_EQ(PageSizes(v), want);
    int n = v.Size();
    int i = 0;
    for (char* s : v) {
        ASSERT_STREQ(s, i == 0 ? "first" : "a short string");
        i++;
    }
    EXPECT_EQ(i, n);
}

TEST(StrVec, LongStringGetsAPageOfItsOwnSize) {
    StrVec v;
    v.Append("x");
    std::string big(3000, 'b');
    char* stored = v.Append(big.c_str());
    EXPECT_EQ(PageSizes(v), (std::vector<int>{256, 3048})); // RoundUp(3000 + 9 + 32, 8)
    // A page made to fit one long string does not advance the growth: the next ordinary page is
    // still due to be 1024 bytes.
    EXPECT_EQ(v.nextPageSize, 1024);
    EXPECT_EQ(std::string(stored), big);
    EXPECT_EQ(v.AtSpan(1).len, 3000);

    // with per-string data the entry is bigger
    StrVec d(5);
    // A data size of 5 is rounded up to 8, so the page needs 3000 + 9 + 8 + 32 = 3049 bytes, which
    // rounds up to 3056.
    EXPECT_EQ(d.dataSize, 8);
    d.Append(big.c_str());
    EXPECT_EQ(PageSizes(d), std::vector<int>{3056});

    // refused before it is read
    EXPECT_EQ(v.Append("y", INT_MAX), nullptr);
    EXPECT_EQ(v.Size(), 2);
}

TEST(StrVec, NullStrings) {
    StrVec v;
    // Append gives back the stored string, so null here is the stored value and not a failure;
    // only the size tells the two apart.
    EXPECT_EQ(v.Append(nullptr), nullptr);
    EXPECT_EQ(v.Size(), 1);
    EXPECT_EQ(v.At(0), nullptr);
    EXPECT_EQ(v.AtSpan(0).len, 0);
    v.Reset();
    v.Append("a");
    v.Append(nullptr);
    v.Append("b");
    char* joined = v.Join(",");
    // A null entry adds neither text nor a separator, hence one comma and not two.
    EXPECT_STREQ(joined, "a,b");
    free(joined);
    EXPECT_STREQ(v.JoinTemp(), "ab");
    EXPECT_STREQ(v.JoinTemp(" - "), "a - b");
    EXPECT_TRUE(v.Contains(nullptr));
    EXPECT_FALSE(v.Contains(""));
}

TEST(StrVec, SetAt) {
    StrVec v;
    char* old = v.Append("longer text");
    char* shorter = v.SetAt(0, "short");
    EXPECT_EQ(shorter, old); // written over the old bytes
    EXPECT_STREQ(v.At(0), "short");
    EXPECT_EQ(v.AtSpan(0).len, 5);
    EXPECT_EQ(v.SetAt(0, nullptr), nullptr);
    EXPECT_EQ(v.At(0), nullptr);

    // fill the first page, then give its first string a longer text from the
    // vector itself: compaction must not lose it
    StrVec full;
    // A new vector has no page, so first must be tested before next. The loop stops once a string
    // has opened a second page.
    while (full.first == nullptr || full.first->next == nullptr) {
        full.Append("0123456789");
    }
    int n = full.Size();
    full.SetAt(1, "abc");
    std::string longer(200, 'L');
    full.Append(longer.c_str());
    // n was the size before the long text went in, so At(n) is that text.
    char* res = full.SetAt(0, full.At(n));
    EXPECT_EQ(PageSizes(full).size(), 1u);
    EXPECT_EQ(std::string(res), longer);
    EXPECT_STREQ(full.At(1), "abc");
    EXPECT_STREQ(full.At(2), "0123456789");
    EXPECT_EQ(full.Size(), n + 1);
}

TEST(StrVec, InsertAndRemove) {
    StrVec v;
    for (const char* s : {"a", "b", "c", "d"}) {
        v.Append(s);
    }
    v.InsertAt(1, "x");
    // The first insert made the size 5, so index 5 is the end and this works like an append.
    v.InsertAt(5, "end");
    v.InsertAt(0, nullptr);
    EXPECT_EQ(Strings(v), (Strs{"<null>", "a", "x", "b", "c", "d", "end"}));
    EXPECT_STREQ(v.RemoveAt(2), "x"); // readable until the next change
    EXPECT_EQ(Strings(v), (Strs{"<null>", "a", "b", "c", "d", "end"}));
    // The last string takes the freed place: "end" moves to index 1 and the rest stay put, so the
    // order is not kept.
    EXPECT_STREQ(v.RemoveAtFast(1), "a");
    EXPECT_EQ(Strings(v), (Strs{"<null>", "end", "b", "c", "d"}));
    EXPECT_TRUE(v.Remove("c"));
    EXPECT_FALSE(v.Remove("zz"));
    EXPECT_EQ(Strings(v), (Strs{"<null>", "end", "b", "d"}));

    // inserting into a full page compacts and still succeeds
    StrVec full;
    while (full.first == nullptr || full.first->next == nullptr) {
        full.Append("0123456789");
    }
    int n = full.Size();
    // The string at n - 1 is the one that opened the second page, so the argument points into
    // storage that compaction replaces.
    full.InsertAt(0, full.At(n - 1));
    EXPECT_EQ(full.Size(), n + 1);
    EXPECT_EQ(PageSizes(full).size(), 1u);
    EXPECT_STREQ(full.At(0), "0123456789");
}

TEST(StrVec, ReusedSlotsHaveZeroedData) {
    StrVec v(4);
    for (const char* s : {"a", "b", "c"}) {
        // The data is set to all ones so that a stale slot can be told from a zeroed one.
        v.Append(s);
        *(u32*)v.AtData(v.Size() - 1) = 0xFFFFFFFF;
    }
    v.RemoveAt(0);
    v.Append("d"); // takes the entry slot freed at the end
    EXPECT_EQ(*(u32*)v.AtData(2), 0u);
    v.InsertAt(1, "e"); // the slot of a moved entry
    EXPECT_EQ(*(u32*)v.AtData(1), 0u);
    // "c" was pushed from index 1 to 2 and must bring its own data along.
    EXPECT_EQ(*(u32*)v.AtData(2), 0xFFFFFFFFu);
    v.RemoveAtFast(0);
    v.Append("f");
    EXPECT_EQ(*(u32*)v.AtData(3), 0u);
}

TEST(StrVec, Split) {
    struct Case {
        const char* s;
        const char* sep;
        bool collapse;
        int max;
        Strs want;
    } cases[] = {
        {"a,,b", ",", false, -1, {"a", "", "b"}},
        {"a,,b", ",", true, -1, {"a", "b"}},
        {"a,,b", ",", false, 2, {"a", ",b"}},
        {"a,,b", ",", false, 0, {"a,,b"}}, // max 0 counts as 1
        {"a,b,", ",", false, -1, {"a", "b", ""}},
        {",a,", ",", true, -1, {"a"}},
        {",,", ",", true, -1, {""}}, // the rest is kept while the vector is empty
        {"", ",", false, -1, {""}},
        {"a::b::c", "::", false, 2, {"a", "b::c"}},
        {"abc", "", false, -1, {"abc"}},
        {"abc", nullptr, true, -1, {"abc"}},
    };
    for (const Case& c : cases) {
        StrVec v;
        // Split returns how many strings it added. A max of -1 sets no limit, while 2 leaves the
        // rest unsplit: "a,,b" gives "a" and ",b".
        int n = v.Split(c.s, c.sep, c.collapse, c.max);
        EXPECT_EQ(Strings(v), c.want) << c.s << " collapse " << c.collapse << " max " << c.max;
        EXPECT_EQ(n, (int)c.want.size());
    }
    StrVec v;
    EXPECT_EQ(v.Split(nullptr, ",", false), 0);
    v.Append("x");
    EXPECT_EQ(v.Split(",,", ",", true), 0); // the vector is not empty
}

TEST(StrVec, Sort) {
    StrVec v;
    for (const char* s : {"b", "a", (const char*)nullptr, "c", ""}) {
        v.Append(s);
    }
    v.Sort();
    Strs got = Strings(v);
    // The null and the empty string sort first, but their order between themselves is left open,
    // so the comparison starts at the third.
    EXPECT_EQ(Strs(got.begin() + 2, got.end()), (Strs{"a", "b", "c"}));
    EXPECT_TRUE(v.Contains(nullptr));

    StrVec files;
    for (const char* s : {"file10", "File2", "file1"}) {
        files.Append(s);
    }
    files.SortNatural();
    // Digits compare as numbers and case is ignored: 1, 2, 10.
    EXPECT_EQ(Strings(files), (Strs{"file1", "File2", "file10"}));
    files.Sort();
    // Plain byte order: 'F' (70) comes before 'f' (102).
    EXPECT_EQ(Strings(files), (Strs{"File2", "file1", "file10"}));
    files.SortNoCase();
    EXPECT_EQ(Strings(files), (Strs{"file1", "file10", "File2"}));
}

TEST(StrVec, SortWithDataUsesAnIndex) {
    StrVec v(4);
    const char* names[] = {"pear", "apple", "fig"};
    for (int i = 0; i < 3; i++) {
        v.Append(names[i]);
        *(int*)v.AtData(i) = i;
    }
    StrVecPage* page = v.first;
    v.Sort();
    // The entries stay in their page and only the index is ordered. Data follows it too: "apple"
    // was appended second, so AtData(0) now holds 1.
    EXPECT_EQ(v.first, page);
    EXPECT_NE(v.sortIndex, nullptr);
    EXPECT_EQ(Strings(v), (Strs{"apple", "fig", "pear"}));
    EXPECT_EQ(*(int*)v.AtData(0), 1);
    EXPECT_EQ(*(int*)v.AtData(2), 0);
    EXPECT_EQ(v.Find("fig"), 1);
    EXPECT_TRUE(v.Remove("apple")); // found in sorted order, removed in storage order
    EXPECT_EQ(v.sortIndex, nullptr);
    EXPECT_EQ(Strings(v), (Strs{"pear", "fig"}));
}

TEST(StrVec, FindComparesWholeStrings) {
    StrVec v;
    for (const char* s : {"abc", "ab", "AB", "ab"}) {
        v.Append(s);
    }
    EXPECT_EQ(v.Find(StrSpan("abcd", 2)), 1);
    // The second argument of Find is the index to start from, so the match at 1 is passed over.
    EXPECT_EQ(v.Find("ab", 2), 3);
    EXPECT_EQ(v.Find("ab", 4), -1);
    EXPECT_EQ(v.FindI("Ab"), 1);
    EXPECT_EQ(v.FindI("ABC"), 0);
    EXPECT_EQ(v.AppendIfNotExists("AB"), -1);
    EXPECT_EQ(v.AppendIfNotExists("b"), 4);
    // For Contains the second argument is a length, unlike in Find: three characters of "abcd"
    // equal entry 0.
    EXPECT_TRUE(v.Contains("abcd", 3));
}

TEST(StrVec, CopiesAreCompacted) {
    StrVec v(4);
    for (int i = 0; i < 200; i++) {
        v.Append(std::to_string(i).c_str());
        *(int*)v.AtData(i) = i * 2;
    }
    v.RemoveAt(0);
    StrVec copy(v);
    EXPECT_EQ(PageSizes(copy).size(), 1u);
    EXPECT_EQ(copy.Size(), 199);
    EXPECT_EQ(Strings(copy), Strings(v));
    EXPECT_EQ(*(int*)copy.AtData(198), 398);

    StrVec other;
    other.Append("gone");
    other = v;
    EXPECT_EQ(other.dataSize, 4);
    EXPECT_EQ(Strings(other), Strings(v));
    other = other;
    EXPECT_EQ(other.Size(), 199);
}

TEST(StrVec, IterationSkipsEmptiedPages) {
    StrVec v;
    for (int i = 0; i < 100; i++) {
        v.Append(std::to_string(i).c_str());
    }
    // With a single page the removals below would empty the vector, and got[0] would not exist.
    ASSERT_GE(PageSizes(v).size(), 2u);
    int nFirst = v.first->nStrings;
    for (int i = 0; i < nFirst; i++) {
        v.RemoveAt(0);
    }
    // The emptied page stays at the head of the chain, so At and the iterator have to step over
    // it.
    EXPECT_EQ(v.first->nStrings, 0);
    Strs got = Strings(v);
    ASSERT_EQ((int)got.size(), v.Size());
    EXPECT_EQ(got[0], std::to_string(nFirst));
    EXPECT_STREQ(v.At(0), got[0].c_str());
    auto it = v.begin();
    it += 3;
    EXPECT_EQ(std::string(*it), got[3]);
    EXPECT_EQ(std::string(*it++), got[3]);
    EXPECT_EQ(std::string(it.Span().d), got[4]);
}

TEST(StrVec, BadIndexesAreReported) {
    StrVec v;
    v.Append("a");
    ReportWatch reports;
    EXPECT_EQ(v[-1], nullptr);
    EXPECT_EQ(reports.Last(), "idx < 0");
    EXPECT_EQ(v.At(1), nullptr);
    EXPECT_EQ(v.SetAt(5, "x"), nullptr);
    EXPECT_EQ(v.RemoveAt(-1), nullptr);
    EXPECT_EQ(v.InsertAt(3, "x"), nullptr);
    EXPECT_EQ(v.AtData(0), nullptr);
    EXPECT_EQ(reports.Last(), "dataSize == 0");
    // One report for each of the six bad calls. InsertAt(3) is among them because the size is 1,
    // which makes 1 the last index it could take.
    EXPECT_EQ(reports.Count(), 6);
    EXPECT_EQ(Strings(v), Strs{"a"});
}
