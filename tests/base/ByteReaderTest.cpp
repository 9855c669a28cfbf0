/*
 * Reads numbers from a short byte table through three readers and checks values, byte order and
 * behaviour at the end of the data. ByteReader takes an offset with each call and gives 0 outside,
 * ByteOrderDecoder keeps a position and an ok flag that stays false after a failure, and BitReader
 * works bit by bit from the highest bit down. The table holds 1 to 9 in order, so an expected
 * value shows which bytes were read.
 */
#include <gtest/gtest.h>

#include "base/BitReader.h"
#include "base/ByteOrderDecoder.h"
#include "base/ByteReader.h"
#include "ReportWatch.h"

static const u8 kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(ByteReader, ReadsInsideAndZeroOutside) {
    ByteReader r(kBytes, sizeof(kBytes));
    EXPECT_EQ(r.Byte(8), 0x09);
    EXPECT_EQ(r.WordLE(0), 0x0201);
    EXPECT_EQ(r.WordBE(7), 0x0809);
    EXPECT_EQ(r.Word(1, true), 0x0203);
    EXPECT_EQ(r.DWordLE(5), 0x09080706u);
    EXPECT_EQ(r.DWord(0, true), 0x01020304u);
    EXPECT_EQ(r.QWordLE(1), 0x0908070605040302ull);
    EXPECT_EQ(r.QWordBE(0), 0x0102030405060708ull);

    // values that only partly lie inside the data, and offsets that would
    // wrap around when added to the size
    EXPECT_EQ(r.Byte(9), 0);
    EXPECT_EQ(r.WordLE(8), 0);
    EXPECT_EQ(r.DWordBE(6), 0u);
    EXPECT_EQ(r.QWord(2, false), 0u);
    // SIZE_MAX - 1 plus the 4 bytes wanted wraps around to 2, which would pass a simple check of
    // offset plus size against 9.
    EXPECT_EQ(r.DWordLE(SIZE_MAX - 1), 0u);
    EXPECT_EQ(r.QWordBE(SIZE_MAX), 0u);

    EXPECT_EQ(r.FindByte(3, 0x05), kBytes + 4);
    // The search starts at offset 5 and never looks back, so the 0x02 at index 1 isn't found.
    EXPECT_EQ(r.FindByte(5, 0x02), nullptr);
    EXPECT_EQ(r.FindByte(9, 0x09), nullptr);

    ByteReader empty(ByteSlice{});
    EXPECT_EQ(empty.Byte(0), 0);
    EXPECT_EQ(empty.FindByte(0, 0), nullptr);
}

TEST(ByteReader, Unpack) {
    ByteReader r(kBytes, sizeof(kBytes));
    struct {
        u32 d;
        u16 w[2];
        u8 b;
    } out;
    static_assert(sizeof(out) == 12);
    // 4 + 2 * 2 + 1 = 9 bytes, 3 of padding left over: fails
    EXPECT_FALSE(r.UnpackBE(&out, sizeof(out), "d2wb"));
    // Passes 9 instead of sizeof(out), since the fields end after b and the alignment of d pads
    // the struct to 12.
    EXPECT_TRUE(r.UnpackBE(&out, 9, "d2wb"));
    EXPECT_EQ(out.d, 0x01020304u);
    EXPECT_EQ(out.w[0], 0x0506);
    EXPECT_EQ(out.w[1], 0x0708);
    EXPECT_EQ(out.b, 0x09);

    u8 buf[16];
    struct Case {
        const char* format;
        size_t bufSize;
        size_t off;
        bool ok;
    };
    // The source has 9 bytes, so "q" fits at offset 1 (1 + 8 = 9) but not at offset 2. A format
    // must fill the destination exactly, and a count too large for an integer has to fail rather
    // than wrap.
    const Case cases[] = {
        {"2w", 4, 0, true},
        {"2w", 6, 0, false},   // 2 bytes of the destination left over
        {"1d0w", 6, 0, true},  // counts of 0 and 1 mean one
        {"3d", 12, 0, false},  // past the end of the data
        {"q", 8, 1, true},
        {"q", 8, 2, false},
        {"2x", 2, 0, false},   // unknown letter
        {"3", 4, 0, false},    // count without a letter
        {"w", 1, 0, false},    // does not fit the destination
        {"99999999999999999999999b", 16, 0, false},
        {"b", 1, SIZE_MAX, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.UnpackLE(buf, c.bufSize, c.format, c.off), c.ok) << c.format << " into " << c.bufSize;
    }
    EXPECT_TRUE(r.Unpack(buf, 2, "w", 0, false));
    EXPECT_EQ(UInt16LE(buf), 0x0201);
}

TEST(ByteOrderDecoder, StopsAtFirstShortRead) {
    ByteOrderDecoder be(kBytes, sizeof(kBytes), ByteOrderDecoder::BigEndian);
    EXPECT_EQ(be.UInt8(), 0x01);
    EXPECT_EQ(be.UInt16(), 0x0203);
    // Goes back over the 1 + 2 bytes read so far, so the 64-bit read starts at offset 0 again.
    be.Unskip(3);
    EXPECT_EQ(be.UInt64(), 0x0102030405060708ull);
    EXPECT_EQ(be.Offset(), 8u);
    // one byte left: a 32-bit read fails, and so does every read after it
    EXPECT_EQ(be.UInt32(), 0u);
    EXPECT_FALSE(be.ok);
    EXPECT_EQ(be.UInt8(), 0);
    EXPECT_EQ(be.Offset(), 8u);

    ByteOrderDecoder le(kBytes, sizeof(kBytes), ByteOrderDecoder::LittleEndian);
    EXPECT_EQ(le.UInt32(), 0x04030201u);
    le.Skip(1);
    EXPECT_EQ(le.UInt16(), 0x0706);
    u8 tail[2] = {0xAA, 0xAA};
    // Offset 7 leaves 2 bytes, and tail holds only 2, so a request for 3 must fail before anything
    // is copied.
    le.Bytes(tail, 3);
    EXPECT_FALSE(le.ok);
    EXPECT_EQ(tail[0], 0xAA);

    ByteOrderDecoder back(kBytes, sizeof(kBytes), ByteOrderDecoder::LittleEndian);
    back.Skip(2);
    back.Unskip(3);
    EXPECT_FALSE(back.ok);
    ByteOrderDecoder shortQword(kBytes, 7, ByteOrderDecoder::LittleEndian);
    EXPECT_EQ(shortQword.UInt64(), 0u);
    EXPECT_EQ(shortQword.Offset(), 0u);
}

TEST(BitReader, PeekAndSkip) {
    const u8 bits[] = {0xAB, 0xCD};
    BitReader r(bits, sizeof(bits));
    EXPECT_EQ(r.BitsLeft(), 16u);
    r.SkipBits(4);
    // Skipping 4 bits of AB CD leaves BCD. Peek doesn't move pos, so the reads that follow start
    // at the same bit.
    EXPECT_EQ(r.Peek(12), 0xBCDu);
    EXPECT_EQ(r.pos, 4u);
    EXPECT_EQ(r.Peek(1), 1u);
    // bits past the end read as 0
    EXPECT_EQ(r.Peek(16), 0xBCD0u);
    // 4 + 20 goes past the 16 bits there are; BitsLeft has to give 0 and not wrap.
    r.SkipBits(20);
    EXPECT_EQ(r.BitsLeft(), 0u);
    EXPECT_EQ(r.Peek(32), 0u);
    EXPECT_EQ(r.GetByte(2), 0);

    ReportWatch reports;
    EXPECT_EQ(r.Peek(0), 0u);
    EXPECT_EQ(r.Peek(33), 0u);
    EXPECT_EQ(reports.Count(), 2);
    EXPECT_EQ(reports.Last(), "(bitsCount == 0) || (bitsCount > 32)");
}
