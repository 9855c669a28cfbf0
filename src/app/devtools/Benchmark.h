// The benchmark of the command line: times loading documents and loading and
// rendering their pages, into the log.
#pragma once

#include "base/BaseUtil.h"
#include "base/FileKinds.h"
#include "base/SmallArray.h"

// the pages a benchmark visits: inclusive ranges, as the command line gives them
struct BenchPageRange {
    int first;
    int last;
};

// The pages of ranges that exist in a document of pageCount pages, range by
// range in the order given: a page of two ranges, or given twice, is visited
// each time. Without ranges every page.
SmallArray<int> BenchPagesToVisit(const SmallArray<BenchPageRange>* ranges, int pageCount);

// a kind the engines open, or an ebook kind: the documents the developer
// tools exercise
bool IsBenchmarkedKind(Kind kind);

// Benchmarks one document: load time, then the pages of ranges (null: all,
// loadOnly: none). The number of pages benchmarked, or -1 when the file
// could not be loaded. A CHM file shown as web pages times its load alone.
int BenchmarkFile(const char* path, const SmallArray<BenchPageRange>* ranges, bool loadOnly);

// A file with its ranges, or every document in a folder and its sub-folders
// with all pages. The number of files benchmarked; a path that does not exist
// is reported and counts none.
int BenchmarkPath(const char* path, const SmallArray<BenchPageRange>* ranges, bool loadOnly);
