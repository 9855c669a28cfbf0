// The allocator interface that every string builder, container and conversion
// takes. A null Allocator* means the C heap; memory always goes back through
// the allocator it came from.
#pragma once

#include "base/BaseUtil.h"

class Allocator {
  public:
    Allocator() = default;
    virtual ~Allocator() = default;

    virtual void* Alloc(size_t size) = 0;
    virtual void* Realloc(void* mem, size_t size) = 0;
    virtual void Free(void* mem) = 0;

    // Null-safe helpers: a null allocator means malloc, realloc and free.
    static void* Alloc(Allocator* a, size_t size);
    static void* AllocZero(Allocator* a, size_t size);
    static void* Realloc(Allocator* a, void* mem, size_t size);
    static void Free(Allocator* a, void* mem);
    static void* MemDup(Allocator* a, const void* src, size_t size, size_t extraZeroBytes = 0);

    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;
};

// Raised (atomically) around work that is prepared for allocations to fail;
// while it is non-zero, growable containers fail silently instead of reporting.
extern int gAllowAllocFailure;

// Called by growable containers when growing fails: reports the failure
// unless gAllowAllocFailure is raised.
void ReportAllocFailure();
