/*
 * Passes each request to one private heap; if that heap could not be created, allocations return
 * null and frees do nothing.
 */
#include "base/HeapAllocator.h"

HeapAllocator::HeapAllocator(size_t initialSize) {
    heap = HeapCreate(0, initialSize, 0);
}

HeapAllocator::~HeapAllocator() {
    if (heap) {
        HeapDestroy(heap);
    }
}

void* HeapAllocator::Alloc(size_t size) {
    if (!heap) {
        return nullptr;
    }
    return HeapAlloc(heap, 0, size);
}

void* HeapAllocator::Realloc(void* mem, size_t size) {
    // HeapReAlloc refuses a null block, realloc does not
    if (!mem) {
        return Alloc(size);
    }
    if (!heap) {
        return nullptr;
    }
    // On failure this returns null and the old block stays valid and allocated.
    return HeapReAlloc(heap, 0, mem, size);
}

void HeapAllocator::Free(void* mem) {
    if (!heap || !mem) {
        return;
    }
    HeapFree(heap, 0, mem);
}
