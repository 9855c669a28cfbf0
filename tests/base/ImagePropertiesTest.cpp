// EXIF texts read from an image's bytes: the containers that carry them, the
// value forms, and blocks whose offsets and counts point anywhere.
#include <gtest/gtest.h>

#include <string>

#include "base/ImageProperties.h"
#include "base/StrUtil.h"

namespace {

// little-endian bytes
std::string U16(unsigned v) {
    return std::string{(char)(v & 0xFF), (char)(v >> 8)};
}
std::string U32(unsigned v) {
    return U16(v & 0xFFFF) + U16(v >> 16);
}
std::string Entry(unsigned tag, unsigned type, unsigned count, unsigned value) {
    return U16(tag) + U16(type) + U32(count) + U32(value);
}

// a little-endian TIFF block whose first directory (at 8) holds entries and
// whose bytes after the directory are tail (offsets in entries count from 0)
std::string Tiff(const std::vector<std::string>& entries, const std::string& tail) {
    std::string s = "II" + U16(42) + U32(8) + U16((unsigned)entries.size());
    for (const std::string& e : entries) {
        s += e;
    }
    return s + U32(0) + tail;
}

// where the tail of Tiff() starts for n entries
unsigned TailAt(unsigned n) {
    return 8 + 2 + 12 * n + 4;
}

std::string Text(const ImageProperties& p, unsigned id) {
    const ImagePropertyItem* it = p.Find(id);
    char* s = it ? ImagePropertyTextTemp(it->type, it->value.d, it->value.size) : nullptr;
    return s ? s : "(none)";
}

std::string PngWith(const std::string& exif) {
    std::string len = std::string{(char)0, (char)0, (char)(exif.size() >> 8), (char)(exif.size() & 0xFF)};
    return std::string("\x89PNG\r\n\x1a\n", 8) + len + "eXIf" + exif + "CRC!";
}

std::string WebpWith(const std::string& exif) {
    std::string body = "WEBP" + std::string("VP8L") + U32(2) + "xx" + "EXIF" + U32((unsigned)exif.size()) + exif;
    return "RIFF" + U32((unsigned)body.size()) + body;
}

std::string JpegWith(const std::string& exif) {
    std::string app1 = std::string("Exif\0\0", 6) + exif;
    unsigned segLen = (unsigned)app1.size() + 2;
    return std::string("\xFF\xD8\xFF\xE1", 4) + (char)(segLen >> 8) + (char)(segLen & 0xFF) + app1 +
           std::string("\xFF\xDA\0\x02\xFF\xD9", 6);
}

} // namespace

TEST(ImageProperties, TextsComeFromEveryContainerAndForm) {
    // an ASCII description at an offset, a short artist inside its entry, a
    // UTF-16 title and a pointer to an EXIF directory with the digitised date
    unsigned tail = TailAt(4);
    std::string desc = "A photo";
    desc.push_back('\0');
    std::string title = std::string("T\0i\0t\0l\0e\0\0\0", 12);
    std::string exifDir = U16(1) + Entry(36868, 2, 11, tail + (unsigned)desc.size() + 12 + 18) + U32(0);
    std::string exif = Tiff(
        {
            Entry(270, 2, (unsigned)desc.size(), tail),
            Entry(315, 2, 3, 'A' | 'n' << 8 | 'n' << 16),
            Entry(40091, 1, (unsigned)title.size(), tail + (unsigned)desc.size()),
            Entry(0x8769, 4, 1, tail + (unsigned)desc.size() + 12),
        },
        desc + title + exifDir + std::string("2020:01:02\0", 11));
    for (const std::string& file : {exif, JpegWith(exif), PngWith(exif), WebpWith(exif)}) {
        ImageProperties p;
        ASSERT_TRUE(p.Read(ByteSlice((u8*)file.data(), file.size())));
        EXPECT_EQ("A photo", Text(p, 270));
        EXPECT_EQ("Ann", Text(p, 315));
        EXPECT_EQ("Title", Text(p, 40091));
        EXPECT_EQ("2020:01:02", Text(p, 36868));
        ImageProperties copy;
        copy.CopyFrom(p);
        EXPECT_EQ("Title", Text(copy, 40091));
    }
    // UTF-16 without its closing zero, or of an odd length, is no text
    EXPECT_EQ(nullptr, ImagePropertyTextTemp(kExifTypeBytes, (const u8*)"T\0i\0", 4));
    EXPECT_EQ(nullptr, ImagePropertyTextTemp(kExifTypeBytes, (const u8*)"T\0\0", 3));
}

TEST(ImageProperties, OffsetsAndCountsOutsideTheBlockAreSkipped) {
    unsigned tail = TailAt(5);
    std::string exif = Tiff(
        {
            Entry(270, 2, 5, 0xFFFFFFF0u),     // offset far past the end
            Entry(305, 2, 0xFFFFFFFFu, tail),  // count past the end
            Entry(315, 2, 10, tail + 2),       // runs past the end by a few bytes
            Entry(0x8769, 4, 1, 8),            // the EXIF directory is the first one again
            Entry(33432, 2, 5, tail),          // the one good value
        },
        std::string("(c)\0x", 5));
    ImageProperties p;
    ASSERT_TRUE(p.Read(ByteSlice((u8*)exif.data(), exif.size())));
    EXPECT_EQ("(none)", Text(p, 270));
    EXPECT_EQ("(none)", Text(p, 305));
    EXPECT_EQ("(none)", Text(p, 315));
    EXPECT_EQ("(c)", Text(p, 33432));
    // the loop is read once more, not for ever
    EXPECT_EQ(2, p.Count());

    // a directory past the end, a cut block, no EXIF at all
    std::string pastEnd = "II" + U16(42) + U32(0x7FFFFFF0u);
    std::string cut = exif.substr(0, 20);
    for (const std::string& file : {pastEnd, cut, JpegWith("").substr(0, 9), std::string("BM no exif here")}) {
        ImageProperties q;
        q.Read(ByteSlice((u8*)file.data(), file.size()));
        EXPECT_EQ("(none)", Text(q, 270));
    }
}
