// The system-font layer over folders of tiny generated fonts: name variants,
// base-14 and CJK substitutes, collections, the byte cache, the name cap,
// and CJK text of a PDF whose font is not embedded.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "base/StrConv.h"
#include "engines/EngineMupdf.h"
#include "engines/SystemFonts.h"

#include "../TestFixtures.h"
#include "../base/TempFolder.h"
#include "RenderedPixels.h"

// MuPDF declares this privately
extern "C" fz_font* fz_load_system_fallback_font(fz_context* ctx, int script, int language, int serif, int bold,
                                                 int italic);

namespace {

// Every fixture font draws "A" 10 * its id units wide (make_font_fixtures.py).
enum FixtureFontId {
    kFixSans = 10,
    kFixSansBold = 20,
    kPairOne = 25,
    kArial = 30,
    kPairTwo = 35,
    kFakeArial = 40,
    kSymbol = 45,
    kCourierNew = 50,
    kSimSun = 55,
    kSimSunBold = 60,
    kMsMincho = 65,
    kKaiTiLatin = 70,
    kKaiTiGb = 75,
    kSegoeUi = 80,
    kTimesBoldItalic = 85,
    kMacOnly = 95,
};

// 0 when there is no font
int FontId(fz_context* ctx, fz_font* font) {
    if (!font) {
        return 0;
    }
    int gid = fz_encode_character(ctx, font, 'A');
    return (int)lround(fz_advance_glyph(ctx, font, gid, 0) * 100);
}

std::wstring FontFolderPattern(const char* folder, const wchar_t* files = L"*.?t?") {
    std::wstring dir = ToWStrTemp(FixturePath(folder).c_str());
    return dir + L"\\" + files;
}

// Each test starts with the font tables holding exactly the fonts it names
// and leaves them empty, so that later tests scan the Windows folder again.
class SystemFontLayer : public ::testing::Test {
  protected:
    fz_context* ctx = nullptr;
    void SetUp() override {
        ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        DestroySystemFonts();
        InstallSystemFontCallbacks(ctx);
    }
    void TearDown() override {
        fz_drop_context(ctx);
        DestroySystemFonts();
    }
    void Scan(const std::wstring& pattern) {
        fz_try(ctx) {
            ExtendSystemFontList(ctx, pattern.c_str());
        }
        fz_catch(ctx) {
            ADD_FAILURE() << "scan failed: " << fz_caught_message(ctx);
        }
    }
    void ScanFixtureSet() {
        Scan(FontFolderPattern("fonts\\set"));
    }
    // null when none was found or the request threw
    fz_font* Load(const char* name) {
        fz_font* font = nullptr;
        fz_var(font);
        fz_try(ctx) {
            font = LoadSystemFontByName(ctx, name);
        }
        fz_catch(ctx) {
            ADD_FAILURE() << name << ": " << fz_caught_message(ctx);
        }
        return font;
    }
    // the id of the font found for name, 0 for none
    int ByName(const char* name) {
        fz_font* font = Load(name);
        int id = FontId(ctx, font);
        fz_drop_font(ctx, font);
        return id;
    }
};

TEST_F(SystemFontLayer, NameVariantsFindTheirFonts) {
    ScanFixtureSet();
    struct {
        const char* request;
        int id;
    } cases[] = {
        {"FixtureSans", kFixSans},
        {"Fixture Sans", kFixSans}, // blanks are dropped
        {"fixturesans", kFixSans},  // case is ignored
        {"FixtureSans,Bold", kFixSansBold},
        {"FixtureSansBold", kFixSansBold},
        {"Fixture Sans Bold", kFixSansBold},
        // no italic: the ",Italic" tail matches the family itself
        {"FixtureSans,Italic", kFixSans},
        {"FixtureSansItalic", kFixSans},
        {"FixtureSansBoldItalic", kFixSans},
        {"Missing", 0},
        {"Missing,Bold", 0},
        // base-14 names answered with the Windows font
        {"Courier", kCourierNew},
        {"Helvetica", kArial},
        {"Times-BoldItalic", kTimesBoldItalic},
        // a collection's faces keep their index
        {"PairOne", kPairOne},
        {"Pair Two", kPairTwo},
        // a fake ArialMT does not hide the real one; a "Caps" Arial is skipped whole
        {"ArialMT", kArial},
        {"Arial", kArial},
        {"FakeArial", kFakeArial},
        {"CapsOnly", 0},
        // names read from Mac Roman records
        {"MacOnlyPS", kMacOnly},
        {"MacOnly", kMacOnly},
        // Chinese family names, in UTF-8 and in GBK, with their style
        {"宋体", kSimSun},
        {"宋体-Bold", kSimSunBold},
        {"\xCB\xCE\xCC\xE5", kSimSun},
        {"\xCB\xCE\xCC\xE5,Bold", kSimSunBold},
        // not GBK at all: no conversion, nothing found
        {"\xFF\xFE\xFD", 0},
        {"\x81", 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ByName(c.request), c.id) << c.request;
    }
}

TEST_F(SystemFontLayer, StandardFontsStayBuiltInUnlessOnlyTheSystemHasThem) {
    ScanFixtureSet();
    // MuPDF draws these with its own metrics-exact fonts
    for (const char* name : {"Helvetica", "Arial,Bold", "TimesNewRoman", "Times New Roman", "Courier-Oblique"}) {
        fz_font* font = fz_load_system_font(ctx, name, 0, 0, 0);
        EXPECT_EQ(font, nullptr) << name;
        fz_drop_font(ctx, font);
    }
    fz_font* symbol = fz_load_system_font(ctx, "Symbol", 0, 0, 0);
    EXPECT_EQ(FontId(ctx, symbol), kSymbol);
    if (symbol) {
        EXPECT_FALSE(symbol->flags.ft_substitute);
    }
    fz_drop_font(ctx, symbol);
    fz_font* exact = fz_load_system_font(ctx, "Symbol", 0, 0, 1);
    EXPECT_EQ(exact, nullptr);
    fz_drop_font(ctx, exact);
    fz_font* other = fz_load_system_font(ctx, "FixtureSans,Bold", 1, 0, 0);
    EXPECT_EQ(FontId(ctx, other), kFixSansBold);
    if (other) {
        EXPECT_TRUE(other->flags.ft_substitute);
    }
    fz_drop_font(ctx, other);
}

TEST_F(SystemFontLayer, CjkRequestsGetCjkFontsOnly) {
    ScanFixtureSet();
    struct {
        const char* name;
        int ordering;
        bool serif;
        int id;
    } cases[] = {
        {"SimSun-Bold", FZ_ADOBE_GB, true, kSimSunBold},
        {"Ryumin-Light", FZ_ADOBE_JAPAN, true, kMsMincho},
        // a Latin font under the asked name is refused for the table's font
        {"FixtureSans", FZ_ADOBE_JAPAN, true, kMsMincho},
        // "KaiTi" here is Latin: "KaiTi_GB2312" is next
        {"Unknown", FZ_ADOBE_GB, false, kKaiTiGb},
        // no Batang or MingLiU here: MuPDF uses its own font
        {"Unknown", FZ_ADOBE_KOREA, true, 0},
        {"Unknown", FZ_ADOBE_CNS, true, 0},
        // not a collection: refused
        {"Unknown", 7, true, 0},
    };
    for (auto& c : cases) {
        fz_font* font = fz_load_system_cjk_font(ctx, c.name, c.ordering, c.serif);
        EXPECT_EQ(FontId(ctx, font), c.id) << c.name << " " << c.ordering;
        fz_drop_font(ctx, font);
    }
    // the fallback MuPDF draws CJK text with when no system font has it
    for (int ordering : {FZ_ADOBE_CNS, FZ_ADOBE_GB, FZ_ADOBE_JAPAN, FZ_ADOBE_KOREA}) {
        int size = 0, subfont = 0;
        EXPECT_NE(fz_lookup_cjk_font(ctx, ordering, &size, &subfont), nullptr) << ordering;
    }
}

TEST_F(SystemFontLayer, FallbackFontsByScript) {
    ScanFixtureSet();
    struct {
        int script;
        bool bold;
        bool italic;
        int id;
    } cases[] = {
        {1, true, true, kTimesBoldItalic}, // Latin
        {0, false, false, 0},              // no regular Times New Roman here
        {5, false, false, kSegoeUi},       // Hebrew
        {5, true, false, 0},               // no SegoeUI-Bold
        {2, false, false, 0},              // Greek wants Sylfaen
        {30, false, false, 0},             // no font for this script
    };
    for (auto& c : cases) {
        fz_font* font = fz_load_system_fallback_font(ctx, c.script, 0, 0, c.bold, c.italic);
        EXPECT_EQ(FontId(ctx, font), c.id) << c.script;
        fz_drop_font(ctx, font);
    }
}

TEST_F(SystemFontLayer, UnreadableFolderIsAnError) {
    bool threw = false;
    fz_var(threw);
    fz_try(ctx) {
        ExtendSystemFontList(ctx, L"C:\\no such folder\\*.ttf");
    }
    fz_catch(ctx) {
        threw = strstr(fz_caught_message(ctx), "extend_system_font_list: unknown error") != nullptr;
    }
    EXPECT_TRUE(threw);
    // no match in an existing folder is no error
    Scan(FontFolderPattern("fonts\\set", L"*.none"));
}

TEST_F(SystemFontLayer, FileBytesAreReadOncePerRun) {
    TempFolder dir;
    std::wstring copy = dir.dir + L"\\fixsans.ttf";
    ASSERT_TRUE(CopyFileW(ToWStrTemp(FixturePath("fonts\\set\\fixsans.ttf").c_str()), copy.c_str(), TRUE));
    Scan(dir.dir + L"\\*.ttf");
    fz_font* first = Load("FixtureSans");
    ASSERT_EQ(FontId(ctx, first), kFixSans);
    // gone from disk: the second font comes from the bytes read the first time
    ASSERT_TRUE(DeleteFileW(copy.c_str()));
    fz_font* second = Load("Fixture Sans");
    ASSERT_EQ(FontId(ctx, second), kFixSans);
    EXPECT_EQ(first->buffer->data, second->buffer->data);
    fz_drop_font(ctx, first);
    fz_drop_font(ctx, second);
}

TEST_F(SystemFontLayer, FontFileGoneBeforeItsFirstUseIsNoFont) {
    TempFolder dir;
    std::wstring copy = dir.dir + L"\\fixsans.ttf";
    ASSERT_TRUE(CopyFileW(ToWStrTemp(FixturePath("fonts\\set\\fixsans.ttf").c_str()), copy.c_str(), TRUE));
    Scan(dir.dir + L"\\*.ttf");
    ASSERT_TRUE(DeleteFileW(copy.c_str()));
    // no font and no error: the document's text falls back to MuPDF's fonts
    EXPECT_EQ(ByName("FixtureSans"), 0);
}

// Name records in UTF-16BE: an odd length or a name too long for the
// table is an error that leaves the name read before.
TEST_F(SystemFontLayer, UnicodeNameRecordsBecomeUtf8) {
    std::string song = "\x5B\x8B"; // U+5B8B
    struct Case {
        std::string be;
        const char* utf8; // null: throws
    } cases[] = {
        {std::string("\0A\0b", 4), "Ab"},
        {song, "\xE5\xAE\x8B"},
        {std::string(), ""},
        {std::string("\0A\0", 3), nullptr},
        // 255 characters of three UTF-8 bytes each
        {[&] {
             std::string s;
             for (int i = 0; i < 255; i++) {
                 s += song;
             }
             return s;
         }(),
         nullptr},
    };
    for (const Case& c : cases) {
        char out[kMaxFontNameLen] = "before";
        bool threw = false;
        fz_try(ctx) {
            Utf16BeToUtf8(ctx, (const unsigned char*)c.be.data(), (int)c.be.size(), out);
        }
        fz_catch(ctx) {
            threw = true;
            EXPECT_STREQ(fz_caught_message(ctx), "fonterror : invalid unicode string");
        }
        EXPECT_EQ(threw, c.utf8 == nullptr) << c.be.size();
        EXPECT_STREQ(out, c.utf8 ? c.utf8 : "before") << c.be.size();
    }
}

TEST_F(SystemFontLayer, NamesPastTheCapAreDropped) {
    // 2100 faces with two names each, then one more file
    Scan(FontFolderPattern("fonts\\many", L"many.ttc"));
    Scan(FontFolderPattern("fonts\\many", L"zz-*.ttf"));
    EXPECT_EQ(ByName("Cap0000"), kFixSans);
    EXPECT_EQ(ByName("Cap2047PS"), kFixSans); // names 4094 and 4095
    EXPECT_EQ(ByName("Cap2048"), 0);
    EXPECT_EQ(ByName("AfterCap"), 0);
}

// Page 1 of cjk-mincho.pdf at 72 dpi (200x100 pixels): U+3042 and U+4E00
// of a Type0 font named "Ryumin-Light" (Adobe-Japan1, not embedded), 72
// points high from (20, 20). Grey levels 0 (black) to 255.
struct CjkPage {
    std::vector<u32> px;
    int dx = 0;
    // without a CJK font MuPDF shows the codes as Latin letters ("0BN")
    std::wstring text;
    explicit CjkPage(const char* fixture) {
        auto e = new EngineMupdf();
        if (!e->Load(FixturePath(fixture).c_str(), nullptr)) {
            ADD_FAILURE() << "cannot open " << fixture;
            e->Release();
            return;
        }
        RenderPageArgs args(1, 1.f, 0, nullptr, RenderTarget::View);
        RenderedBitmap* bmp = e->RenderPage(args);
        if (bmp) {
            px = Pixels(bmp);
            dx = bmp->GetSize().dx;
            delete bmp;
        }
        PageText pt = e->ExtractPageText(1);
        text.assign(pt.text ? pt.text : L"", (size_t)pt.len);
        pt.Free();
        e->Release();
    }
    int Grey(int x, int y) const {
        u32 c = px[(size_t)y * (size_t)dx + (size_t)x];
        return (int)((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3;
    }
    // share of dark pixels in [x0, x1) x [y0, y1), in percent
    int DarkPercent(int x0, int y0, int x1, int y1) const {
        int dark = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                dark += Grey(x, y) < 128 ? 1 : 0;
            }
        }
        return dark * 100 / ((x1 - x0) * (y1 - y0));
    }
};

TEST_F(SystemFontLayer, CjkTextWithoutItsFontIsDrawnWithTheSystemCjkFont) {
    ScanFixtureSet();
    CjkPage page("fonts\\cjk-mincho.pdf");
    ASSERT_EQ(page.px.size(), 200u * 100u);
    EXPECT_EQ(page.text.substr(0, 2), L"\u3042\u4E00");
    // MS Mincho (the fixture) draws U+3042 as the block x 27..85, y 22..80
    EXPECT_GE(page.DarkPercent(30, 25, 82, 78), 95);
    // and U+4E00 as a bar x 99..157, y 48..55, with nothing above or below
    EXPECT_GE(page.DarkPercent(102, 49, 154, 54), 95);
    EXPECT_EQ(page.DarkPercent(102, 25, 154, 44), 0);
    EXPECT_EQ(page.DarkPercent(102, 59, 154, 78), 0);
}

TEST_F(SystemFontLayer, CjkTextWithNoCjkFontInstalledIsStillDrawn) {
    Scan(FontFolderPattern("fonts\\set", L"fix*.ttf"));
    CjkPage page("fonts\\cjk-mincho.pdf");
    ASSERT_EQ(page.px.size(), 200u * 100u);
    EXPECT_EQ(page.text.substr(0, 2), L"\u3042\u4E00");
    // MuPDF's own CJK font: both characters get ink, neither is the fixture's shape
    int first = page.DarkPercent(20, 10, 92, 90);
    int second = page.DarkPercent(92, 10, 164, 90);
    EXPECT_GT(first, 3);
    EXPECT_GT(second, 1);
    EXPECT_LT(page.DarkPercent(30, 25, 82, 78), 60);
}

} // namespace
