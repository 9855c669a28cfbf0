#include "engines/PalmDocLz77.h"

#include "base/Log.h"

// byte classes of the encoding
constexpr u8 kMaxLiteralRun = 0x08;  // 0x01..0x08: that many bytes follow as they are
constexpr u8 kFirstBackRef = 0x80;   // 0x80..0xBF: a two-byte back reference
constexpr u8 kFirstSpacePair = 0xC0; // 0xC0..0xFF: a blank and (b ^ 0x80)
constexpr u32 kBackRefMinLen = 3;

static bool DecodeRecord(const u8* src, size_t srcLen, Str& out) {
    size_t i = 0;
    while (i < srcLen) {
        u8 b = src[i++];
        if (b >= 1 && b <= kMaxLiteralRun) {
            if (b > srcLen - i) {
                return false;
            }
            out.Append(src + i, b);
            i += b;
        } else if (b < kFirstBackRef) {
            out.AppendChar((char)b);
        } else if (b < kFirstSpacePair) {
            if (i >= srcLen) {
                return false;
            }
            u32 pair = ((u32)b << 8) | src[i++];
            u32 distance = (pair >> 3) & 0x7FF;
            u32 len = (pair & 7) + kBackRefMinLen;
            if (distance == 0 || distance > out.Size()) {
                return false;
            }
            // one byte at a time: the copy may overlap what it produces
            for (u32 n = 0; n < len; n++) {
                out.AppendChar(out.Get()[out.Size() - distance]);
            }
        } else {
            out.AppendChar(' ');
            out.AppendChar((char)(b ^ 0x80));
        }
    }
    return true;
}

namespace palmdoc {

bool Lz77Decompress(const u8* src, size_t srcLen, Str& out) {
    if (!DecodeRecord(src, srcLen, out)) {
        logf("PalmDoc decompression failed\n");
        return false;
    }
    return true;
}

} // namespace palmdoc
