/*
 * Turns numbers into display text, the larger formatters building on the smaller. A file size
 * joins a short size with the exact byte count; the short size is scaled to a unit and formatted
 * as a float, whose integer part goes through the integer formatter. That one groups the digits
 * with the locale's separator. Roman numerals stand apart and use no locale.
 */
#include "base/NumberFormat.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrFormatter.h"
#include "base/StrTemp.h"

#include <inttypes.h>

// WCHARs read for a locale's separator, its zero included
constexpr int kLocaleSepBufLen = 4;
// larger values are shown as this: the hundredths must fit an i64
constexpr double kMaxFormattedFloat = 1e15;

constexpr double kKiloByte = 1024.0;
constexpr double kMegaByte = 1024.0 * 1024.0;
constexpr double kGigaByte = 1024.0 * 1024.0 * 1024.0;

namespace str {

// the locale's separator as UTF-8 (it need not be ASCII), or the fallback
static const char* LocaleSeparatorTemp(LCID locale, LCTYPE what, const char* fallback) {
    WCHAR buf[kLocaleSepBufLen] = {};
    if (GetLocaleInfoW(locale, what, buf, kLocaleSepBufLen) == 0) {
        return fallback;
    }
    return ToUtf8Temp(buf);
}

char* FormatNumWithThousandSepTemp(i64 n, LCID locale) {
    const char* sep = LocaleSeparatorTemp(locale, LOCALE_STHOUSAND, ",");
    char digits[32];
    // the magnitude as unsigned, so the smallest i64 works too
    u64 magnitude = n < 0 ? (u64)0 - (u64)n : (u64)n;
    snprintf(digits, sizeof(digits), "%" PRIu64, magnitude);
    size_t nDigits = Len(digits);
    // Room for a separator after every digit, more than grouping by three needs, and one more
    // place for the sign.
    Str res(nDigits * (1 + Len(sep)) + 1);
    if (n < 0) {
        res.AppendChar('-');
    }
    for (size_t i = 0; i < nDigits; i++) {
        // Separators go where a multiple of three digits remains: with 7 digits, before i = 1 (6
        // left) and i = 4 (3 left). The test i > 0 keeps "123" from starting with one.
        if (i > 0 && (nDigits - i) % 3 == 0) {
            res.Append(sep);
        }
        res.AppendChar(digits[i]);
    }
    return DupTemp(res.Get(), res.Size());
}

char* FormatFloatWithThousandSepTemp(double x, LCID locale) {
    // The sign is set aside and put back at the end, because the integer part of -0.5 is 0 and
    // could not carry it.
    bool negative = x < 0;
    if (negative) {
        x = -x;
    }
    // Written as a negation so that NaN, which fails every comparison, enters the branch too and
    // becomes 0.
    if (!(x <= kMaxFormattedFloat)) {
        x = x > 0 ? kMaxFormattedFloat : 0; // also NaN
    }
    // Rounds to whole hundredths: 1234.567 becomes 123457, which splits into 1234 and 57.
    i64 hundredths = (i64)(x * 100 + 0.5);
    char* intPart = FormatNumWithThousandSepTemp(hundredths / 100, locale);
    const char* decimalSep = LocaleSeparatorTemp(locale, LOCALE_SDECIMAL, ".");
    // The two-digit padding keeps 7 hundredths as "07" and not "7".
    char* res = fmt::FormatTemp("%s%s%02d", intPart, decimalSep, (int)(hundredths % 100));
    if (!res) {
        return nullptr;
    }
    // one trailing zero goes: 2.50 -> 2.5, 2.00 -> 2.0
    size_t len = Len(res);
    if (len > 0 && res[len - 1] == '0') {
        res[len - 1] = 0;
    }
    return negative ? JoinTemp("-", res, nullptr) : res;
}

char* FormatSizeShortTemp(i64 size, const char* units[3]) {
    static const char* defaultUnits[3] = {"GB", "MB", "KB"};
    if (!units) {
        units = defaultUnits;
    }
    double x = (double)size;
    const char* unit;
    // The limits are exclusive: exactly 1048576 bytes is not above a megabyte and shows as
    // "1,024.0 KB".
    if (x > kGigaByte) {
        x /= kGigaByte;
        unit = units[0];
    } else if (x > kMegaByte) {
        x /= kMegaByte;
        unit = units[1];
    } else {
        x /= kKiloByte;
        unit = units[2];
    }
    char* num = FormatFloatWithThousandSepTemp(x, LOCALE_USER_DEFAULT);
    if (!unit) {
        return num;
    }
    return fmt::FormatTemp("%s %s", num, unit);
}

char* FormatFileSizeTemp(i64 size) {
    // Zero and negative sizes are shown as the bare number, without a unit or separators.
    if (size <= 0) {
        return FormatTemp("%" PRId64, size);
    }
    char* shortSize = FormatSizeShortTemp(size);
    char* exact = FormatNumWithThousandSepTemp(size, LOCALE_USER_DEFAULT);
    return fmt::FormatTemp("%s (%s %s)", shortSize, exact, "Bytes");
}

char* FormatRomanNumeralTemp(int n) {
    // Must stay in descending order with the subtractive pairs included, since the loop below
    // takes the largest value that fits: 1994 gives M, CM, XC, IV.
    static const struct {
        int value;
        const char* numeral;
    } kNumerals[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"},
    };
    if (n <= 0 || n > kMaxRomanNumeral) {
        return nullptr;
    }
    // One M for each thousand; the rest needs at most 12 letters, as 888 does with DCCCLXXXVIII.
    Str res(n / 1000 + 16);
    for (const auto& r : kNumerals) {
        for (; n >= r.value; n -= r.value) {
            res.Append(r.numeral);
        }
    }
    return DupTemp(res.Get(), res.Size());
}

} // namespace str
