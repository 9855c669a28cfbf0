/*
 * Checks that fonts are made once per key, handed out again as the same handle, and deleted
 * together. The cache and the font creator are shared by the process, so the fixture empties the
 * cache around each test and restores the creator at the end. Hits show as equal handles, new
 * fonts as a higher count. Names and heights are read back from the GDI font, not from what was
 * asked for.
 */
#include <gtest/gtest.h>

#include "base/FontCache.h"
#include "base/StrConv.h"

// each test starts from an empty cache
struct FontCache : ::testing::Test {
    void SetUp() override {
        DeleteCachedFonts();
    }
    void TearDown() override {
        // The creator is restored even when a test stopped early, so a failing one can't leak into
        // the next test.
        SetFontCreatorForTests(nullptr);
        DeleteCachedFonts();
    }
};

static std::wstring FaceOf(HFONT font) {
    LOGFONTW lf{};
    GetObjectW(font, sizeof(lf), &lf);
    return lf.lfFaceName;
}

static int HeightOf(HFONT font) {
    LOGFONTW lf{};
    GetObjectW(font, sizeof(lf), &lf);
    return lf.lfHeight;
}

TEST_F(FontCache, FaceNamesKeepTheTerminatingZero) {
    struct Guarded {
        LOGFONTW lf;
        // The face name is the last member of LOGFONTW, so a write past its 32 units lands here.
        WCHAR guard[4];
    };
    struct Case {
        const char* name;
        size_t expectedLen;
    };
    // 31 units fit; longer names are cut to 31; a surrogate pair that would
    // straddle the cut is dropped whole
    const Case cases[] = {
        {"Segoe UI", 8},
        {"0123456789012345678901234567890", 31},
        {"0123456789012345678901234567890123456789", 31},
        {"012345678901234567890123456789\xF0\x9F\x98\x80xyz", 30},
    };
    for (const Case& c : cases) {
        Guarded g;
        // The filling contains no zero, so the length check finds a terminator only if the call
        // wrote one.
        memset(&g, 0x55, sizeof(g));
        SetLogFontFaceName(g.lf, c.name);
        EXPECT_EQ(wcsnlen(g.lf.lfFaceName, LF_FACESIZE), c.expectedLen) << c.name;
        EXPECT_EQ(g.guard[0], 0x5555) << c.name;
    }

    const char* longName = "A face name that is far too long for a LOGFONT";
    HFONT font = GetUserGuiFont(longName, 14);
    ASSERT_TRUE(font);
    EXPECT_EQ(FaceOf(font).size(), 31u);
}

TEST_F(FontCache, EachMakerHasItsOwnKey) {
    HDC hdc = GetDC(nullptr);
    HFONT simple = CreateSimpleFont(hdc, "Arial", 14);
    int dpi = GetDeviceCaps(hdc, LOGPIXELSY);
    ReleaseDC(nullptr, hdc);
    ASSERT_TRUE(simple);
    // the same name and size through the message-font maker is another font
    HFONT user = GetUserGuiFont("Arial", MulDiv(14, dpi, 96));
    ASSERT_TRUE(user);
    EXPECT_NE(simple, user);
    hdc = GetDC(nullptr);
    // A newly fetched DC still gets the cached font, so the DC handle is not part of the key.
    EXPECT_EQ(CreateSimpleFont(hdc, "Arial", 14), simple);
    ReleaseDC(nullptr, hdc);
    EXPECT_EQ(GetUserGuiFont("Arial", MulDiv(14, dpi, 96)), user);
    EXPECT_EQ(CachedFontsCount(), 2);

    // "auto" and "automatic" stand for the message font's own face
    HFONT def = GetDefaultGuiFontOfSize(14);
    EXPECT_EQ(GetUserGuiFont("auto", 14), def);
    EXPECT_EQ(GetUserGuiFont("Automatic", 14), def);
    // A negative height asks for the height of the characters, without the internal leading of the
    // cell.
    EXPECT_EQ(HeightOf(def), -14);

    EXPECT_NE(GetDefaultGuiFont(true, false), GetDefaultGuiFont(false, false));
    EXPECT_EQ(GetDefaultGuiFont(true, false), GetDefaultGuiFont(true, false));
}

TEST_F(FontCache, SizesCompareAsInts) {
    // as 16-bit values 14 and 65536 + 14 would be one key
    HFONT small = GetDefaultGuiFontOfSize(14);
    HFONT huge = GetDefaultGuiFontOfSize(65536 + 14);
    ASSERT_TRUE(small);
    ASSERT_TRUE(huge);
    EXPECT_NE(small, huge);
    // The height is read back as well, since different handles alone wouldn't show that the full
    // size reached the font.
    EXPECT_EQ(HeightOf(huge), -(65536 + 14));
}

static HFONT WINAPI FailingCreateFont(const LOGFONTW*) {
    return nullptr;
}

TEST_F(FontCache, FailedCreationIsNotCached) {
    SetFontCreatorForTests(FailingCreateFont);
    EXPECT_EQ(GetDefaultGuiFontOfSize(15), nullptr);
    // A null result must stay out of the cache; if it were kept, the second request for size 15
    // would get it back although creation works again.
    EXPECT_EQ(CachedFontsCount(), 0);
    SetFontCreatorForTests(nullptr);
    HFONT font = GetDefaultGuiFontOfSize(15);
    EXPECT_NE(font, nullptr);
    EXPECT_EQ(CachedFontsCount(), 1);
}

TEST_F(FontCache, DeleteEmptiesTheCache) {
    HFONT font = GetDefaultGuiFontOfSize(16);
    ASSERT_TRUE(font);
    ASSERT_TRUE(CreateDefaultGuiFontOnce());
    EXPECT_EQ(CreateDefaultGuiFontOnce(), CreateDefaultGuiFontOnce());
    DeleteCachedFonts();
    EXPECT_EQ(CachedFontsCount(), 0);
    // Handles given out earlier are dead after this call, so callers must not keep them beyond it.
    EXPECT_EQ(GetObjectType(font), 0u);
    EXPECT_TRUE(GetDefaultGuiFontOfSize(16));
    // The emptied cache works on: the same size is made anew and is its one entry.
    EXPECT_EQ(CachedFontsCount(), 1);
    EXPECT_GT(GetSizeOfDefaultGuiFont(), 0);
}
