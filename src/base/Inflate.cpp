#include "base/Inflate.h"

#include <zlib.h>

#include "base/Log.h"

// unpacked data is followed by zero bytes so texts can be used directly
constexpr size_t kInflateZeroPadding = 2;
// window bits 15 plus 32: zlib detects a zlib or a gzip header by itself
constexpr int kZlibOrGzipWindowBits = 15 + 32;
// zlib counts input in 32-bit units
constexpr size_t kMaxCompressedSize = 0xFFFFFFFFu;

// Output starts at twice the input and doubles as it fills, never past
// maxSize: a decompression bomb hits the cap and fails instead of taking
// all memory.
ByteSlice UngzipData(const ByteSlice& compressed, size_t maxSize) {
    if (!compressed.d || compressed.size == 0 || compressed.size > kMaxCompressedSize || maxSize == 0) {
        return {};
    }
    z_stream strm{};
    if (inflateInit2(&strm, kZlibOrGzipWindowBits) != Z_OK) {
        return {};
    }
    size_t cap = std::min(compressed.size * 2, maxSize);
    u8* out = (u8*)calloc(cap + kInflateZeroPadding, 1);
    strm.next_in = compressed.d;
    strm.avail_in = (uInt)compressed.size;
    size_t used = 0;
    int res = Z_OK;
    while (out && res == Z_OK) {
        if (used == cap) {
            if (cap == maxSize) {
                logf("UngzipData: output above %zu bytes\n", maxSize);
                break;
            }
            size_t newCap = cap > maxSize / 2 ? maxSize : cap * 2;
            u8* grown = (u8*)realloc(out, newCap + kInflateZeroPadding);
            if (!grown) {
                break;
            }
            out = grown;
            cap = newCap;
        }
        uInt room = (uInt)std::min<size_t>(cap - used, 0xFFFFFFFFu);
        strm.next_out = out + used;
        strm.avail_out = room;
        res = inflate(&strm, Z_NO_FLUSH);
        used += room - strm.avail_out;
    }
    bool ok = res == Z_STREAM_END;
    if (inflateEnd(&strm) != Z_OK || !ok) {
        if (out && !ok) {
            logf("UngzipData: inflate failed (%d) after %zu bytes\n", res, used);
        }
        free(out);
        return {};
    }
    memset(out + used, 0, kInflateZeroPadding);
    return ByteSlice(out, used);
}
