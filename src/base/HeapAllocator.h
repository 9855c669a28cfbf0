// An allocator over a private Windows heap. Destroying the allocator destroys
// the heap, and with it every block still allocated from it.
#pragma once

#include "base/Allocator.h"

class HeapAllocator : public Allocator {
  public:
    HANDLE heap = nullptr;

    // creates a growable private heap whose first commit is initialSize bytes
    explicit HeapAllocator(size_t initialSize = 0);
    ~HeapAllocator() override;

    void* Alloc(size_t size) override;
    void* Realloc(void* mem, size_t size) override;
    void Free(void* mem) override;
};
