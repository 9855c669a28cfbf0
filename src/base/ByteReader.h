// Bounds-checked random-access reads of little- and big-endian integers from
// a block of bytes, for format parsers. A value that does not lie wholly
// inside the block reads as 0.
#pragma once

#include "base/ByteSlice.h"

// unchecked reads of an integer from memory in the named byte order
u16 UInt16BE(const u8* d);
u16 UInt16LE(const u8* d);
u32 UInt32BE(const u8* d);
u32 UInt32LE(const u8* d);

class ByteReader {
  public:
    const u8* d = nullptr;
    size_t len = 0;

    explicit ByteReader(const ByteSlice& data);
    ByteReader(const void* data, size_t len);

    u8 Byte(size_t off) const;
    u16 WordLE(size_t off) const;
    u16 WordBE(size_t off) const;
    u16 Word(size_t off, bool isBE) const;
    u32 DWordLE(size_t off) const;
    u32 DWordBE(size_t off) const;
    u32 DWord(size_t off, bool isBE) const;
    // the low half at off
    u64 QWordLE(size_t off) const;
    // the high half at off
    u64 QWordBE(size_t off) const;
    u64 QWord(size_t off, bool isBE) const;

    // the first b at or after off; null when absent or off is at or past the end
    const u8* FindByte(size_t off, u8 b) const;

    // Reads the values of format (items of an optional repeat count and a
    // letter: b 8, w 16, d 32, q 64 bits, e.g. "3d2w") from off and stores
    // them one after another, unpadded, into buf. True only when every value
    // lies inside the data and they fill exactly bufSize bytes.
    bool Unpack(void* buf, size_t bufSize, const char* format, size_t off, bool isBE) const;
    bool UnpackLE(void* buf, size_t bufSize, const char* format, size_t off = 0) const;
    bool UnpackBE(void* buf, size_t bufSize, const char* format, size_t off = 0) const;

  private:
    // true when n bytes from off lie inside the data
    bool Has(size_t off, size_t n) const;
    void StoreValue(u8* dst, size_t size, size_t off, bool isBE) const;
};
