/*
 * Decides what a stress test renders and words the time it took. With ranges the pages come twice
 * over, sorted and then as the benchmark visits them; without, they are drawn from a shrinking
 * pool. The draws advance the caller's generator, so the same seed and the same order of calls
 * give the same pages.
 */
#include "app/devtools/StressTestPlan.h"

#include "base/StrUtil.h"

int StressRandom::Next() {
    // the classic linear congruential step; its upper bits are the draw
    state = state * 214013u + 2531011u;
    // Seed 0 steps the state to 2531011, whose draw is 38.
    return (int)((state >> 16) & kStressRandomMax);
}

// every page of the document that lies in one of the ranges, once each and
// in ascending order
static SmallArray<int> PagesInAnyRange(const SmallArray<BenchPageRange>& ranges, int pageCount) {
    SmallArray<int> pages;
    for (int p = 1; p <= pageCount; p++) {
        if (IsInStressRanges(&ranges, p)) {
            pages.Append(p);
        }
    }
    return pages;
}

SmallArray<int> StressPagesToRender(const SmallArray<BenchPageRange>* ranges, int pageCount, StressRandom& rnd) {
    if (ranges) {
        SmallArray<int> pages = PagesInAnyRange(*ranges, pageCount);
        SmallArray<int> inOrder = BenchPagesToVisit(ranges, pageCount);
        for (int p : inOrder) {
            pages.Append(p);
        }
        return pages;
    }
    SmallArray<int> left;
    for (int p = 1; p <= pageCount; p++) {
        left.Append(p);
    }
    SmallArray<int> pages;
    while (left.Size() > 0 && pages.Size() < (size_t)kStressMaxRandomPages) {
        // Removing each drawn page keeps it from coming twice; the loop's size check keeps this
        // modulo from dividing by zero.
        size_t idx = (size_t)rnd.Next() % left.Size();
        pages.Append(left[idx]);
        left.RemoveAt(idx);
    }
    return pages;
}

bool IsInStressRanges(const SmallArray<BenchPageRange>* ranges, int n) {
    if (!ranges) {
        return true;
    }
    // An empty list, unlike a null one, contains no number.
    for (size_t i = 0; i < ranges->Size(); i++) {
        if ((*ranges)[i].first <= n && n <= (*ranges)[i].last) {
            return true;
        }
    }
    return false;
}

char* FormatSecs(i64 secs) {
    // 3725 gives 5 secs, 62 % 60 = 2 mins and 1 hrs.
    int s = (int)(secs % 60);
    int mins = (int)((secs / 60) % 60);
    int hrs = (int)(secs / 3600);
    if (hrs > 0) {
        return str::Format("%d hrs %d mins %d secs", hrs, mins, s);
    }
    if (mins > 0) {
        return str::Format("%d mins %d secs", mins, s);
    }
    return str::Format("%d secs", s);
}
