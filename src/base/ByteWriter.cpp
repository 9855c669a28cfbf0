/*
 * Builds a byte string in the order chosen when the writer is made. Wider writes split into halves
 * down to single bytes, and each level orders its own two halves.
 */
#include "base/ByteWriter.h"

static ByteWriter MakeByteWriter(bool isLE, size_t cap) {
    ByteWriter w;
    w.isLE = isLE;
    w.d.EnsureCap(cap);
    return w;
}

ByteWriter ByteWriterLE(size_t cap) {
    return MakeByteWriter(true, cap);
}

ByteWriter ByteWriterBE(size_t cap) {
    return MakeByteWriter(false, cap);
}

void ByteWriter::Write8(u8 b) {
    d.AppendChar((char)b);
}

void ByteWriter::Write8x2(u8 b1, u8 b2) {
    Write8(b1);
    Write8(b2);
}

void ByteWriter::Write16(u16 v) {
    u8 lo = (u8)(v & 0xFF);
    u8 hi = (u8)(v >> 8);
    isLE ? Write8x2(lo, hi) : Write8x2(hi, lo);
}

void ByteWriter::Write32(u32 v) {
    u16 lo = (u16)(v & 0xFFFF);
    u16 hi = (u16)(v >> 16);
    // Little-endian 0x11223344 writes 0x3344 as 44 33, then 0x1122 as 22 11; big-endian gives 11
    // 22 33 44.
    if (isLE) {
        Write16(lo);
        Write16(hi);
    } else {
        Write16(hi);
        Write16(lo);
    }
}

void ByteWriter::Write64(u64 v) {
    u32 lo = (u32)(v & 0xFFFFFFFF);
    u32 hi = (u32)(v >> 32);
    if (isLE) {
        Write32(lo);
        Write32(hi);
    } else {
        Write32(hi);
        Write32(lo);
    }
}

size_t ByteWriter::Size() const {
    return d.Size();
}

ByteSlice ByteWriter::AsByteSlice() const {
    return d.AsByteSlice();
}
