// An allocator that hands out memory from a chain of blocks and gives it all
// back at once (Reset, FreeAll, destruction). Individual frees do nothing and
// reallocation is not supported, so never give a pool to something that grows.
#pragma once

#include "base/Allocator.h"

constexpr int kPoolAllocatorAlign = 16;

class PoolAllocator : public Allocator {
  public:
    // Block header, followed (16-byte aligned) by the allocation area. The
    // area grows upward from its start; an index of int32 offsets (from the
    // block start), one per allocation, grows downward from `end`.
    struct Block {
        Block* next;
        size_t size; // block bytes less the rounded header size
        size_t nAllocs;
        char* freeSpace;
        char* end;
    };

    size_t minBlockSize = 4096;
    Block* currBlock = nullptr;
    Block* firstBlock = nullptr;
    int nAllocs = 0;
    CRITICAL_SECTION cs;

    PoolAllocator();
    ~PoolAllocator() override;

    void* Alloc(size_t size) override;
    // never called by correct code: crashes deliberately
    void* Realloc(void* mem, size_t size) override;
    // does nothing: memory is released by Reset, FreeAll or the destructor
    void Free(void* mem) override;

    void FreeAll();
    // keeps only the first block; with poisonFreedMem fills released memory
    // with a recognisable pattern (only when there was more than one block)
    void Reset(bool poisonFreedMem = false);
    // address of the i-th allocation since the last reset, 0 being the oldest
    void* At(int i);
};
