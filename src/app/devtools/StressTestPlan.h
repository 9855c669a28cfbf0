// What a stress test visits and in which order: its random draws, the pages
// it renders of one document, which files of a folder it tests, and how it
// words the time it took.
#pragma once

#include "app/devtools/Benchmark.h"
#include "base/SmallArray.h"

// Draws in 0 .. kStressRandomMax, like the C library's generator, so that
// "one in ten" reads as a draw at most 3276. Its own state: a run with a
// given seed repeats exactly, whatever else in the process draws numbers.
constexpr int kStressRandomMax = 32767;

class StressRandom {
  public:
    explicit StressRandom(u32 seed) : state(seed) {
    }
    int Next();

  private:
    u32 state;
};

// a document's pages drawn at random when no ranges are given
constexpr int kStressMaxRandomPages = 32;

// The pages to render of a document of pageCount pages. Without ranges up
// to 32 pages drawn at random, each once. With ranges every page of the
// document that lies in any of them, once each and in ascending order,
// then the pages of each range in the order given (as the benchmark visits
// them).
SmallArray<int> StressPagesToRender(const SmallArray<BenchPageRange>* ranges, int pageCount, StressRandom& rnd);

// n lies in one of the ranges (no ranges: every n does)
bool IsInStressRanges(const SmallArray<BenchPageRange>* ranges, int n);

// "%d hrs %d mins %d secs", "%d mins %d secs" or "%d secs"; heap string
char* FormatSecs(i64 secs);
