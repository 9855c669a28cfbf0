#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "../base/ReportWatch.h"
#include "base/StrUtil.h"
#include "toolkit/TextRender.h"

// the GDI+ font cache for the tests of this file (GDI+ itself is started for
// the whole program)
struct TextRenderTest : ::testing::Test {
    void SetUp() override {
        InitFontCache();
    }
    void TearDown() override {
        DestroyFontCache();
    }
};

static bool FontFamilyExists(const WCHAR* name) {
    Gdiplus::FontFamily f(name);
    return f.GetLastStatus() == Gdiplus::Ok;
}

TEST_F(TextRenderTest, FontsAreCachedByNameSizeAndStyle) {
    CachedFont* f = GetCachedFont(L"Arial", 12.0f, 0);
    ASSERT_TRUE(f);
    EXPECT_EQ(GetCachedFont(L"Arial", 12.0f, 0), f);
    EXPECT_NE(GetCachedFont(L"Arial", 12.5f, 0), f);
    EXPECT_NE(GetCachedFont(L"Arial", 12.0f, Gdiplus::FontStyleBold), f);
    EXPECT_EQ(CachedGdiplusFontsCount(), 3);

    HFONT hf = f->GetHFont();
    ASSERT_TRUE(hf);
    EXPECT_EQ(f->GetHFont(), hf);
    LOGFONTW lf{};
    GetObjectW(hf, sizeof(lf), &lf);
    // the GDI font is the GDI+ font's face (Wine substitutes Arial)
    Gdiplus::FontFamily family;
    f->font->GetFamily(&family);
    WCHAR familyName[LF_FACESIZE]{};
    family.GetFamilyName(familyName);
    EXPECT_STREQ(lf.lfFaceName, familyName);
    EXPECT_NE(lf.lfHeight, 0);
}

TEST_F(TextRenderTest, UnknownFaceFallsBackToTimesThenToTheNewestFont) {
    // no face at all while the cache is empty: nothing to stand in
    EXPECT_EQ(GetCachedFont(L"No Such Face 123", -4.0f, 0), nullptr);
    EXPECT_EQ(CachedGdiplusFontsCount(), 0);

    CachedFont* f = GetCachedFont(L"No Such Face 123", 10.0f, 0);
    if (FontFamilyExists(L"Times New Roman")) {
        ASSERT_TRUE(f);
        EXPECT_STREQ(f->name, L"No Such Face 123");
        EXPECT_EQ(GetCachedFont(L"No Such Face 123", 10.0f, 0), f);
    }
    // a size no face can take: the newest cached font answers, none is added
    CachedFont* newest = GetCachedFont(L"Arial", 11.0f, 0);
    ASSERT_TRUE(newest);
    int before = CachedGdiplusFontsCount();
    EXPECT_EQ(GetCachedFont(L"No Such Face 123", -4.0f, 0), newest);
    EXPECT_EQ(GetCachedFont(L"Arial", -4.0f, 0), newest);
    EXPECT_EQ(CachedGdiplusFontsCount(), before);
}

TEST_F(TextRenderTest, MeasuringGraphicsPerThreadStayInPlace) {
    ReportWatch reports;
    Gdiplus::Graphics* mainGfx = AllocGraphicsForMeasureText();
    EXPECT_EQ(AllocGraphicsForMeasureText(), mainGfx);
    CachedFont* f = GetCachedFont(L"Arial", 12.0f, 0);
    ASSERT_TRUE(f);
    RectF before = MeasureText(mainGfx, f->font, L"measure me", 10);
    ASSERT_GT(before.dx, 0);

    // many threads add entries, the array grows past its inline space and
    // drops unused entries; the main thread's graphics must keep working
    for (int round = 0; round < 2; round++) {
        std::vector<std::thread> threads;
        for (int i = 0; i < kMaxGraphicsForMeasure; i++) {
            threads.emplace_back([f] {
                Gdiplus::Graphics* g = AllocGraphicsForMeasureText();
                ASSERT_TRUE(g);
                MeasureText(g, f->font, L"x", 1);
                FreeGraphicsForMeasureText(g);
            });
            // one at a time: each thread's entry is unused before the next one comes
            threads.back().join();
        }
    }
    EXPECT_LT(GraphicsForMeasureCount(), kMaxGraphicsForMeasure);
    RectF after = MeasureText(mainGfx, f->font, L"measure me", 10);
    EXPECT_FLOAT_EQ(after.dx, before.dx);
    FreeGraphicsForMeasureText(mainGfx);
    FreeGraphicsForMeasureText(mainGfx);
    EXPECT_EQ(reports.Count(), 0) << reports.Last();
}

TEST_F(TextRenderTest, UnknownMethodGivesNoRenderer) {
    ReportWatch reports;
    Gdiplus::Bitmap bmp(10, 10, PixelFormat32bppARGB);
    Gdiplus::Graphics gfx(&bmp);
    EXPECT_EQ(CreateTextRender((TextRenderMethod)4, &gfx, 10, 10), nullptr);
    EXPECT_EQ(reports.Last(), "!res");
    EXPECT_EQ(CreateTextRender(TextRenderMethod::Hdc, &gfx, 0, 0), nullptr);
}

// Every renderer draws black text onto a white bitmap within the bounds it
// was given and measures it wider than a blank.
TEST_F(TextRenderTest, EveryMethodDrawsAndMeasures) {
    const TextRenderMethod methods[] = {TextRenderMethod::Gdiplus, TextRenderMethod::GdiplusQuick,
                                        TextRenderMethod::Gdi, TextRenderMethod::Hdc};
    constexpr int dx = 200, dy = 60;
    CachedFont* font = GetCachedFont(L"Arial", 16.0f, 0);
    ASSERT_TRUE(font);
    for (TextRenderMethod m : methods) {
        ReportWatch reports;
        Gdiplus::Bitmap bmp(dx, dy, PixelFormat32bppARGB);
        Gdiplus::Graphics gfx(&bmp);
        gfx.Clear(Gdiplus::Color(255, 255, 255, 255));
        ITextRender* r = CreateTextRender(m, &gfx, dx, dy);
        ASSERT_TRUE(r) << (int)m;
        EXPECT_EQ(r->textRenderMethod, m);
        r->SetFont(font);
        r->SetTextColor(0xFF000000);
        r->SetTextBgColor(0xFFFFFFFF);
        RectF wide = r->Measure("WWWW", 4);
        RectF narrow = r->Measure(L"iiii", 4);
        EXPECT_GT(wide.dx, narrow.dx) << (int)m;
        EXPECT_GT(r->GetCurrFontLineSpacing(), 10.0f) << (int)m;
        EXPECT_GT(GetSpaceDx(r), 0.0f) << (int)m;
        r->Lock();
        if (m == TextRenderMethod::Hdc) {
            // the off-screen bitmap covers the target: give it a white ground
            RECT rc{0, 0, dx, dy};
            FillRect(((TextRenderHdc*)r)->hdc, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
        }
        r->Draw("WWWW", 4, RectF(4, 4, 150, 30));
        r->Unlock();
        delete r;
        EXPECT_EQ(reports.Count(), 0) << (int)m << " " << reports.Last();

        // dark pixels in the top half only: the text is where it was put
        int darkTop = 0, darkBottom = 0;
        for (int y = 0; y < dy; y++) {
            for (int x = 0; x < dx; x++) {
                Gdiplus::Color c;
                bmp.GetPixel(x, y, &c);
                if (c.GetR() < 100 && c.GetG() < 100 && c.GetB() < 100) {
                    (y < 36 ? darkTop : darkBottom)++;
                }
            }
        }
        EXPECT_GT(darkTop, 20) << (int)m;
        EXPECT_EQ(darkBottom, 0) << (int)m;
    }
}

// Measures 10 units per character, except that the first measurement (of the
// whole text) answers wholeDx, as a measurement of more text at once can
// differ from its prefixes'.
struct FakeMeasure : TextRenderGdiplus {
    size_t wholeLen = 0;
    float wholeDx = 0;
    size_t maxLenMeasured = 0;
    int calls = 0;
    RectF Measure(const WCHAR*, size_t len) override {
        maxLenMeasured = std::max(maxLenMeasured, len);
        if (calls++ == 0) {
            return RectF(0, 0, wholeDx, 10);
        }
        return RectF(0, 0, 10.0f * len, 10);
    }
};

TEST(StringLenForWidth, StaysWithinTheText) {
    struct Case {
        size_t len;
        float wholeDx;
        float dx;
        size_t expected;
    };
    const Case cases[] = {
        {5, 50, 80, 5},   // all fits
        {10, 100, 45, 4}, // first guess 4 fits, 5 does not
        {10, 100, 5, 0},  // first guess 0
        {10, 100, 12, 0}, // first guess 1
        {5, 100, 60, 5},  // prefixes keep fitting up to the whole text
    };
    const WCHAR* text = L"abcdefghij";
    for (const Case& c : cases) {
        FakeMeasure r;
        r.wholeLen = c.len;
        r.wholeDx = c.wholeDx;
        EXPECT_EQ(StringLenForWidth(&r, text, c.len, c.dx), c.expected) << c.len << " " << c.dx;
        EXPECT_LE(r.maxLenMeasured, c.len);
    }
}

// counts of a bitmap's pixels in rows [y0, y1): dark ones and ones of colour c
struct PixelCounts {
    int dark = 0;
    int ofColor = 0;
};

static PixelCounts CountPixels(Gdiplus::Bitmap& bmp, int y0, int y1, Gdiplus::ARGB c) {
    PixelCounts n;
    for (int y = y0; y < y1; y++) {
        for (int x = 0; x < (int)bmp.GetWidth(); x++) {
            Gdiplus::Color px;
            bmp.GetPixel(x, y, &px);
            if (px.GetR() < 100 && px.GetG() < 100 && px.GetB() < 100) {
                n.dark++;
            }
            if ((px.GetValue() | 0xFF000000) == (c | 0xFF000000)) {
                n.ofColor++;
            }
        }
    }
    return n;
}

// The GDI renderer's transparent drawing puts the text over what is there:
// the ground around the letters keeps its colour, where Draw fills it with
// the background colour; texts larger than its first bitmap grow it.
TEST_F(TextRenderTest, GdiDrawTransparentKeepsTheGround) {
    constexpr int dx = 320, dy = 80;
    constexpr Gdiplus::ARGB ground = 0xFFFFF200;
    constexpr Gdiplus::ARGB white = 0xFFFFFFFF;
    CachedFont* font = GetCachedFont(L"Arial", 16.0f, 0);
    ASSERT_TRUE(font);
    for (bool transparent : {false, true}) {
        ReportWatch reports;
        Gdiplus::Bitmap bmp(dx, dy, PixelFormat32bppARGB);
        Gdiplus::Graphics gfx(&bmp);
        gfx.Clear(Gdiplus::Color(ground));
        TextRenderGdi* r = TextRenderGdi::Create(&gfx);
        r->SetFont(font);
        r->SetTextColor(0xFF000000);
        r->SetTextBgColor(white);
        r->Lock();
        const char* text = "WWWW wide enough to grow the bitmap";
        RectF bounds(4, 4, 300, 30);
        if (transparent) {
            r->DrawTransparent(text, str::Len(text), bounds);
            r->DrawTransparent(L"RTL", 3, RectF(4, 40, 60, 30), true);
        } else {
            r->Draw(text, str::Len(text), bounds);
        }
        r->Unlock();
        delete r;
        EXPECT_EQ(reports.Count(), 0) << reports.Last();

        PixelCounts top = CountPixels(bmp, 0, 36, ground);
        PixelCounts bottom = CountPixels(bmp, 70, dy, ground);
        EXPECT_GT(top.dark, 50) << transparent;
        EXPECT_EQ(bottom.ofColor, dx * (dy - 70)) << transparent;
        PixelCounts whites = CountPixels(bmp, 0, 36, white);
        if (transparent) {
            EXPECT_EQ(whites.ofColor, 0);
            EXPECT_GT(top.ofColor, dx * 36 / 2);
            EXPECT_GT(CountPixels(bmp, 40, 70, ground).dark, 10);
        } else {
            EXPECT_GT(whites.ofColor, 200);
        }
    }
}

// without the lock there is no device context to draw into
TEST_F(TextRenderTest, GdiDrawTransparentNeedsTheLock) {
    ReportWatch reports;
    Gdiplus::Bitmap bmp(40, 20, PixelFormat32bppARGB);
    Gdiplus::Graphics gfx(&bmp);
    TextRenderGdi* r = TextRenderGdi::Create(&gfx);
    r->DrawTransparent(L"x", 1, RectF(0, 0, 20, 20));
    EXPECT_EQ(reports.Last(), "!hdcGfxLocked");
    delete r;
}
