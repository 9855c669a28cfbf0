/*
 * Checks the array's storage, which starts in a buffer inside the object and moves to the heap
 * when it outgrows it. The storage has one slot more than cap, and every slot from len through cap
 * must read as zero, so the tests call ExpectZeroTail after growing and removing. Misuse and
 * failed allocations are seen through ReportWatch, whose constructor clears the global report
 * state. A watch must therefore be made just before the calls it is to count.
 */
#include <gtest/gtest.h>

#include "base/Atomic.h"
#include "base/SmallArray.h"
#include "ReportWatch.h"

// fails every allocation, to drive the growth failure path
class FailingAllocator : public Allocator {
  public:
    void* Alloc(size_t) override {
        return nullptr;
    }
    void* Realloc(void*, size_t) override {
        return nullptr;
    }
    void Free(void*) override {}
};

// Both ends are included. A failed ASSERT here returns from this helper only, and the calling test
// goes on.
static void AppendRange(SmallArray<int>& a, int from, int to) {
    for (int i = from; i <= to; i++) {
        ASSERT_TRUE(a.Append(i));
    }
}

// the slot past the last element and every spare slot read as zero
static void ExpectZeroTail(const SmallArray<int>& a) {
    // The loop includes cap itself: with cap 15 it reads up to els[15], the extra slot.
    for (size_t i = a.len; i <= a.cap; i++) {
        ASSERT_EQ(a.els[i], 0) << "slot " << i;
    }
}

TEST(SmallArray, FreshArrayIsInline) {
    SmallArray<int> a;
    EXPECT_EQ(a.cap, 15u);
    EXPECT_EQ(a.els, a.buf);
    EXPECT_EQ(a.els[0], 0);
    EXPECT_TRUE(a.IsEmpty());
}

TEST(SmallArray, GrowthRule) {
    struct Case {
        size_t hint;
        int nAppends;
        size_t wantCap;
    } cases[] = {
        {0, 15, 15},   // inline holds 15 besides the zeroed slot
        {0, 16, 30},   // the 16th moves to 31 slots
        {0, 31, 60},   // then doubling
        {100, 16, 100}, // the hint wins over doubling
        {100, 101, 200},
        {10, 16, 30},  // a hint below doubling does nothing
    };
    // Doubling from 15 gives 30 at the 16th element and 60 at the 31st. With hint 100 the 16th
    // asks for 100 at once, and the 101st doubles that to 200.
    for (const Case& c : cases) {
        SmallArray<int> a(c.hint);
        AppendRange(a, 1, c.nAppends);
        EXPECT_EQ(a.cap, c.wantCap) << "hint " << c.hint << " appends " << c.nAppends;
        EXPECT_EQ(a.len, (size_t)c.nAppends);
        // No case that grows ends at cap 15, so that value alone tells the inline buffer from a
        // heap block.
        EXPECT_EQ(a.els == a.buf, c.wantCap == 15);
        for (int i = 0; i < c.nAppends; i++) {
            ASSERT_EQ(a[i], i + 1);
        }
        ExpectZeroTail(a);
    }
}

TEST(SmallArray, EnsureCapLimitFailsSilently) {
    ReportWatch reports;
    SmallArray<int> a;
    // A size over the limit is refused with false or null and without a report, unlike an
    // allocator that fails, and the array stays inline.
    EXPECT_FALSE(a.EnsureCap((size_t)1 << 31));
    EXPECT_FALSE(a.Reserve((size_t)1 << 31));
    EXPECT_EQ(a.MakeSpaceAt(0, (size_t)-1), nullptr);
    EXPECT_EQ(reports.Count(), 0);
    EXPECT_EQ(a.cap, 15u);
}

TEST(SmallArray, AllocationFailureIsReportedUnlessAllowed) {
    FailingAllocator failing;
    SmallArray<int> a(0, &failing);
    // Fifteen elements fit inline, so the failing allocator is first needed by the 16th.
    AppendRange(a, 1, 15);
    ReportWatch reports;
    EXPECT_FALSE(a.Append(16));
    EXPECT_EQ(reports.Last(), "InterlockedExchangeAdd(&gAllowAllocFailure, 0) == 0");
    EXPECT_EQ(a.len, 15u);
    EXPECT_EQ(a[14], 15);

    // Both watches read the same global state; making this one drops the report counted above.
    ReportWatch quiet;
    // The counter is global and has to be lowered again. The check between the two calls is an
    // EXPECT, because an ASSERT could return early and leave failures allowed for later tests.
    AtomicIntInc(&gAllowAllocFailure);
    EXPECT_FALSE(a.Append(16));
    AtomicIntDec(&gAllowAllocFailure);
    EXPECT_EQ(quiet.Count(), 0);
}

TEST(SmallArray, RemovalsKeepTheTailZeroed) {
    SmallArray<int> a;
    AppendRange(a, 1, 5);
    // Removes two elements from index 0: 1 2 3 4 5 becomes 3 4 5, and the two freed slots must be
    // zeroed.
    a.RemoveAt(0, 2);
    EXPECT_EQ(a.len, 3u);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[2], 5);
    ExpectZeroTail(a);

    a.RemoveAtFast(2); // the last one: only cleared
    EXPECT_EQ(a.len, 2u);
    a.Append(9);
    // The array is 3 4 9 here; 9 moves into slot 0, which leaves 9 4. Order is not kept.
    a.RemoveAtFast(0); // the last element takes its place
    EXPECT_EQ(a[0], 9);
    EXPECT_EQ(a[1], 4);
    ExpectZeroTail(a);

    SmallArray<int> b;
    AppendRange(b, 1, 3);
    EXPECT_EQ(b.PopAt(1), 2);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 3);
    EXPECT_EQ(b.els[2], 0);

    // the same on a heap block
    SmallArray<int> c;
    AppendRange(c, 1, 40);
    // Takes out the values 11 to 30, so 31 lands at index 10 and 20 of the 40 elements remain.
    c.RemoveAt(10, 20);
    EXPECT_EQ(c.len, 20u);
    EXPECT_EQ(c[10], 31);
    ExpectZeroTail(c);
}

TEST(SmallArray, InsertAndReverse) {
    SmallArray<int> a;
    a.Reverse();
    a.Append(1);
    a.Reverse();
    EXPECT_EQ(a[0], 1);
    AppendRange(a, 2, 4);
    a.Reverse();
    int want[] = {4, 3, 2, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(a[i], want[i]);
    }
    // inserting across the move to the heap keeps order and the zero slot
    SmallArray<int> b;
    AppendRange(b, 1, 15);
    // All 15 inline places are taken, so this insert has to grow the array and shift every
    // element. Afterwards each value equals its index, which is why Find and Remove below both
    // give 7.
    ASSERT_TRUE(b.InsertAt(0, 0));
    EXPECT_EQ(b.len, 16u);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(b[i], i);
    }
    ExpectZeroTail(b);
    EXPECT_EQ(b.Find(7), 7);
    EXPECT_EQ(b.Remove(7), 7);
    EXPECT_FALSE(b.Contains(7));
}

TEST(SmallArray, BadIndexesGiveAZeroedScratchSlot) {
    SmallArray<int> a;
    AppendRange(a, 1, 3);
    ReportWatch reports;

    // The size_t and int overloads check differently: an unsigned index fails "idx >= len", while
    // an int is tested for being negative first.
    int* p = a.at((size_t)3);
    EXPECT_EQ(reports.Last(), "idx >= len");
    EXPECT_EQ(*p, 0);
    EXPECT_TRUE(p < a.els || p > a.els + a.cap);
    *p = 77; // harmless: the array does not see it
    EXPECT_EQ(a.els[3], 0);
    // Reads zero although 77 was just written through the earlier pointer.
    EXPECT_EQ(*a.at((size_t)1000000), 0);

    EXPECT_EQ(*a.at(-1), 0);
    EXPECT_EQ(reports.Last(), "idx < 0");
    EXPECT_EQ(*a.at(3), 0);
    EXPECT_EQ(reports.Last(), "(size_t)idx >= len");

    EXPECT_EQ(a.PopAt(5), 0);
    EXPECT_EQ(reports.Last(), "idx >= len");
    a.RemoveAtFast(3);
    // The start is valid but 2 + 5 runs past len 3; the whole removal is refused, not cut to what
    // is there.
    a.RemoveAt(2, 5);
    EXPECT_EQ(a.len, 3u);

    SmallArray<int> empty;
    EXPECT_EQ(*empty.Last(), 0);
    EXPECT_EQ(reports.Last(), "0 == len");
    // Four calls of at, then PopAt, RemoveAtFast, RemoveAt and Last report once each.
    EXPECT_EQ(reports.Count(), 8);
}

TEST(SmallArray, CopiesAreIndependent) {
    SmallArray<int> a;
    AppendRange(a, 1, 20);
    SmallArray<int> b(a);
    EXPECT_EQ(b.allocator, nullptr);
    EXPECT_NE(b.els, a.els);
    EXPECT_EQ(b.len, 20u);
    b[0] = 100;
    EXPECT_EQ(a[0], 1);
    ExpectZeroTail(b);

    SmallArray<int> c;
    c.Append(5);
    c = a;
    EXPECT_EQ(c.len, 20u);
    EXPECT_EQ(c[19], 20);
    // Assigning an array to itself must not lose its elements.
    c = c;
    EXPECT_EQ(c.len, 20u);
    c.Reset();
    EXPECT_EQ(c.els, c.buf);
    EXPECT_EQ(c.cap, 15u);
}

struct Counted {
    static int nDeleted;
    ~Counted() {
        nDeleted++;
    }
};
int Counted::nDeleted = 0;

TEST(SmallArray, DeleteMembersSkipsNulls) {
    SmallArray<Counted*> a;
    for (int i = 0; i < 20; i++) {
        a.Append(i % 3 == 0 ? nullptr : new Counted());
    }
    Counted::nDeleted = 0;
    DeleteSmallArrayMembers(a);
    // Of the indexes 0 to 19, seven are multiples of 3 and hold null, which leaves 13 objects.
    EXPECT_EQ(Counted::nDeleted, 13);
    EXPECT_EQ(a.len, 0u);
    for (size_t i = 0; i <= a.cap; i++) {
        EXPECT_EQ(a.els[i], nullptr);
    }
    // The emptied array can be filled again; a count of 14 shows that the first 13 were not
    // deleted twice.
    a.Append(new Counted());
    DeleteSmallArrayMembers(a);
    EXPECT_EQ(Counted::nDeleted, 14);
}
