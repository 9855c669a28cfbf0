// A sequential reader of integers in a fixed byte order. Running out of data
// clears ok; from then on every read returns 0 and the position stays put.
#pragma once

#include "base/BaseUtil.h"

class ByteOrderDecoder {
  public:
    enum ByteOrder {
        LittleEndian = 0,
        BigEndian = 1,
    };

    bool ok = true;
    ByteOrder byteOrder = LittleEndian;
    const u8* start = nullptr;
    const u8* curr = nullptr;
    size_t left = 0;

    ByteOrderDecoder(const void* data, size_t len, ByteOrder order);

    u8 UInt8();
    u16 UInt16();
    u32 UInt32();
    // two 32-bit halves: high first in big-endian order, low first otherwise
    u64 UInt64();
    // copies n bytes to dst; dst is left untouched on failure
    void Bytes(void* dst, size_t n);
    void Skip(size_t n);
    // moves back n bytes; fails when that would pass the start
    void Unskip(size_t n);
    // bytes consumed so far
    size_t Offset() const;

  private:
    // the next n bytes (the position moves past them), or null and ok cleared
    const u8* Take(size_t n);
};
