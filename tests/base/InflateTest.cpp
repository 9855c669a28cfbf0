/*
 * Packs strings with zlib and checks that UngzipData restores them from either wrapper, and yields
 * nothing when the input is cut short, foreign, empty or over the cap.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "base/Inflate.h"

namespace {

// windowBits 15: zlib header; 31: gzip header
std::string Deflate(const std::string& data, int windowBits) {
    z_stream strm{};
    EXPECT_EQ(deflateInit2(&strm, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Room for the worst case lets a single Z_FINISH call reach the stream's end; the unused tail
    // is trimmed afterwards.
    std::string out(deflateBound(&strm, (uLong)data.size()), '\0');
    strm.next_in = (Bytef*)data.data();
    strm.avail_in = (uInt)data.size();
    strm.next_out = (Bytef*)out.data();
    strm.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&strm, Z_FINISH), Z_STREAM_END);
    out.resize(strm.total_out);
    deflateEnd(&strm);
    return out;
}

std::string Ungzip(const std::string& packed, size_t maxSize = kMaxInflatedSize) {
    ByteSlice d = UngzipData(ByteSlice((const u8*)packed.data(), packed.size()), maxSize);
    // Null means refused, kept apart from a valid result of no bytes, which would return "".
    if (!d.d) {
        return "<none>";
    }
    // Two zero bytes follow the data and are not counted in size.
    EXPECT_EQ(d.d[d.size], 0);
    EXPECT_EQ(d.d[d.size + 1], 0);
    std::string s((const char*)d.d, d.size);
    free(d.d);
    return s;
}

TEST(Inflate, GzipAndZlibGiveTheSameBytes) {
    std::string text;
    // 5000 lines of 7 bytes: 35000 in all.
    for (int i = 0; i < 5000; i++) {
        text += "line " + std::to_string(i % 7) + "\n";
    }
    // expands far more than twice: the buffer has to grow
    EXPECT_EQ(Ungzip(Deflate(text, 31)), text);
    EXPECT_EQ(Ungzip(Deflate(text, 15)), text);
    std::string gz = Deflate(text, 31);
    EXPECT_EQ(Ungzip(gz.substr(0, gz.size() / 2)), "<none>");
    EXPECT_EQ(Ungzip("not compressed at all"), "<none>");
    EXPECT_EQ(Ungzip(""), "<none>");
}

TEST(Inflate, BombStopsAtTheCap) {
    std::string zeros(8 * 1024 * 1024, '\0');
    std::string bomb = Deflate(zeros, 31);
    // Deflate peaks near 1000:1, so 8 MB of zeros packs to roughly 8 KB.
    ASSERT_LT(bomb.size(), 20000u);
    EXPECT_EQ(Ungzip(bomb, 1024 * 1024), "<none>");
    // exactly at the cap is still fine
    EXPECT_EQ(Ungzip(bomb, zeros.size()).size(), zeros.size());
}

} // namespace
