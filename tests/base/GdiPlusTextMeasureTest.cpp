// GDI+ text measurement with real fonts: the test prefix maps Arial and
// Courier New to the Liberation fonts, so widths are plausible, not exact.
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "LogCapture.h"
#include "ReportWatch.h"
#include "base/GdiPlusTextMeasure.h"

namespace {

// Font size in pixels. Many bounds below are multiples of it, so they follow when it changes.
constexpr float kFontPx = 20.0f;

// Holds one GDI+ session with its bitmap, graphics and fonts for the whole suite. The members are
// static because the suite-level setup runs without a test object; SetUp then checks the fonts
// before each test.
class GdiPlusTextMeasure : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        Gdiplus::GdiplusStartupInput input;
        // GDI+ must be started before the first of its objects is made, and the token is needed to
        // shut it down again.
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
        bmp = new Gdiplus::Bitmap(400, 100, PixelFormat32bppARGB);
        // Draws into bmp, so the bitmap has to outlive it.
        g = new Gdiplus::Graphics(bmp);
        // the fonts live as long as the suite: the quick measurement
        // remembers each font by its address
        arial = new Gdiplus::Font(L"Arial", kFontPx, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        arialItalic = new Gdiplus::Font(L"Arial", kFontPx, Gdiplus::FontStyleItalic, Gdiplus::UnitPixel);
        courier = new Gdiplus::Font(L"Courier New", kFontPx, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    }
    // Deletes in reverse order of creation, and shuts GDI+ down last because its objects must be
    // gone by then.
    static void TearDownTestSuite() {
        delete courier;
        delete arialItalic;
        delete arial;
        delete g;
        delete bmp;
        Gdiplus::GdiplusShutdown(token);
    }
    // Without usable fonts the width checks would fail in confusing ways, so an unusable font
    // stops the test here with a hint at the cause.
    void SetUp() override {
        for (Gdiplus::Font* f : {arial, arialItalic, courier}) {
            ASSERT_EQ(f->GetLastStatus(), Gdiplus::Ok);
            Gdiplus::FontFamily family;
            f->GetFamily(&family);
            // Zeroed, so that a failed name query leaves an empty name and trips the check below.
            WCHAR name[LF_FACESIZE]{};
            family.GetFamilyName(name);
            ASSERT_TRUE(name[0]) << "no font family: is the Wine prefix's font mapping missing?";
        }
    }
    static ULONG_PTR token;
    static Gdiplus::Bitmap* bmp;
    static Gdiplus::Graphics* g;
    static Gdiplus::Font* arial;
    static Gdiplus::Font* arialItalic;
    static Gdiplus::Font* courier;
};
ULONG_PTR GdiPlusTextMeasure::token = 0;
Gdiplus::Bitmap* GdiPlusTextMeasure::bmp = nullptr;
Gdiplus::Graphics* GdiPlusTextMeasure::g = nullptr;
Gdiplus::Font* GdiPlusTextMeasure::arial = nullptr;
Gdiplus::Font* GdiPlusTextMeasure::arialItalic = nullptr;
Gdiplus::Font* GdiPlusTextMeasure::courier = nullptr;

// Compares exactly with zero: a tiny width left by rounding does not count as an empty result. A
// NaN fails too, since it equals nothing.
bool IsZero(const RectF& r) {
    return r.x == 0 && r.y == 0 && r.dx == 0 && r.dy == 0;
}

TEST_F(GdiPlusTextMeasure, WidthsArePlausibleAndGrowWithTheText) {
    for (TextMeasureAlgorithm algo : {MeasureTextAccurate, MeasureTextQuick, MeasureTextStandard}) {
        float w1 = MeasureText(g, arial, L"W", 1, algo).dx;
        float w2 = MeasureText(g, arial, L"WW", 2, algo).dx;
        float w4 = MeasureText(g, arial, L"WWWW", 4, algo).dx;
        // With the 20 pixel font a "W" must lie between 10 and 40 pixels.
        EXPECT_GT(w1, 0.5f * kFontPx);
        EXPECT_LT(w1, 2.0f * kFontPx);
        EXPECT_GT(w2, w1);
        EXPECT_GT(w4, w2);
        // Four narrow letters against four wide ones: a measurement that merely counted characters
        // would fail here.
        EXPECT_LT(MeasureText(g, arial, L"iiii", 4, algo).dx, w4);
        // A length of -1 measures up to the terminating zero. The accepted width is 80 to 160
        // pixels and the height 16 to 36.
        RectF hello = MeasureText(g, arial, L"Hello, world", -1, algo);
        EXPECT_GT(hello.dx, 4 * kFontPx);
        EXPECT_LT(hello.dx, 8 * kFontPx);
        EXPECT_GT(hello.dy, 0.8f * kFontPx);
        EXPECT_LT(hello.dy, 1.8f * kFontPx);
    }
    EXPECT_TRUE(IsZero(MeasureTextAccurate(g, arial, L"", 0)));
}

// the right-most column of the bitmap with a dark pixel; -1 when none
int RightmostInk(Gdiplus::Bitmap* b) {
    // Scans columns from the right and stops at the first dark pixel, so the result is a
    // zero-based column.
    for (int x = (int)b->GetWidth() - 1; x >= 0; x--) {
        for (int y = 0; y < (int)b->GetHeight(); y++) {
            Gdiplus::Color c;
            b->GetPixel(x, y, &c);
            // Red alone is enough because the text is black on white. Antialiased edge pixels
            // lighter than half are not counted as ink.
            if (c.GetR() < 128) {
                return x;
            }
        }
    }
    return -1;
}

TEST_F(GdiPlusTextMeasure, MeasuredWidthMatchesTheDrawnText) {
    const WCHAR* s = L"Hello, world";
    Gdiplus::Bitmap canvas(300, 40, PixelFormat32bppARGB);
    Gdiplus::Graphics cg(&canvas);
    // A new bitmap is transparent black, whose red value of 0 would pass for ink in every column.
    cg.Clear(Gdiplus::Color(255, 255, 255, 255));
    Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
    // The typographic format adds no padding around the text, so with the origin at 0 the last
    // inked column is close to the text's width.
    cg.DrawString(s, -1, arial, Gdiplus::PointF(0, 0), Gdiplus::StringFormat::GenericTypographic(), &black);
    int ink = RightmostInk(&canvas);
    ASSERT_GT(ink, 0) << "nothing drawn: is the Wine prefix's font mapping missing?";
    for (TextMeasureAlgorithm algo : {MeasureTextAccurate, MeasureTextQuick}) {
        float dx = MeasureText(&cg, arial, s, -1, algo).dx;
        // For ink ending at column 100 the measured width has to lie between 85 and 127. The extra
        // 2 pixels matter most for short texts.
        EXPECT_GT(dx, 0.85f * (float)ink);
        EXPECT_LT(dx, 1.25f * (float)ink + 2);
    }
}

TEST_F(GdiPlusTextMeasure, MeasureTextTakesTheWholeTextForLenZeroOrMinusOne) {
    const WCHAR* s = L"whole text";
    RectF want = MeasureTextAccurate(g, arial, s, (int)wcslen(s));
    for (int len : {0, -1}) {
        // A null algorithm selects the default, which has to give exactly the numbers of
        // MeasureTextAccurate.
        RectF r = MeasureText(g, arial, s, len, nullptr);
        EXPECT_EQ(r.dx, want.dx);
        EXPECT_EQ(r.dy, want.dy);
    }
    // an empty text is reported and still measured (the quick one reports it too);
    // a length no int holds is reported and not measured
    ReportWatch reports;
    EXPECT_TRUE(IsZero(MeasureText(g, arial, L"", -1, MeasureTextQuick)));
    // Two reports from one call: MeasureText objects to the empty text and passes it on, then
    // MeasureTextQuick objects as well.
    EXPECT_EQ(reports.Count(), 2);
    EXPECT_EQ(reports.Last(), "0 >= len");
    // -7 counts as a huge length once it is treated as unsigned, and only -1 stands for the whole
    // text. Just one report is added, so the quick measurement was not reached.
    EXPECT_TRUE(IsZero(MeasureText(g, arial, s, -7, MeasureTextQuick)));
    EXPECT_EQ(reports.Count(), 3);
    EXPECT_EQ(reports.Last(), "(len == 0) || (len > INT_MAX)");
}

// A measurement GDI+ refuses is logged with the text: a null one as "<null>",
// one of at most 256 characters whole, a longer one cut after 256 bytes.
TEST_F(GdiPlusTextMeasure, RefusedMeasurementLogsItsText) {
    // 200 characters stay under the 256-character limit although their UTF-8 form is longer than
    // 256 bytes. This case shows that the limit for logging a text whole counts characters.
    std::wstring e200(200, L'\u00e9'); // 400 bytes of UTF-8
    std::string e200Utf8;
    for (int i = 0; i < 200; i++) {
        e200Utf8 += "\xC3\xA9";
    }
    // Over the limit, so only the first 256 of its 300 bytes may appear in the log.
    std::wstring x300(300, L'x');
    struct Case {
        const WCHAR* s;
        int len;
        std::string logged;
    } cases[] = {
        {nullptr, 2, "len: 2, s: '<null>'\n"},
        {L"ab", 2, "len: 2, s: 'ab'\n"},
        {e200.c_str(), 200, "len: 200, s: '" + e200Utf8 + "'\n"},
        {x300.c_str(), 300, "len: 300, s: '" + std::string(256, 'x') + "'\n"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so text logged for one case cannot satisfy the next.
        LogCapture log;
        // GDI+ refuses a measurement without a font
        EXPECT_TRUE(IsZero(MeasureTextAccurate(g, nullptr, c.s, c.len)));
        std::string text = log.Text();
        // Status 2 is GDI+'s InvalidParameter. The search stops before the font's value, which is
        // not checked.
        EXPECT_NE(text.find("MeasureTextAccurate: status: 2, font: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    }
}

TEST_F(GdiPlusTextMeasure, QuickCorrectsOnlyUprightProportionalFonts) {
    // The expected ratio of quick to standard width. For "ill" the three narrow letters add up to
    // 0.6, and 0.6 / 3 = 0.2 is the average taken off: (1 - 0.2) * 0.99 = 0.792. Italic and
    // fixed-width fonts keep their width, hence 1.
    struct Case {
        Gdiplus::Font* font;
        const char* name;
        float widthFactor;
    } cases[] = {
        // i, l, l: x = 0.2 + 0.2 + 0.2
        {arial, "Arial", (1.0f - 0.6f / 3.0f) * 0.99f},
        {arialItalic, "Arial italic", 1.0f},
        {courier, "Courier New", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectF plain = MeasureTextStandard(g, c.font, L"ill", 3);
        ASSERT_GT(plain.dx, 0);
        // Both rounds must agree: what is remembered about a font may not change the result.
        for (int round = 0; round < 2; round++) { // the second from the font cache
            RectF quick = MeasureTextQuick(g, c.font, L"ill", 3);
            EXPECT_FLOAT_EQ(quick.dx, plain.dx * c.widthFactor);
            // The height is scaled by 0.95 for all three fonts, also where the width is left
            // alone.
            EXPECT_FLOAT_EQ(quick.dy, plain.dy * 0.95f);
        }
    }
}

TEST_F(GdiPlusTextMeasure, QuickOfNoTextIsEmpty) {
    for (int len : {0, -1, -100}) {
        ReportWatch reports;
        // The text is not empty, only the length is. Unlike MeasureText, the quick function does
        // not read 0 or -1 as "the whole text".
        RectF r = MeasureTextQuick(g, arial, L"abc", len);
        EXPECT_TRUE(IsZero(r)) << len;
        // The correction averages over the length, and an average over no characters would be 0 /
        // 0.
        EXPECT_FALSE(isnan(r.dx));
        EXPECT_EQ(reports.Last(), "0 >= len");
    }
}

TEST_F(GdiPlusTextMeasure, FixedWidthFaceNames) {
    // The rows pin down that case matters ("courier new" and "Liberation mono" do not match) and
    // that "Mono" at the start of "Monospace Sans" is not enough.
    struct Case {
        const WCHAR* name;
        bool fixed;
    } cases[] = {
        {L"Courier New", true},      {L"Consolas", true},         {L"Liberation Mono", true},
        {L"Old Typewriter", true},   {L"Monospace Sans", false},  {L"courier new", false},
        {L"Liberation mono", false}, {L"Arial", false},           {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFixedWidthFaceName(c.name), c.fixed) << c.name;
    }
}

TEST_F(GdiPlusTextMeasure, RangesSumCharacterWidthsOfAtMost32Characters) {
    // 32 is the most character ranges GDI+ measures in one call, so this is the longest text the
    // function accepts.
    std::wstring s32(32, L'm');
    RectF ranges = MeasureTextRanges(g, arial, s32.c_str(), 32);
    RectF whole = MeasureTextAccurate(g, arial, s32.c_str(), 32);
    // Adding up single characters does not give exactly the width of the whole run, so 30 percent
    // either way is allowed.
    EXPECT_GT(ranges.dx, 0.7f * whole.dx);
    EXPECT_LT(ranges.dx, 1.3f * whole.dx);
    EXPECT_GT(ranges.dy, 0.8f * kFontPx);
    EXPECT_LT(MeasureTextRanges(g, arial, L"mm", 2).dx, MeasureTextRanges(g, arial, L"mmm", 3).dx);

    ReportWatch reports;
    std::wstring s33(33, L'm');
    // One character too many gives an empty result without a report, whereas a length of 0 below
    // is reported.
    EXPECT_TRUE(IsZero(MeasureTextRanges(g, arial, s33.c_str(), 33)));
    EXPECT_EQ(reports.Count(), 0);
    EXPECT_TRUE(IsZero(MeasureTextRanges(g, arial, L"m", 0)));
    EXPECT_EQ(reports.Last(), "0 >= len");
}

TEST_F(GdiPlusTextMeasure, StringLenForWidthFindsTheLongestFittingStart) {
    const WCHAR* s = L"The quick brown fox jumps over the lazy dog";
    int len = (int)wcslen(s);
    for (TextMeasureAlgorithm algo : {MeasureTextAccurate, MeasureTextQuick}) {
        float whole = MeasureText(g, arial, s, len, algo).dx;
        // With 10 pixels to spare everything fits, and the result is the full length.
        EXPECT_EQ(StringLenForWidth(g, arial, s, len, whole + 10, algo), len);
        for (float maxDx : {whole * 0.5f, whole * 0.9f, whole * 0.1f, 30.0f}) {
            SCOPED_TRACE(maxDx);
            int n = StringLenForWidth(g, arial, s, len, maxDx, algo);
            ASSERT_GE(n, 1);
            ASSERT_LT(n, len);
            // Together these two checks prove that n is the longest fit: n characters stay within
            // maxDx and one more does not. The ASSERT on n < len keeps n + 1 inside the text.
            EXPECT_LE(MeasureText(g, arial, s, n, algo).dx, maxDx);
            EXPECT_GT(MeasureText(g, arial, s, n + 1, algo).dx, maxDx);
        }
        // narrower than one character: still one
        EXPECT_EQ(StringLenForWidth(g, arial, L"WWW", 3, 1.0f, algo), 1);
    }
}

TEST_F(GdiPlusTextMeasure, SpaceWidth) {
    for (TextMeasureAlgorithm algo : {MeasureTextAccurate, MeasureTextQuick}) {
        float dx = GetSpaceDx(g, arial, algo);
        // Between 3 and 10 pixels at this font size. A width near 0 would mean that the trailing
        // blank was dropped from the measurement.
        EXPECT_GT(dx, 0.15f * kFontPx);
        EXPECT_LT(dx, 0.5f * kFontPx);
    }
}

} // namespace
