// Calls through the allocator MuPDF's contexts use, as MuPDF makes them.
#pragma once

#include "engines/MupdfAllocator.h"

inline void* MupdfAllocCall(size_t n) {
    fz_alloc_context* a = mupdfalloc::Context();
    return a->malloc(a->user, n);
}

inline void* MupdfReallocCall(void* p, size_t n) {
    fz_alloc_context* a = mupdfalloc::Context();
    return a->realloc(a->user, p, n);
}

inline void MupdfFreeCall(void* p) {
    fz_alloc_context* a = mupdfalloc::Context();
    a->free(a->user, p);
}
