/*
 * Decodes integers one after another from borrowed memory. Reads go through Take, which checks the
 * bytes left, advances the position and makes a failure permanent by clearing ok. Callers can
 * therefore decode a whole record and test ok once at the end.
 */
#include "base/ByteOrderDecoder.h"

#include "base/ByteReader.h"

ByteOrderDecoder::ByteOrderDecoder(const void* data, size_t len, ByteOrder order)
    : byteOrder(order), start((const u8*)data), curr((const u8*)data), left(data ? len : 0) {
}

const u8* ByteOrderDecoder::Take(size_t n) {
    if (!ok) {
        return nullptr;
    }
    if (n > left) {
        ok = false;
        return nullptr;
    }
    const u8* res = curr;
    curr += n;
    left -= n;
    return res;
}

u8 ByteOrderDecoder::UInt8() {
    const u8* d = Take(1);
    return d ? *d : 0;
}

u16 ByteOrderDecoder::UInt16() {
    const u8* d = Take(2);
    if (!d) {
        return 0;
    }
    return byteOrder == BigEndian ? UInt16BE(d) : UInt16LE(d);
}

u32 ByteOrderDecoder::UInt32() {
    const u8* d = Take(4);
    if (!d) {
        return 0;
    }
    return byteOrder == BigEndian ? UInt32BE(d) : UInt32LE(d);
}

u64 ByteOrderDecoder::UInt64() {
    // checked as a whole so that a failure does not consume the first half
    if (!ok || left < 8) {
        ok = false;
        return 0;
    }
    // Separate statements fix the order of the two reads; inside one expression it would be
    // unspecified.
    u64 first = UInt32();
    u64 second = UInt32();
    if (byteOrder == BigEndian) {
        return (first << 32) | second;
    }
    return (second << 32) | first;
}

void ByteOrderDecoder::Bytes(void* dst, size_t n) {
    const u8* d = Take(n);
    // A zero-length read may leave both pointers null, which memcpy must not be given.
    if (d && n > 0) {
        memcpy(dst, d, n);
    }
}

void ByteOrderDecoder::Skip(size_t n) {
    Take(n);
}

void ByteOrderDecoder::Unskip(size_t n) {
    if (!ok) {
        return;
    }
    if (n > (size_t)(curr - start)) {
        ok = false;
        return;
    }
    // curr and left move together, so their sum stays the end of the data.
    curr -= n;
    left += n;
}

size_t ByteOrderDecoder::Offset() const {
    return (size_t)(curr - start);
}
