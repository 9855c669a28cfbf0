// Large blocks that MuPDF grows by realloc (a page recording's nodes, a
// buffer being filled), kept in address space reserved ahead so that they
// grow in place. The Windows heap moves a large block it grows: a copy,
// then page faults all through fresh memory, again at every doubling.
#pragma once

#include <stddef.h>

// a heap block reallocated to at least this many bytes becomes a growing block
constexpr size_t kMinGrowingBlock = 256 * 1024;
// address space reserved for a growing block: this much, or 4 times the
// block when that is more; only the pages in use are committed
constexpr size_t kGrowingBlockReserve = 64 * 1024 * 1024;
// larger requests are left to the heap
constexpr size_t kMaxGrowingBlock = (size_t)1 << 40;
// at most this many freed blocks, and this many committed bytes, are kept
// for the next block, their pages already in memory (a page's recording is
// made again at the next render)
constexpr int kMaxKeptGrowingBlocks = 2;
constexpr size_t kMaxKeptGrowingBytes = 32 * 1024 * 1024;

namespace growingblocks {

// True and *res set when the realloc of p to n bytes is one for growing
// blocks: p is one (resized, maybe moved), or a heap block grown past
// kMinGrowingBlock (copied into a new one and freed). *res is null when
// memory ran out; p is then untouched. False: the heap's realloc does it.
bool TryRealloc(void* p, size_t n, void** res);

// True when p is a growing block, which is then freed (or kept).
bool TryFree(void* p);

// Releases every kept block (when the last document closes).
void Trim();

// what is kept at this moment, and how many blocks are in use
int KeptBlocks();
size_t KeptBytes();
int LiveBlocks();

} // namespace growingblocks
