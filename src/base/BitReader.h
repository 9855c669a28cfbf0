// Reads bit fields from a block of bytes, most significant bit of the first
// byte first. Bits past the end read as 0.
#pragma once

#include "base/BaseUtil.h"

class BitReader {
  public:
    const u8* data = nullptr;
    size_t len = 0;
    // position in bits, from 0
    size_t pos = 0;
    size_t nBits = 0;

    BitReader(const u8* data, size_t len);

    // 0 past the end
    u8 GetByte(size_t idx) const;
    // the next bitsCount (1..32) bits, the first one most significant; the
    // position does not move
    u32 Peek(u32 bitsCount) const;
    void SkipBits(size_t n);
    // 0 when the position is past the end
    size_t BitsLeft() const;
};
