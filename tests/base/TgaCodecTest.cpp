// TGA decoding from hand-built files and writing through GDI bitmaps.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "base/TgaCodec.h"

namespace {

using Bytes = std::vector<u8>;
using BitmapPtr = std::unique_ptr<Gdiplus::Bitmap>;

class TgaCodec : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    }
    static void TearDownTestSuite() {
        Gdiplus::GdiplusShutdown(token);
    }
    static ULONG_PTR token;
};
ULONG_PTR TgaCodec::token = 0;

Bytes Header(u8 imageType, u16 w, u16 h, u8 depth, u8 descriptor = 0) {
    Bytes b(18, 0);
    b[2] = imageType;
    b[12] = (u8)w;
    b[13] = (u8)(w >> 8);
    b[14] = (u8)h;
    b[15] = (u8)(h >> 8);
    b[16] = depth;
    b[17] = descriptor;
    return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// an extension area with the attributes type, then the TGA 2.0 footer
Bytes WithExtension(const Bytes& image, u8 attributesType) {
    Bytes ext(495, 0);
    ext[0] = 0xEF; // size 495
    ext[1] = 0x01;
    ext[494] = attributesType;
    u32 offset = (u32)image.size();
    Bytes footer = {(u8)offset, (u8)(offset >> 8), (u8)(offset >> 16), (u8)(offset >> 24), 0, 0, 0, 0};
    const char sig[] = "TRUEVISION-XFILE.";
    footer.insert(footer.end(), sig, sig + sizeof(sig));
    return image + ext + footer;
}

Gdiplus::Bitmap* Decode(const Bytes& b) {
    return BitmapFromTgaData(ByteSlice(b.data(), b.size()));
}

u32 Argb(Gdiplus::Bitmap* bmp, int x, int y) {
    Gdiplus::Color c;
    bmp->GetPixel(x, y, &c);
    return c.GetValue();
}

TEST_F(TgaCodec, DecodesTrueColourGreyAndRunLength) {
    // 2x2, bottom row first: blue, green / red, white
    Bytes raw = Header(2, 2, 2, 24) + Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    BitmapPtr bmp(Decode(raw));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetPixelFormat(), PixelFormat24bppRGB);
    EXPECT_EQ(Argb(bmp.get(), 0, 1), 0xFF0000FFu);
    EXPECT_EQ(Argb(bmp.get(), 1, 1), 0xFF00FF00u);
    EXPECT_EQ(Argb(bmp.get(), 0, 0), 0xFFFF0000u);
    EXPECT_TRUE(IsTga(ByteSlice(raw.data(), raw.size())));

    // run-length, top row first: a run of 3 red, then a raw packet of 1 blue
    Bytes rle = Header(10, 2, 2, 24, 0x20) + Bytes{0x82, 0, 0, 255, 0x00, 255, 0, 0};
    bmp.reset(Decode(rle));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(Argb(bmp.get(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Argb(bmp.get(), 0, 1), 0xFFFF0000u);
    EXPECT_EQ(Argb(bmp.get(), 1, 1), 0xFF0000FFu);
    // the last packet cut off: no image at all
    rle.pop_back();
    EXPECT_FALSE(BitmapPtr(Decode(rle)));

    // grey comes back as 24-bit RGB
    bmp.reset(Decode(Header(3, 1, 1, 8) + Bytes{0x80}));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetPixelFormat(), PixelFormat24bppRGB);
    EXPECT_EQ(Argb(bmp.get(), 0, 0), 0xFF808080u);
}

TEST_F(TgaCodec, AlphaFollowsTheExtensionArea) {
    Bytes image = Header(2, 1, 1, 32, 8) + Bytes{10, 20, 30, 128};
    struct Case {
        Bytes data;
        Gdiplus::PixelFormat format;
    } cases[] = {
        {image, PixelFormat32bppARGB},
        {WithExtension(image, 3), PixelFormat32bppARGB},
        {WithExtension(image, 4), PixelFormat32bppPARGB},
        {WithExtension(image, 0), PixelFormat32bppRGB},
        {Header(2, 1, 1, 16, 1) + Bytes{0, 0x80}, PixelFormat16bppARGB1555},
        {WithExtension(Header(2, 1, 1, 16, 1) + Bytes{0, 0x80}, 0), PixelFormat16bppRGB555},
    };
    for (size_t i = 0; i < dimof(cases); i++) {
        BitmapPtr bmp(Decode(cases[i].data));
        ASSERT_TRUE(bmp) << i;
        EXPECT_EQ(bmp->GetPixelFormat(), cases[i].format) << i;
    }
}

// the image's property item as text, "<none>" when it has none
std::string Property(Gdiplus::Bitmap* bmp, PROPID id) {
    UINT size = bmp->GetPropertyItemSize(id);
    if (size == 0) {
        return "<none>";
    }
    std::vector<u8> buf(size);
    auto item = (Gdiplus::PropertyItem*)buf.data();
    if (bmp->GetPropertyItem(id, size, item) != Gdiplus::Ok || item->type != PropertyTagTypeASCII) {
        return "<bad>";
    }
    return std::string((const char*)item->value, strnlen((const char*)item->value, item->length));
}

struct ExtensionText {
    const char* author;
    u16 date[6]; // month, day, year, hour, minute, second
    const char* software;
    u16 version;
    char letter;
};

Bytes WithExtensionText(const Bytes& image, const ExtensionText& t) {
    Bytes b = WithExtension(image, 3);
    u8* ext = b.data() + image.size();
    memcpy(ext + 2, t.author, strlen(t.author));
    for (int i = 0; i < 6; i++) {
        ext[367 + 2 * i] = (u8)t.date[i];
        ext[368 + 2 * i] = (u8)(t.date[i] >> 8);
    }
    memcpy(ext + 426, t.software, strlen(t.software));
    ext[467] = (u8)t.version;
    ext[468] = (u8)(t.version >> 8);
    ext[469] = (u8)t.letter;
    return b;
}

// GDI+ keeps property items set on a bitmap (Wine's does not: it answers Ok
// and keeps nothing)
bool KeepsPropertyItems() {
    Gdiplus::Bitmap probe(1, 1, PixelFormat24bppRGB);
    char text[] = "x";
    Gdiplus::PropertyItem item{PropertyTagArtist, 2, PropertyTagTypeASCII, text};
    probe.SetPropertyItem(&item);
    return probe.GetPropertyItemSize(PropertyTagArtist) != 0;
}

// The extension area's author, date and program: the texts the decoded
// image gets as its artist, date and software properties.
TEST_F(TgaCodec, ExtensionAreaTexts) {
    Bytes image = Header(2, 1, 1, 24) + Bytes{1, 2, 3};
    std::string longName(40, 'p');
    struct Case {
        ExtensionText ext;
        const char* artist;
        const char* date;
        std::string software;
    } cases[] = {
        {{"Ann Artist", {3, 12, 2024, 9, 5, 0}, "Painter", 417, 'b'},
         "Ann Artist", "2024-03-12 09:05:00", "Painter 4.17b"},
        {{"   ", {0, 0, 0, 0, 0, 0}, "Painter", 101, ' '}, "", "", "Painter 1.1"},
        {{"", {1, 1, 10000, 0, 0, 0}, "", 0, 0}, "", "", ""},
        {{"A", {1, 2, 2000, 0, 0, 0}, "Tool", 0, 'x'}, "A", "2000-01-02 00:00:00", "Tool"},
        // the name and its version are cut at 48 characters
        {{"A", {}, longName.c_str(), 1234, 'z'}, "A", "", (longName + " 12.34z").substr(0, 48)},
    };
    for (const Case& c : cases) {
        Bytes tga = WithExtensionText(image, c.ext);
        TgaExtensionTexts t;
        ASSERT_TRUE(GetTgaExtensionTexts(ByteSlice(tga.data(), tga.size()), &t));
        EXPECT_STREQ(t.author, c.artist) << c.ext.author;
        EXPECT_STREQ(t.dateTime, c.date) << c.ext.author;
        EXPECT_EQ(t.software, c.software) << c.ext.author;
    }
    // without the footer there is no extension area
    TgaExtensionTexts t;
    EXPECT_FALSE(GetTgaExtensionTexts(ByteSlice(image.data(), image.size()), &t));
}

// The decoded image carries those texts as its properties.
TEST_F(TgaCodec, ExtensionAreaTextsBecomeProperties) {
    Gdiplus::Bitmap probe(1, 1, PixelFormat24bppRGB);
    char text[] = "x";
    Gdiplus::PropertyItem item{PropertyTagArtist, 2, PropertyTagTypeASCII, text};
    probe.SetPropertyItem(&item);
    if (probe.GetPropertyItemSize(PropertyTagArtist) == 0) {
        GTEST_SKIP() << "this GDI+ (Wine's) answers Ok to SetPropertyItem and keeps nothing";
    }
    Bytes tga = WithExtensionText(Header(2, 1, 1, 24) + Bytes{1, 2, 3},
                                  {"Ann Artist", {3, 12, 2024, 9, 5, 0}, "Painter", 417, 'b'});
    BitmapPtr bmp(Decode(tga));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(Property(bmp.get(), PropertyTagArtist), "Ann Artist");
    EXPECT_EQ(Property(bmp.get(), PropertyTagDateTime), "2024-03-12 09:05:00");
    EXPECT_EQ(Property(bmp.get(), PropertyTagSoftwareUsed), "Painter 4.17b");
}

TEST_F(TgaCodec, ColourMap) {
    // 2 entries from index 5: blue, red; the pixels use 6, 5, and 9 (out of range: untouched)
    Bytes mapped = Header(1, 3, 1, 8);
    mapped[1] = 1;
    mapped[3] = 5;
    mapped[5] = 2;
    mapped[7] = 24;
    BitmapPtr bmp(Decode(mapped + Bytes{255, 0, 0, 0, 0, 255} + Bytes{6, 5, 9}));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(Argb(bmp.get(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Argb(bmp.get(), 1, 0), 0xFF0000FFu);

    // a colour map longer than the file is refused before any entry is read
    Bytes huge = mapped;
    huge[5] = 0xFF;
    huge[6] = 0xFF;
    EXPECT_FALSE(BitmapPtr(Decode(huge + Bytes{255, 0, 0, 0, 0, 255} + Bytes{6, 5, 9})));
}

TEST_F(TgaCodec, MalformedHeadersAreRefused) {
    Bytes cases[] = {
        Header(2, 1, 1, 24, 8) + Bytes{1, 2, 3},   // 24 bits claiming alpha bits
        Header(5, 1, 1, 24) + Bytes{1, 2, 3},      // unknown image type
        Header(2, 1, 1, 24),                       // no pixels
        Header(2, 2, 2, 24) + Bytes{1, 2, 3},      // too few pixels
        Header(10, 60000, 60000, 24) + Bytes{0xFF, 1, 2, 3}, // claims far more than the data can hold
        Header(2, 0, 1, 24) + Bytes{1, 2, 3},      // no width
        Bytes(17, 0),                              // shorter than a header
        Header(1, 1, 1, 8) + Bytes{0},             // colour-mapped without a map
    };
    for (size_t i = 0; i < dimof(cases); i++) {
        EXPECT_FALSE(BitmapPtr(Decode(cases[i]))) << i;
    }
    EXPECT_FALSE(IsTga(ByteSlice(cases[0].data(), cases[0].size())));
    EXPECT_FALSE(IsTga(ByteSlice((const u8*)"%PDF-1.7 and some more text", 27)));
}

// a w x h 32-bit bitmap (whatever the screen's depth) of colours from colorAt(x + 7 * y)
HBITMAP MakeBitmap(int w, int h, COLORREF (*colorAt)(int x)) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h; // top row first
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    u32* px = (u32*)bits;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            COLORREF c = colorAt(x + y * 7);
            // DIB pixels are blue, green, red in memory
            px[y * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    }
    return bmp;
}

std::string Serialize(HBITMAP bmp) {
    ByteSlice d = SerializeBitmapAsTga(bmp);
    std::string s((const char*)d.d, d.size);
    free(d.d);
    DeleteObject(bmp);
    return s;
}

TEST_F(TgaCodec, WritesRunLengthRowsAndReadsThemBack) {
    // one colour, 300 wide: runs of 128, 128 and 44 pixels
    std::string tga = Serialize(MakeBitmap(300, 1, [](int) -> COLORREF { return RGB(10, 20, 30); }));
    ASSERT_EQ(tga.size(), 18u + 3 * 4 + 26);
    EXPECT_EQ((u8)tga[2], 10);
    EXPECT_EQ(tga.substr(18, 4), "\xFF\x1E\x14\x0A");
    EXPECT_EQ((u8)tga[22], 0xFF);
    EXPECT_EQ((u8)tga[26], 0x80 + 43);
    EXPECT_EQ(tga.substr(tga.size() - 18), std::string("TRUEVISION-XFILE.\0", 18));

    // 129 different pixels, then a long run (so run-length encoding pays):
    // a raw packet of 128, then one of 1
    tga = Serialize(MakeBitmap(329, 1, [](int x) -> COLORREF { return x < 129 ? RGB(x, 255 - x, x / 2) : 0x010101; }));
    EXPECT_EQ((u8)tga[2], 10);
    EXPECT_EQ((u8)tga[18], 127);
    EXPECT_EQ((u8)tga[18 + 1 + 128 * 3], 0);

    // noise is larger run-length encoded: written uncompressed
    tga = Serialize(MakeBitmap(64, 64, [](int x) -> COLORREF { return (COLORREF)(x * 2654435761u) & 0xFFFFFF; }));
    EXPECT_EQ((u8)tga[2], 2);
    EXPECT_EQ(tga.size(), 18u + 64 * 64 * 3 + 26);

    // and the decoder reads what the writer wrote
    tga = Serialize(MakeBitmap(5, 3, [](int x) -> COLORREF { return x < 9 ? RGB(200, 0, 0) : RGB(0, 0, 200); }));
    ASSERT_TRUE(IsTga(ByteSlice((const u8*)tga.data(), tga.size())));
    BitmapPtr back(BitmapFromTgaData(ByteSlice((const u8*)tga.data(), tga.size())));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetWidth(), 5u);
    EXPECT_EQ(Argb(back.get(), 0, 0), 0xFFC80000u);
    EXPECT_EQ(Argb(back.get(), 4, 2), 0xFF0000C8u);
}

} // namespace
