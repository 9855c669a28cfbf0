/*
 * Checks integers, floats, file sizes and Roman numerals against literal expected strings. Most of
 * the locale-dependent cases pass an explicit locale, while the remaining calls depend on the user
 * locale that the runner pins. For locales with non-ASCII separators, the expected text is built
 * from what the system reports, so the test does not hard-code one Windows version's data.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/NumberFormat.h"
#include "base/StrConv.h"
#include "base/Utf8.h"

// the locales the runner pins (LANG en_US) use "," and "."
static const LCID kEnUs = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

// INT64_MIN is the hard case, because its magnitude does not fit a positive i64.
TEST(NumberFormat, ThousandSeparators) {
    struct Case {
        i64 n;
        const char* want;
    } cases[] = {
        {0, "0"}, {123, "123"}, {1234, "1,234"}, {1234567, "1,234,567"}, {3000000000LL, "3,000,000,000"},
        {-1234, "-1,234"}, {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(str::FormatNumWithThousandSepTemp(c.n, kEnUs), c.want);
    }
    // Without a locale argument this result holds only under the pinned en_US setting.
    EXPECT_STREQ(str::FormatNumWithThousandSepTemp(1234567), "1,234,567");
}

TEST(NumberFormat, Floats) {
    struct Case {
        double x;
        const char* want;
    } cases[] = {
        {1234.5, "1,234.5"}, {0.07, "0.07"}, {2, "2.0"}, {2.5, "2.5"}, {0.005, "0.01"},
        {1024, "1,024.0"}, {-1.25, "-1.25"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(str::FormatFloatWithThousandSepTemp(c.x, kEnUs), c.want) << c.x;
    }
    // too big for hundredths in 64 bits: shown as the largest value kept
    EXPECT_STREQ(str::FormatFloatWithThousandSepTemp(1e300, kEnUs), "1,000,000,000,000,000.0");
}

// the locale's separators as UTF-8, asked of the system directly
static std::string LocaleInfoUtf8(LCID lcid, LCTYPE what) {
    WCHAR buf[8] = {};
    GetLocaleInfoW(lcid, what, buf, 8);
    return ToUtf8Temp(buf);
}

TEST(NumberFormat, NonAsciiSeparatorsStayWhole) {
    // French groups with a no-break space; Persian writes U+066B as its
    // decimal separator. Both are more than one byte in UTF-8.
    const LCID locales[] = {
        MAKELCID(MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), SORT_DEFAULT),
        MAKELCID(MAKELANGID(LANG_PERSIAN, SUBLANG_PERSIAN_IRAN), SORT_DEFAULT),
        MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT),
    };
    // Counts separators longer than one byte. If the system returned only ASCII ones, the loop
    // would pass without testing multi-byte handling.
    int nNonAscii = 0;
    for (LCID lcid : locales) {
        std::string thousand = LocaleInfoUtf8(lcid, LOCALE_STHOUSAND);
        std::string decimal = LocaleInfoUtf8(lcid, LOCALE_SDECIMAL);
        nNonAscii += (thousand.size() > 1) + (decimal.size() > 1);
        std::string res = str::FormatFloatWithThousandSepTemp(1234.5, lcid);
        EXPECT_EQ(res, "1" + thousand + "234" + decimal + "5") << std::hex << lcid;
        // "1", separator, "234", separator, "5": each separator one character
        EXPECT_EQ(Utf8RuneCount(res.c_str()), 7) << res;
    }
    EXPECT_GE(nNonAscii, 1);
}

TEST(NumberFormat, Sizes) {
    EXPECT_STREQ(str::FormatSizeShortTemp(1048576), "1,024.0 KB"); // MB starts above 2^20
    // Integer arithmetic gives 1572865 bytes, just over 1.5 * 2^20.
    EXPECT_STREQ(str::FormatSizeShortTemp(1048577 * 3 / 2), "1.5 MB");
    EXPECT_STREQ(str::FormatSizeShortTemp(5LL << 30), "5.0 GB");
    EXPECT_STREQ(str::FormatSizeShortTemp(512), "0.5 KB");
    // Units run from largest to smallest. A null entry drops both the unit and the space before
    // it, so 3 << 20 becomes plain "3.0".
    const char* units[3] = {"Gio", nullptr, "Kio"};
    EXPECT_STREQ(str::FormatSizeShortTemp(2048, units), "2.0 Kio");
    EXPECT_STREQ(str::FormatSizeShortTemp(3 << 20, units), "3.0");

    // Zero and negative sizes get the bare number, with no unit or byte count.
    EXPECT_STREQ(str::FormatFileSizeTemp(0), "0");
    EXPECT_STREQ(str::FormatFileSizeTemp(-5), "-5");
    EXPECT_STREQ(str::FormatFileSizeTemp(1572864), "1.5 MB (1,572,864 Bytes)");
}

TEST(NumberFormat, RomanNumerals) {
    struct Case {
        int n;
        const char* want;
    } cases[] = {
        {1, "I"}, {4, "IV"}, {9, "IX"}, {14, "XIV"}, {40, "XL"}, {90, "XC"}, {400, "CD"},
        {1994, "MCMXCIV"}, {3999, "MMMCMXCIX"}, {0, nullptr}, {-3, nullptr}, {kMaxRomanNumeral + 1, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(str::FormatRomanNumeralTemp(c.n), c.want) << c.n;
    }
    // At the upper limit the numeral is a run of M's, one per thousand, so its length can be
    // computed.
    EXPECT_EQ(strlen(str::FormatRomanNumeralTemp(kMaxRomanNumeral)), (size_t)(kMaxRomanNumeral / 1000));
}
