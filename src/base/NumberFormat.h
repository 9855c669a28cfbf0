// Numbers formatted for display: thousands separators of a locale, sizes in
// KB/MB/GB, file sizes and Roman numerals. All results are temporary.
#pragma once

#include "base/BaseUtil.h"

// the largest number written in Roman numerals
constexpr int kMaxRomanNumeral = 1000000;

namespace str {

// 1234567 -> "1,234,567" with the locale's thousands separator ("," when
// the locale query fails)
char* FormatNumWithThousandSepTemp(i64 n, LCID locale = LOCALE_USER_DEFAULT);
// rounded to hundredths, one trailing zero dropped: 1234.5 -> "1,234.5",
// 2 -> "2.0", 0.07 -> "0.07"; the decimal separator is the locale's
char* FormatFloatWithThousandSepTemp(double x, LCID locale = LOCALE_USER_DEFAULT);
// "1.5 MB": units are the GB, MB and KB names (null: those); a null unit
// shows the number alone
char* FormatSizeShortTemp(i64 size, const char* units[3] = nullptr);
// "1.5 MB (1,572,864 Bytes)"
char* FormatFileSizeTemp(i64 size);
// null for n <= 0 or above kMaxRomanNumeral
char* FormatRomanNumeralTemp(int n);

} // namespace str
