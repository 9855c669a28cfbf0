/*
 * Backs zero-filled allocation and copying on the C heap, byte comparison, rounding,
 * overflow-checked multiplication and a forced crash. The functions keep no state between calls.
 */
#include "base/MemUtil.h"

void* AllocArray(size_t count, size_t size) {
    return calloc(count, size);
}

void* MemDup(const void* src, size_t size, size_t extraZeroBytes) {
    if (!src) {
        return nullptr;
    }
    // calloc clears the whole block, so the extra bytes after the copy are already zero.
    void* res = calloc(size + extraZeroBytes, 1);
    if (res) {
        memcpy(res, src, size);
    }
    return res;
}

bool MemEq(const void* a, const void* b, size_t size) {
    return memcmp(a, b, size) == 0;
}

size_t RoundUp(size_t n, size_t m) {
    if (m < 2) {
        return n;
    }
    // Adding m - 1 makes the truncating division round up: n = 10, m = 4 gives 13 / 4 = 3, so 12;
    // n = 8 gives 11 / 4 = 2 and stays 8.
    return ((n + m - 1) / m) * m;
}

int RoundUp(int n, int m) {
    if (m < 2) {
        return n;
    }
    return ((n + m - 1) / m) * m;
}

size_t RoundUp(size_t n, int m) {
    // Tested before the cast, which would turn a negative m into a huge multiple.
    if (m < 2) {
        return n;
    }
    return RoundUp(n, (size_t)m);
}

size_t RoundToPowerOf2(size_t n) {
    constexpr int kMaxShift = 63;
    for (int i = 0; i <= kMaxShift; i++) {
        size_t v = (size_t)1 << i;
        if (v >= n) {
            return v;
        }
    }
    return SIZE_MAX;
}

void CrashDeliberately() {
    // volatile keeps the compiler from dropping the null write.
    volatile char* p = nullptr;
    *p = 0;
#if defined(_MSC_VER)
    __debugbreak();
    abort();
#else
    __builtin_trap();
#endif
}

bool SafeMultiply(size_t* n, size_t factor) {
    if (factor == 0 || *n == 0) {
        *n = 0;
        return true;
    }
    // exact: a product that wraps can still exceed both factors
    if (*n > SIZE_MAX / factor) {
        return false;
    }
    *n *= factor;
    return true;
}
