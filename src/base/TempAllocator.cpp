/*
 * Each thread has its own pool pointer, so no lock is needed; reset and destroy in a thread
 * without a pool do nothing.
 */
#include "base/TempAllocator.h"

static thread_local PoolAllocator* gTempAllocator = nullptr;

PoolAllocator* GetTempAllocator() {
    if (!gTempAllocator) {
        gTempAllocator = new PoolAllocator();
        gTempAllocator->minBlockSize = kTempAllocatorBlockSize;
    }
    return gTempAllocator;
}

void ResetTempAllocator() {
    if (gTempAllocator) {
        gTempAllocator->Reset(true);
    }
}

void DestroyTempAllocator() {
    delete gTempAllocator;
    gTempAllocator = nullptr;
}
