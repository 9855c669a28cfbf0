/*
 * Wraps existing memory as a slice without copying it, and compares slices either byte for byte or
 * as text.
 */
#include "base/ByteSlice.h"

ByteSlice::ByteSlice(const char* s) : d((u8*)s), size(s ? strlen(s) : 0) {
}

ByteSlice::ByteSlice(const u8* data, size_t n) : d((u8*)data), size(n) {
}

bool ByteSliceEq(const ByteSlice& d1, const ByteSlice& d2) {
    if (d1.size != d2.size) {
        return false;
    }
    // Decided before the pointers are looked at, so two empty slices are equal even with null
    // data.
    if (d1.size == 0) {
        return true;
    }
    if (ReportIf(!d1.d || !d2.d)) {
        return false;
    }
    return memcmp(d1.d, d2.d, d1.size) == 0;
}

bool ByteSliceEqStr(const ByteSlice& a, const ByteSlice& b) {
    if (a.size != b.size) {
        return false;
    }
    if (!a.d) {
        return true;
    }
    if (!b.d) {
        return false;
    }
    return strcmp((const char*)a.d, (const char*)b.d) == 0;
}
