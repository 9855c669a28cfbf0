// Appends integers in a fixed byte order to a growing byte string, for
// building binary headers (ZIP records).
#pragma once

#include "base/Str.h"

struct ByteWriter {
    bool isLE = true;
    Str d;

    void Write8(u8 b);
    // two bytes as given, whatever the byte order
    void Write8x2(u8 b1, u8 b2);
    void Write16(u16 v);
    void Write32(u32 v);
    // two 32-bit halves, the low half first in little-endian order
    void Write64(u64 v);

    size_t Size() const;
    // lent: valid until the writer changes
    ByteSlice AsByteSlice() const;
};

ByteWriter ByteWriterLE(size_t cap);
ByteWriter ByteWriterBE(size_t cap);
