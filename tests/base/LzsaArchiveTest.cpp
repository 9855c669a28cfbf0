// LzSA archives made by tests/fixtures/make_archive_fixtures.py with Python's
// raw LZMA1 encoder: a stored, an LZMA and an LZMA + x86 filter file.
#include <gtest/gtest.h>

#include <string>

#include "base/File.h"
#include "base/LzsaArchive.h"
#include "base/Path.h"
#include "base/PoolAllocator.h"
#include "base/StrUtil.h"

#include "../TestFixtures.h"

namespace {

bool Parses(const std::string& data, lzma::SimpleArchive* archive) {
    return lzma::ParseSimpleArchive((const u8*)data.data(), data.size(), archive);
}

std::string Unpack(const lzma::SimpleArchive& archive, const char* name) {
    char* d = lzma::GetFileDataByName(&archive, name, nullptr);
    if (!d) {
        return "<none>";
    }
    int idx = lzma::GetIdxFromName(&archive, name);
    size_t n = archive.files[idx].uncompressedSize;
    EXPECT_EQ(d[n], 0);
    EXPECT_EQ(d[n + 1], 0);
    std::string s(d, n);
    free(d);
    return s;
}

TEST(LzsaArchive, UnpacksEveryMethod) {
    std::string data = ReadFixture("good.lzsa");
    lzma::SimpleArchive archive;
    ASSERT_TRUE(Parses(data, &archive));
    ASSERT_EQ(archive.filesCount, 3);
    EXPECT_STREQ(archive.files[0].name, "stored.txt");
    EXPECT_EQ(archive.files[1].ftModified.dwLowDateTime, 0x89ABCDEFu);
    EXPECT_EQ(Unpack(archive, "stored.txt"), "stored text");
    std::string lzmaText;
    for (int i = 0; i < 300; i++) {
        lzmaText += "LZMA text ";
    }
    EXPECT_EQ(Unpack(archive, "lzma.txt"), lzmaText);
    // the x86 filter is undone: the first call's operand is back to 0x100
    std::string code = Unpack(archive, "code.bin");
    ASSERT_EQ(code.size(), 4000u);
    EXPECT_EQ(code.substr(0, 8), std::string("\x55\x8b\xec\xe8\x00\x01\x00\x00", 8));
    // names are exact
    EXPECT_EQ(lzma::GetIdxFromName(&archive, "LZMA.txt"), -1);
    EXPECT_EQ(lzma::GetFileDataByName(&archive, "missing", nullptr), nullptr);
    EXPECT_EQ(lzma::GetFileDataByIdx(&archive, 3, nullptr), nullptr);

    // through another allocator
    PoolAllocator pool;
    char* d = lzma::GetFileDataByName(&archive, "lzma.txt", &pool);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(str::StartsWith(d, "LZMA text LZMA"));
}

TEST(LzsaArchive, DamageIsDetected) {
    std::string good = ReadFixture("good.lzsa");
    ASSERT_FALSE(good.empty());
    lzma::SimpleArchive archive;

    // a wrong stored checksum fails only its own file
    std::string badCrc = ReadFixture("badcrc.lzsa"); // parsing points into it
    ASSERT_TRUE(Parses(badCrc, &archive));
    EXPECT_EQ(Unpack(archive, "lzma.txt"), "<none>");
    EXPECT_EQ(Unpack(archive, "stored.txt"), "stored text");

    // changed compressed data fails that file (the header CRC does not cover data)
    std::string flipped = good;
    size_t lzmaData = flipped.find("stored text") + 11 + 6 + 10;
    flipped[lzmaData] ^= 0x40;
    ASSERT_TRUE(Parses(flipped, &archive));
    EXPECT_EQ(Unpack(archive, "lzma.txt"), "<none>");
    EXPECT_EQ(Unpack(archive, "code.bin").size(), 4000u);

    // a stored file whose compressed size is not its size + 1
    std::string storedSize = good;
    storedSize[8 + 8] = 13; // uncompressed size of the stored file: 11 -> 13
    size_t crcPos = storedSize.find("code.bin") + 9; // right after the last header
    u32 crc = lzma::Crc32(0, storedSize.data(), crcPos);
    memcpy(&storedSize[crcPos], &crc, 4);
    ASSERT_TRUE(Parses(storedSize, &archive));
    EXPECT_EQ(Unpack(archive, "stored.txt"), "<none>");

    struct Case {
        const char* what;
        std::string data;
    };
    std::string unterminated = good;
    unterminated[8 + 24 + 10] = 'x'; // the stored file's name terminator
    std::string headerByte = good;
    headerByte[8 + 25] ^= 1;
    std::string header24 = good;
    header24[8] = 24;
    Case bad[] = {
        {"one trailing byte", good + "x"},
        {"one byte missing", good.substr(0, good.size() - 1)},
        {"name not terminated", unterminated},
        {"header byte changed", headerByte},
        {"header size 24", header24},
        {"129 files", ReadFixture("toomany.lzsa")},
        {"too short", good.substr(0, 7)},
        {"wrong magic", "LzSB" + good.substr(4)},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(Parses(c.data, &archive)) << c.what;
    }
}

TEST(LzsaArchive, EmptyArchiveIsTwelveBytes) {
    std::string empty("LzSA\0\0\0\0", 8);
    u32 crc = lzma::Crc32(0, empty.data(), 8);
    empty.append((const char*)&crc, 4);
    lzma::SimpleArchive archive;
    ASSERT_TRUE(Parses(empty, &archive));
    EXPECT_EQ(archive.filesCount, 0);
    EXPECT_EQ(lzma::Crc32(0, "123456789", 9), 0xCBF43926u);
}

// An archive of one file in memory: its header (name padded to make the
// header nameBytes + 25 long), the header checksum and the data block.
std::string OneFileArchive(const std::string& block, const std::string& content, size_t nameBytes = 1) {
    auto u32le = [](u32 v) { return std::string((const char*)&v, 4); };
    std::string s = "LzSA" + u32le(1) + u32le((u32)(24 + nameBytes + 1)) + u32le((u32)block.size()) +
                    u32le((u32)content.size()) + u32le(lzma::Crc32(0, content.data(), content.size())) + u32le(0) +
                    u32le(0) + std::string(nameBytes, 'f') + std::string(1, '\0');
    return s + u32le(lzma::Crc32(0, s.data(), s.size())) + block;
}

std::string Bytes(const char* hex) {
    std::string s;
    for (; hex[0] && hex[1]; hex += 2) {
        s += (char)std::stoi(std::string(hex, 2), nullptr, 16);
    }
    return s;
}

TEST(LzsaArchive, LzmaStreamMustEndWithItsMarker) {
    std::string text;
    for (int i = 0; i < 3; i++) {
        text += "hello hello hello lzsa world\n";
    }
    // the same text packed by an LZMA encoder with the end marker, and as a
    // 7z archive stores it, without one
    std::string withMarker = Bytes("00" "5d00008000"
                                   "00341949ee8de95095fc0bf151133da2f1224fa87ca4be5d7c63fffff4ebc000");
    std::string withoutMarker = Bytes("00" "5d00100000" "00341949ee8de95095fc0bf151133da2f1224fa87ca4be452ea000");
    std::string unknownMethod = withMarker;
    unknownMethod[0] = 2;
    struct Case {
        const char* what;
        std::string block;
        bool unpacks;
    } cases[] = {
        {"with the end marker", withMarker, true},
        {"without the end marker", withoutMarker, false},
        {"method 2", unknownMethod, false},
    };
    for (const Case& c : cases) {
        std::string data = OneFileArchive(c.block, text);
        lzma::SimpleArchive archive;
        ASSERT_TRUE(Parses(data, &archive)) << c.what;
        EXPECT_EQ(Unpack(archive, "f"), c.unpacks ? text : "<none>") << c.what;
    }
}

TEST(LzsaArchive, HeaderOfAtMost1024Bytes) {
    lzma::SimpleArchive archive;
    EXPECT_TRUE(Parses(OneFileArchive("\xFF", "", 1024 - 25), &archive));
    EXPECT_FALSE(Parses(OneFileArchive("\xFF", "", 1025 - 25), &archive));
}

TEST(LzsaArchive, ExtractFilesToDir) {
    std::string dir = FixturePath("lzsa-extracted");
    ASSERT_TRUE(dir::CreateAll(dir.c_str()));
    const char* names[] = {"stored.txt", "not-in-archive", nullptr};
    EXPECT_TRUE(lzma::ExtractFilesToDir(FixturePath("good.lzsa").c_str(), dir.c_str(), names, nullptr));
    ByteSlice d = file::ReadFile(path::JoinTemp(dir.c_str(), "stored.txt"));
    EXPECT_EQ(std::string((const char*)d.d, d.size), "stored text");
    free(d.d);
    // a file that fails its checksum fails the extraction
    const char* bad[] = {"lzma.txt", nullptr};
    EXPECT_FALSE(lzma::ExtractFilesToDir(FixturePath("badcrc.lzsa").c_str(), dir.c_str(), bad, nullptr));
    EXPECT_FALSE(lzma::ExtractFilesToDir(FixturePath("missing.lzsa").c_str(), dir.c_str(), names, nullptr));
}

} // namespace
