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

namespace mupdfalloc {

// the allocator for fz_new_context; lives as long as the process
fz_alloc_context* Context();

// Hands every kept block back to the heap (when the last engine closes).
void Trim();

// Turns the keeping of freed blocks on or off (on by default); off also
// trims. For comparing renders with and without reuse.
void SetCacheEnabled(bool enabled);

// bytes and blocks kept at this moment
size_t CachedBytes();
int CachedBlocks();

} // namespace mupdfalloc
