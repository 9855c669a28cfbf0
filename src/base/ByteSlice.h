// A block of bytes with its size, passed by value. Whether it owns `d`
// depends on the function that made it (StealAsByteSlice and file readers
// hand ownership over; AsByteSlice only lends).
#pragma once

#include "base/BaseUtil.h"

struct ByteSlice {
    u8* d = nullptr;
    size_t size = 0;

    ByteSlice() = default;
    ByteSlice(const char* s);
    ByteSlice(const u8* data, size_t n);
};

bool ByteSliceEq(const ByteSlice& d1, const ByteSlice& d2);
// compares as zero-terminated texts; a slice with null data equals any slice of its size
bool ByteSliceEqStr(const ByteSlice& a, const ByteSlice& b);
