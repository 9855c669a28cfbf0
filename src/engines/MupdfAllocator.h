// The allocator MuPDF's contexts use: the C heap, with a few freed large
// blocks (page pixmaps, decoded images) kept for the next render. The
// Windows heap hands large freed blocks back to the system, so a fresh
// pixmap per render would page-fault its way through every byte again.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

// only blocks of at least this many bytes are kept; smaller ones go
// straight to the C heap
constexpr size_t kMupdfMinCachedBlock = 256 * 1024;
// at most this many freed blocks and this many bytes are kept (64 MB)
constexpr int kMupdfMaxCachedBlocks = 6;
constexpr size_t kMupdfMaxCachedBytes = 64 * 1024 * 1024;
// a kept block serves a request only when it is at most this many times
// its size, so that a small request does not pin a page-sized block
constexpr size_t kMupdfMaxBlockSlack = 2;
// blocks kept while no render runs: the pixmaps of the last page drawn for
// the view and of the last stand-in, each drawn on a thread of its own
constexpr int kMupdfIdleKeptBlocks = 2;

namespace mupdfalloc {

// the allocator for fz_new_context; lives as long as the process
fz_alloc_context* Context();

// Hands every kept block back to the heap (when the last engine closes).
void Trim();

// Hands back every kept block but the newest keep. A render thread calls it
// when it runs out of work: the last blocks freed are the pixmaps of the
// last renders, which the next page most likely fits in; older ones (pages
// of other sizes, scratch of a heavy page) would otherwise stay the
// process's memory with nobody waiting for them. Kept growing blocks (page
// recordings' memory) are all handed back too.
void TrimToNewest(int keep);

// Turns the keeping of freed blocks on or off (on by default); off also
// trims. For comparing renders with and without reuse.
void SetCacheEnabled(bool enabled);

// bytes and blocks kept at this moment
size_t CachedBytes();
int CachedBlocks();

} // namespace mupdfalloc
