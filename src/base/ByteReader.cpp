/*
 * Reads integers at arbitrary offsets of a borrowed block, assembling them byte by byte so that
 * neither alignment nor the machine's byte order matters. The free functions trust their pointer;
 * the methods ask Has first and yield 0 when the value would cross the end. Unpack walks a format
 * string and uses those same reads to fill a packed buffer.
 */
#include "base/ByteReader.h"

u16 UInt16BE(const u8* d) {
    return (u16)((d[0] << 8) | d[1]);
}

u16 UInt16LE(const u8* d) {
    return (u16)(d[0] | (d[1] << 8));
}

u32 UInt32BE(const u8* d) {
    // Each byte is widened before shifting: as an int, a byte of 0x80 or more shifted by 24 would
    // reach the sign bit.
    return ((u32)d[0] << 24) | ((u32)d[1] << 16) | ((u32)d[2] << 8) | (u32)d[3];
}

u32 UInt32LE(const u8* d) {
    return (u32)d[0] | ((u32)d[1] << 8) | ((u32)d[2] << 16) | ((u32)d[3] << 24);
}

ByteReader::ByteReader(const ByteSlice& data) : d(data.d), len(data.d ? data.size : 0) {
}

ByteReader::ByteReader(const void* data, size_t len) : d((const u8*)data), len(data ? len : 0) {
}

bool ByteReader::Has(size_t off, size_t n) const {
    // written so that a huge offset cannot wrap around
    return n <= len && off <= len - n;
}

u8 ByteReader::Byte(size_t off) const {
    return Has(off, 1) ? d[off] : 0;
}

u16 ByteReader::WordLE(size_t off) const {
    return Has(off, 2) ? UInt16LE(d + off) : 0;
}

u16 ByteReader::WordBE(size_t off) const {
    return Has(off, 2) ? UInt16BE(d + off) : 0;
}

u16 ByteReader::Word(size_t off, bool isBE) const {
    return isBE ? WordBE(off) : WordLE(off);
}

u32 ByteReader::DWordLE(size_t off) const {
    return Has(off, 4) ? UInt32LE(d + off) : 0;
}

u32 ByteReader::DWordBE(size_t off) const {
    return Has(off, 4) ? UInt32BE(d + off) : 0;
}

u32 ByteReader::DWord(size_t off, bool isBE) const {
    return isBE ? DWordBE(off) : DWordLE(off);
}

u64 ByteReader::QWordLE(size_t off) const {
    if (!Has(off, 8)) {
        return 0;
    }
    return (u64)UInt32LE(d + off) | ((u64)UInt32LE(d + off + 4) << 32);
}

u64 ByteReader::QWordBE(size_t off) const {
    if (!Has(off, 8)) {
        return 0;
    }
    return ((u64)UInt32BE(d + off) << 32) | (u64)UInt32BE(d + off + 4);
}

u64 ByteReader::QWord(size_t off, bool isBE) const {
    return isBE ? QWordBE(off) : QWordLE(off);
}

const u8* ByteReader::FindByte(size_t off, u8 b) const {
    if (off >= len) {
        return nullptr;
    }
    // The range check above keeps len - off from wrapping.
    return (const u8*)memchr(d + off, b, len - off);
}

// the value's size for a format letter, 0 for an unknown one
static size_t UnpackItemSize(char c) {
    switch (c) {
        case 'b':
            return 1;
        case 'w':
            return 2;
        case 'd':
            return 4;
        case 'q':
            return 8;
        default:
            return 0;
    }
}

// one value of size bytes read at off, stored in native order at dst
void ByteReader::StoreValue(u8* dst, size_t size, size_t off, bool isBE) const {
    if (size == 1) {
        *dst = Byte(off);
    } else if (size == 2) {
        u16 v = Word(off, isBE);
        // memcpy because the output is unpadded, so dst may not be aligned for the type.
        memcpy(dst, &v, sizeof(v));
    } else if (size == 4) {
        u32 v = DWord(off, isBE);
        memcpy(dst, &v, sizeof(v));
    } else {
        u64 v = QWord(off, isBE);
        memcpy(dst, &v, sizeof(v));
    }
}

bool ByteReader::Unpack(void* buf, size_t bufSize, const char* format, size_t off, bool isBE) const {
    if (!buf || !format) {
        return false;
    }
    // Values are stored as they are read, so a failure part way leaves the earlier ones in buf.
    u8* dst = (u8*)buf;
    size_t dstOff = 0;
    for (const char* f = format; *f;) {
        size_t count = 0;
        while (*f >= '0' && *f <= '9') {
            count = count * 10 + (size_t)(*f++ - '0');
            // every value takes at least one byte: a larger count cannot fit
            if (count > bufSize) {
                return false;
            }
        }
        // A missing count means one, and so does an explicit 0.
        count = std::max(count, (size_t)1);
        // A format that ends in digits meets its terminating zero here, gets size 0 and fails.
        size_t itemSize = UnpackItemSize(*f++);
        if (itemSize == 0) {
            return false;
        }
        for (size_t i = 0; i < count; i++) {
            // dstOff never passes bufSize, so the subtraction cannot wrap. The check on the source
            // is needed because reads past the end would give 0 rather than an error.
            if (itemSize > bufSize - dstOff || !Has(off, itemSize)) {
                return false;
            }
            StoreValue(dst + dstOff, itemSize, off, isBE);
            dstOff += itemSize;
            off += itemSize;
        }
    }
    // "3d2w" yields 3 * 4 + 2 * 2 = 16 bytes and succeeds only with a bufSize of 16.
    return dstOff == bufSize;
}

bool ByteReader::UnpackLE(void* buf, size_t bufSize, const char* format, size_t off) const {
    return Unpack(buf, bufSize, format, off, false);
}

bool ByteReader::UnpackBE(void* buf, size_t bufSize, const char* format, size_t off) const {
    return Unpack(buf, bufSize, format, off, true);
}
