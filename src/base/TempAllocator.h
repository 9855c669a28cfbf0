// The per-thread temporary allocator: the source of every function whose
// name ends in Temp. Its memory is never freed by the caller and lives until
// the thread's next ResetTempAllocator or DestroyTempAllocator, so it must
// not be kept across a return to the message loop nor handed to another thread.
#pragma once

#include "base/PoolAllocator.h"

// first block size of every thread's temporary pool
constexpr size_t kTempAllocatorBlockSize = 64 * 1024;

// the calling thread's pool, created on first use
PoolAllocator* GetTempAllocator();
// releases the thread's temporary memory, keeping its first block
void ResetTempAllocator();
// deletes the thread's pool; a later GetTempAllocator makes a new one
void DestroyTempAllocator();
