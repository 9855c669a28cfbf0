/*
 * Reads bit fields from borrowed bytes: Peek assembles a value without moving the position, and
 * SkipBits then consumes it.
 */
#include "base/BitReader.h"

BitReader::BitReader(const u8* data, size_t len) : data(data), len(data ? len : 0) {
    nBits = this->len * 8;
}

u8 BitReader::GetByte(size_t idx) const {
    return idx < len ? data[idx] : 0;
}

u32 BitReader::Peek(u32 bitsCount) const {
    if (ReportIf((bitsCount == 0) || (bitsCount > 32))) {
        return 0;
    }
    u32 res = 0;
    // With byte 0xA5 (10100101) and pos 2, three bits are 1, 0, 0, giving 4.
    for (u32 i = 0; i < bitsCount; i++) {
        size_t bitPos = pos + (size_t)i;
        u32 bit = (GetByte(bitPos / 8) >> (7 - bitPos % 8)) & 1;
        res = (res << 1) | bit;
    }
    return res;
}

void BitReader::SkipBits(size_t n) {
    // saturates instead of wrapping around to the start
    pos = (n > SIZE_MAX - pos) ? SIZE_MAX : pos + n;
}

size_t BitReader::BitsLeft() const {
    return pos < nBits ? nBits - pos : 0;
}
