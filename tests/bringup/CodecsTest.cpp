// The small third-party libraries work under Windows: LZMA SDK decoder and
// x86 branch filter, libwebp, the SyncTeX parser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <Bra.h>
#include <LzmaDec.h>
#include <synctex_parser.h>
#include <webp/decode.h>
#include <webp/encode.h>
}

#include "../TestFixtures.h"

namespace {

void* SzAlloc(ISzAllocPtr, size_t size) {
    return malloc(size);
}
void SzFree(ISzAllocPtr, void* p) {
    free(p);
}
const ISzAlloc gSzAlloc = {SzAlloc, SzFree};

// Rebuilds the text packed in the fixture, so the wording, the numbering and the newlines must
// match it byte for byte.
std::string ExpectedLzmaText() {
    std::string s;
    for (int i = 0; i < 1000; i++) {
        s += "LZMA line " + std::to_string(i) + " of the bring-up fixture\n";
    }
    return s;
}

TEST(LzmaSdk, DecodesXzLzmaAloneStream) {
    std::string data = ReadFixture("bringup.lzma");
    // .lzma header: 5 bytes of properties, then the 64-bit unpacked size.
    ASSERT_GT(data.size(), 13u);
    std::string want = ExpectedLzmaText();
    // outLen goes in as the capacity and comes back as the number of bytes produced. The 16 spare
    // bytes let output that is too long show up as a wrong length.
    std::vector<Byte> out(want.size() + 16);
    SizeT outLen = out.size();
    // 5 property bytes and 8 size bytes make 13. The decoder gets the properties and the packed
    // data through separate pointers and does not see the size field.
    SizeT inLen = data.size() - 13;
    ELzmaStatus status;
    SRes res = LzmaDecode(out.data(), &outLen, (const Byte*)data.data() + 13, &inLen, (const Byte*)data.data(),
                          LZMA_PROPS_SIZE, LZMA_FINISH_END, &status, &gSzAlloc);
    ASSERT_EQ(res, SZ_OK);
    ASSERT_EQ(outLen, want.size());
    EXPECT_EQ(std::string((char*)out.data(), outLen), want);
}

TEST(LzmaSdk, X86BranchFilterRoundTrips) {
    // CALL (E8) and JMP (E9) with relative targets among filler bytes.
    std::vector<Byte> code;
    // Each round adds 11 bytes: two branch opcodes with 4-byte little-endian targets and one
    // filler. The top byte of every target is 0, because the filter converts only targets whose
    // top byte is 0 or FF.
    for (int i = 0; i < 200; i++) {
        code.push_back(0xE8);
        code.push_back((Byte)(i * 7));
        code.push_back((Byte)i);
        code.push_back(0);
        code.push_back(0);
        code.push_back(0x90);
        code.push_back(0xE9);
        code.push_back(0x10);
        code.push_back(0);
        code.push_back(0);
        code.push_back(0);
    }
    std::vector<Byte> orig = code;
    UInt32 state = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
    z7_BranchConvSt_X86_Enc(code.data(), code.size(), 0, &state);
    EXPECT_NE(code, orig) << "the encoder should make call targets absolute";
    // The state carries over from one call to the next, so decoding must start from the initial
    // value again, and with the same start address 0 as encoding.
    state = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
    z7_BranchConvSt_X86_Dec(code.data(), code.size(), 0, &state);
    EXPECT_EQ(code, orig);
}

TEST(LibWebp, LosslessRoundTrip) {
    const int w = 7, h = 5;
    std::vector<uint8_t> rgba(w * h * 4);
    for (size_t i = 0; i < rgba.size(); i++) {
        rgba[i] = (uint8_t)(i * 37 + 11);
    }
    // Every pixel is made opaque because the lossless encoder may change the colour under fully
    // transparent pixels, which would break the exact comparison below.
    for (int i = 0; i < w * h; i++) {
        rgba[i * 4 + 3] = 255;
    }
    uint8_t* encoded = nullptr;
    // The stride is 7 * 4 = 28 bytes with no padding. A size of 0 means that encoding failed.
    size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &encoded);
    ASSERT_GT(size, 0u);
    int dw = 0, dh = 0;
    ASSERT_TRUE(WebPGetInfo(encoded, size, &dw, &dh));
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    uint8_t* decoded = WebPDecodeRGBA(encoded, size, &dw, &dh);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(0, memcmp(decoded, rgba.data(), rgba.size()));
    WebPFree(decoded);
    WebPFree(encoded);
}

TEST(SyncTex, ForwardAndInverseQueries) {
    std::string path = FixturePath("bringup.synctex");
    // The parser looks for "<output>.synctex" next to the named output file.
    std::string output = path.substr(0, path.size() - strlen(".synctex")) + ".pdf";
    synctex_scanner_p scanner = synctex_scanner_new_with_output_file(output.c_str(), nullptr, 1);
    ASSERT_NE(scanner, nullptr);

    // A query leaves its matches in the scanner and returns their number;
    // synctex_scanner_next_result then hands them out one at a time.
    ASSERT_GT(synctex_display_query(scanner, "/tmp/bringup.tex", 5, 0, 0), 0);
    synctex_node_p node = synctex_scanner_next_result(scanner);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(synctex_node_page(node), 1);

    ASSERT_GT(synctex_edit_query(scanner, 1, 100.0f, 100.0f), 0);
    node = synctex_scanner_next_result(scanner);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(synctex_node_line(node), 5);
    // A node holds only a numeric tag for its source file, which the scanner turns into a name.
    // Nodes belong to the scanner, so it is freed last.
    EXPECT_STREQ(synctex_scanner_get_name(scanner, synctex_node_tag(node)), "/tmp/bringup.tex");
    synctex_scanner_free(scanner);
}

} // namespace
