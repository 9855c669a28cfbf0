/*
 * Checks the growing string builders Str and WStr: when text moves from the buffer inside the
 * object to an allocated block, how large that block is, and who owns it after a steal or a copy.
 * The tests read els, buf, cap and nReallocs directly, because these choices do not show in the
 * text itself. The allocators below count requests or refuse them, and ReportWatch catches the
 * soft assertions for bad indexes and failed growth.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Allocator.h"
#include "base/Atomic.h"
#include "base/PoolAllocator.h"
#include "base/Str.h"
#include "ReportWatch.h"

namespace {

// Fails every request, to drive the builders' growth failure path.
class FailingAllocator : public Allocator {
  public:
    // Failed requests are counted too.
    int nCalls = 0;
    void* Alloc(size_t) override {
        nCalls++;
        return nullptr;
    }
    void* Realloc(void*, size_t) override {
        nCalls++;
        return nullptr;
    }
    // Nothing to release, since no request ever succeeded.
    void Free(void*) override {
    }
};

// Counts what passes through to the C heap.
class CountingAllocator : public Allocator {
  public:
    // Kept apart so that a test can tell a fresh block from a resized one.
    int nAllocs = 0;
    int nReallocs = 0;
    int nFrees = 0;
    void* Alloc(size_t size) override {
        nAllocs++;
        return malloc(size);
    }
    void* Realloc(void* mem, size_t size) override {
        nReallocs++;
        return realloc(mem, size);
    }
    void Free(void* mem) override {
        nFrees++;
        free(mem);
    }
};

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

} // namespace

TEST(Str, StaysInlineUpTo31CharsThenGrowsToHeap) {
    Str s;
    EXPECT_EQ(s.cap, 1u); // hint 0 plus one
    std::string text = Repeat('a', 31);
    ASSERT_TRUE(s.Append(text.c_str()));
    // els points at the current storage, so equality with buf means that the text is still inside
    // the object.
    EXPECT_EQ(s.els, s.buf);
    EXPECT_EQ(s.nReallocs, 0u);

    ASSERT_TRUE(s.AppendChar('b'));
    EXPECT_NE(s.els, s.buf);
    // The first block holds 32 chars and is full at once, which is why the next char doubles it to
    // 64.
    EXPECT_EQ(s.cap, 32u);
    EXPECT_EQ(s.nReallocs, 1u);
    EXPECT_EQ(std::string(s.Get()), text + "b");

    // later growth doubles
    ASSERT_TRUE(s.AppendChar('c'));
    EXPECT_EQ(s.cap, 64u);
    EXPECT_EQ(s.nReallocs, 2u);
}

TEST(Str, CapacityHintSizesFirstHeapBlock) {
    Str s(100);
    ASSERT_TRUE(s.Append(Repeat('x', 32).c_str()));
    EXPECT_EQ(s.cap, 101u);
    EXPECT_EQ(s.nReallocs, 1u);
    // 32 and 69 chars make 101, exactly the capacity, so the block is filled without growing
    // again.
    ASSERT_TRUE(s.Append(Repeat('y', 69).c_str()));
    EXPECT_EQ(s.nReallocs, 1u);
}

// a pool never reallocates, so a builder on it must fit its hint
TEST(Str, OnPoolWithHintAllocatesOnce) {
    PoolAllocator pool;
    // The 32nd char moves the text into one block sized by the hint, which has room for the 150
    // chars. A smaller hint would force a second growth.
    Str s(200, &pool);
    for (int i = 0; i < 150; i++) {
        ASSERT_TRUE(s.AppendChar((char)('a' + i % 26)));
    }
    EXPECT_EQ(s.nReallocs, 1u);
    EXPECT_EQ(pool.nAllocs, 1);
    EXPECT_EQ(s.Size(), 150u);
}

TEST(Str, ShrunkTextStaysInHeapBlock) {
    Str s;
    s.Append(Repeat('z', 40).c_str());
    char* block = s.els;
    EXPECT_EQ(s.RemoveAt(5, 35), 'z');
    EXPECT_EQ(s.Size(), 5u);
    EXPECT_EQ(s.els[5], 0);
    // The old tail is cleared up to its last char, not just cut off by one zero.
    EXPECT_EQ(s.els[39], 0);
    s.Append("!");
    // Six chars would fit the inline buffer, but a builder that has a block keeps using it.
    EXPECT_EQ(s.els, block);
    EXPECT_STREQ(s.Get(), "zzzzz!");
}

TEST(Str, AppendForms) {
    Str s;
    // Null, empty and zero-length input succeed and add nothing. False is left for failed growth.
    EXPECT_TRUE(s.Append((const char*)nullptr));
    EXPECT_TRUE(s.Append(""));
    EXPECT_TRUE(s.Append("abc", 0));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.Append("xyz", 2));
    EXPECT_TRUE(s.Append(StrSpan("-span-", 5)));
    EXPECT_TRUE(s.Append(StrSpan("|rest", -1)));
    EXPECT_TRUE(s.Append(ByteSlice()));
    EXPECT_TRUE(s.Append(ByteSlice("[bs]")));
    const u8 raw[] = {'#', '#'};
    EXPECT_TRUE(s.Append(raw, 2));
    Str other("+other");
    EXPECT_TRUE(s.Append(other));
    EXPECT_TRUE(s.AppendFmt("<%d>", 5));
    EXPECT_STREQ(s.Get(), "xy-span|rest[bs]##+other<5>");

    EXPECT_TRUE(s.InsertAt(0, '^'));
    // Index 3 counts the '^' inserted just before: "^xy-" becomes "^xy_-".
    EXPECT_TRUE(s.InsertAt(3, '_'));
    EXPECT_EQ(std::string(s.Get(), 5), "^xy_-");
    EXPECT_TRUE(s.Set("new"));
    EXPECT_STREQ(s.Get(), "new");
}

TEST(Str, AccessAndRemoval) {
    Str s("ab");
    EXPECT_EQ(s.LastChar(), 'b');
    EXPECT_EQ(*s.Last(), 'b');
    EXPECT_EQ(s[1], 'b');
    s[0u] = 'A';
    EXPECT_EQ(s.RemoveLast(), 'b');
    EXPECT_EQ(s.RemoveLast(), 'A');
    // Removing from an empty builder yields 0, so a caller can't tell this from a removed zero
    // char.
    EXPECT_EQ(s.RemoveLast(), 0);
    EXPECT_EQ(s.LastChar(), 0);

    ReportWatch reports;
    s.Append("xy");
    // With two chars, index 2 is the place of the closing zero and already counts as out of range.
    s.At((size_t)2);
    EXPECT_EQ(reports.Last(), "idx >= (u32)len");
    // A negative index fails two checks, because as an unsigned number it is also past the end.
    // Together with the report above that makes three.
    s.At(-1);
    EXPECT_EQ(reports.Count(), 3); // "idx < 0", then the bound
    s.Reset();
    s.Last();
    EXPECT_EQ(reports.Last(), "0 == len");
}

TEST(Str, Contains) {
    Str s("hello world");
    EXPECT_TRUE(s.Contains("o w"));
    // The length limits the searched text to "world".
    EXPECT_TRUE(s.Contains("worldly", 5));
    EXPECT_FALSE(s.Contains("worldly"));
    EXPECT_FALSE(s.Contains(""));
    EXPECT_FALSE(s.Contains(nullptr));
}

TEST(Str, StealDataLeavesBuilderEmptyAndUsable) {
    CountingAllocator counting;
    Str inlineText(0, &counting);
    inlineText.Append("abc");
    // Text in the inline buffer is part of the object and can't be given away, so StealData has to
    // copy it.
    char* d = inlineText.StealData();
    EXPECT_STREQ(d, "abc");
    EXPECT_EQ(counting.nAllocs, 1); // the copy came from the builder's allocator
    EXPECT_TRUE(inlineText.IsEmpty());
    EXPECT_EQ(inlineText.els, inlineText.buf);
    inlineText.Append("again");
    EXPECT_STREQ(inlineText.Get(), "again");
    // The copy goes back to the allocator that made it.
    counting.Free(d);

    Str heapText;
    heapText.Append(Repeat('h', 50).c_str());
    char* block = heapText.els;
    ByteSlice bs = heapText.StealAsByteSlice();
    EXPECT_EQ(bs.d, (u8*)block); // handed over, not copied
    EXPECT_EQ(bs.size, 50u);
    EXPECT_TRUE(heapText.IsEmpty());
    // This builder had no allocator set, so its block is from the C heap and now belongs to the
    // caller.
    free(bs.d);

    PoolAllocator pool;
    Str viaPool;
    viaPool.Append(Repeat('p', 40).c_str());
    // The heap block does not belong to the pool, so the text is copied into it. The pool owns the
    // copy, and it is not freed here.
    char* copy = viaPool.StealData(&pool);
    EXPECT_EQ(pool.nAllocs, 1);
    EXPECT_EQ(strlen(copy), 40u);
    EXPECT_TRUE(viaPool.IsEmpty());
}

TEST(Str, CopiesLiveOnCHeap) {
    CountingAllocator counting;
    Str s(0, &counting);
    s.Append(Repeat('c', 40).c_str());
    Str copy(s);
    EXPECT_EQ(copy.allocator, nullptr);
    EXPECT_STREQ(copy.Get(), s.Get());

    Str assigned(0, &counting);
    // Assignment copies the text but keeps the target's own allocator, so its existing and later
    // blocks stay with the same owner.
    assigned = copy;
    EXPECT_EQ(assigned.allocator, &counting);
    EXPECT_STREQ(assigned.Get(), s.Get());
    // Self-assignment must not clear the text before reading it.
    assigned = assigned;
    EXPECT_EQ(assigned.Size(), 40u);
}

TEST(Str, GrowthFailureKeepsTextAndReportsUnlessAllowed) {
    FailingAllocator failing;
    Str s(0, &failing);
    s.Append("short");
    ReportWatch reports;
    // The five chars are inline and growth to 45 needs the allocator, which refuses. The append
    // fails as a whole and adds no part of the text.
    EXPECT_FALSE(s.Append(Repeat('x', 40).c_str()));
    EXPECT_STREQ(s.Get(), "short");
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_EQ(reports.Last(), "InterlockedExchangeAdd(&gAllowAllocFailure, 0) == 0");

    // This is a counter shared by the program, so the decrement below must follow, or later
    // failures would go unreported.
    AtomicIntInc(&gAllowAllocFailure);
    // The 'y' still fits inline and succeeds, so the false result comes from the second append.
    EXPECT_FALSE(s.AppendChar('y') && s.Append(Repeat('x', 40).c_str()));
    WStr w(0, &failing);
    EXPECT_FALSE(w.Append(std::wstring(40, L'w').c_str()));
    AtomicIntDec(&gAllowAllocFailure);
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_TRUE(w.IsEmpty());
}

TEST(WStr, GrowsLikeStr) {
    WStr w;
    std::wstring text(31, L'w');
    w.Append(text.c_str());
    EXPECT_EQ(w.els, w.buf);
    w.AppendChar(L'!');
    EXPECT_NE(w.els, w.buf);
    EXPECT_EQ(w.cap, 32u);
    EXPECT_EQ(w.Size(), 32u);
    EXPECT_EQ(w.LastChar(), L'!');

    WStr hinted(100);
    hinted.Append(std::wstring(32, L'h').c_str());
    EXPECT_EQ(hinted.cap, 101u);
}

TEST(WStr, FindRemoveReplace) {
    WStr w(L"a,b,c");
    EXPECT_EQ(w.Find(L','), 1);
    // The search starts at index 2, past the first comma, and the result still counts from the
    // start of the text.
    EXPECT_EQ(w.Find(L',', 2), 3);
    EXPECT_TRUE(w.Contains(L'c'));
    EXPECT_EQ(w.Remove(L'x'), -1);
    EXPECT_STREQ(w.Get(), L"a,b,c");
    // One call removes the first match and returns its former index. The second comma stays.
    EXPECT_EQ(w.Remove(L','), 1);
    EXPECT_STREQ(w.Get(), L"ab,c");

    // False means that nothing matched, and the text is left as it was.
    EXPECT_FALSE(w.Replace(L";", L"-"));
    EXPECT_STREQ(w.Get(), L"ab,c");
    EXPECT_TRUE(w.Replace(L",", L" and "));
    EXPECT_STREQ(w.Get(), L"ab and c");

    ReportWatch reports;
    w.At((size_t)100);
    EXPECT_EQ(reports.Last(), "idx >= len");

    WCHAR* stolen = w.StealData();
    EXPECT_STREQ(stolen, L"ab and c");
    EXPECT_TRUE(w.IsEmpty());
    free(stolen);
}
