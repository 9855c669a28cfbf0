// Small memory helpers over the C heap, rounding, and the deliberate crash.
#pragma once

#include "base/BaseUtil.h"

// calloc (count, size)
void* AllocArray(size_t count, size_t size);

template <typename T>
T* AllocArray(size_t count) {
    return (T*)AllocArray(count, sizeof(T));
}

// C-heap copy of size bytes followed by extraZeroBytes zero bytes; null for null src
void* MemDup(const void* src, size_t size, size_t extraZeroBytes = 0);
bool MemEq(const void* a, const void* b, size_t size);

// n rounded up to a multiple of m; n unchanged when m < 2
size_t RoundUp(size_t n, size_t m);
int RoundUp(int n, int m);
size_t RoundUp(size_t n, int m);

// *n *= factor unless the product overflows: then false and *n unchanged.
// Checks sizes before an allocation.
bool SafeMultiply(size_t* n, size_t factor);

// smallest power of two >= n; 1 for 0, SIZE_MAX above 2^63
size_t RoundToPowerOf2(size_t n);

// Ends the process on the spot so the crash handler records where we were.
[[noreturn]] void CrashDeliberately();
