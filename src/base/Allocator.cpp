/*
 * Dispatches each static call to the given allocator's virtual method, or to the C heap when the
 * pointer is null. AllocZero and MemDup build on Alloc and hand its failure on as null.
 * ReportAllocFailure stays quiet while the shared counter is raised.
 */
#include "base/Allocator.h"
#include "base/Atomic.h"

int gAllowAllocFailure = 0;

void* Allocator::Alloc(Allocator* a, size_t size) {
    if (!a) {
        return malloc(size);
    }
    return a->Alloc(size);
}

void* Allocator::AllocZero(Allocator* a, size_t size) {
    void* m = Allocator::Alloc(a, size);
    if (m) {
        memset(m, 0, size);
    }
    return m;
}

void* Allocator::Realloc(Allocator* a, void* mem, size_t size) {
    if (!a) {
        return realloc(mem, size);
    }
    return a->Realloc(mem, size);
}

void Allocator::Free(Allocator* a, void* mem) {
    if (!mem) {
        return;
    }
    if (!a) {
        free(mem);
        return;
    }
    a->Free(mem);
}

void* Allocator::MemDup(Allocator* a, const void* src, size_t size, size_t extraZeroBytes) {
    if (!src) {
        return nullptr;
    }
    void* res = Allocator::Alloc(a, size + extraZeroBytes);
    if (!res) {
        return nullptr;
    }
    memcpy(res, src, size);
    // Copying 5 bytes with extraZeroBytes 1 allocates 6 and clears the last, so copied text ends
    // in a terminator.
    memset((char*)res + size, 0, extraZeroBytes);
    return res;
}

void ReportAllocFailure() {
    if (AtomicIntGet(&gAllowAllocFailure) != 0) {
        return;
    }
    // spelled as the check has always been spelled, so reports group together
    _uploadDebugReport("InterlockedExchangeAdd(&gAllowAllocFailure, 0) == 0", false, true);
}
