/*
 * Checks conversions between UTF-8, UTF-16 and code pages, and the reading of text by its byte
 * order mark. Results come from malloc and are freed here, from a given allocator, or, for the
 * Temp variants, from temporary memory that the caller does not free. Null gives null while empty
 * text gives an empty string. ReportWatch tells the quiet nulls from those that count as misuse.
 */
#include <gtest/gtest.h>

#include "base/PoolAllocator.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "ReportWatch.h"

TEST(StrConv, ToWStr) {
    EXPECT_EQ(ToWStr(nullptr), nullptr);
    WCHAR* empty = ToWStr("");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, L"");
    free(empty);

    // euro sign, then a code point outside the BMP (a surrogate pair)
    WCHAR* w = ToWStr("\xE2\x82\xAC x \xF0\x9F\x8F\xBF");
    EXPECT_STREQ(w, L"\x20AC x \xD83C\xDFFF");
    free(w);

    PoolAllocator pool;
    // The length counts input bytes, and the result is terminated although the input goes on.
    WCHAR* part = ToWStr("abcdef", 3, &pool);
    EXPECT_STREQ(part, L"abc");
    EXPECT_EQ(pool.nAllocs, 1);
    // Length 0 is valid and gives an empty string, not null.
    EXPECT_STREQ(ToWStr("abc", 0, &pool), L"");
}

TEST(StrConv, ToWStrTemp) {
    EXPECT_STREQ(ToWStrTemp("temp"), L"temp");
    ReportWatch reports;
    EXPECT_EQ(ToWStrTemp(nullptr), nullptr);
    EXPECT_EQ(reports.Count(), 0);
    // Null alone is quietly passed through, but null together with a length is reported.
    EXPECT_EQ(ToWStrTemp(nullptr, 4), nullptr);
    EXPECT_EQ(reports.Last(), "(int)cb > 0");
}

TEST(StrConv, ToUtf8) {
    EXPECT_EQ(ToUtf8(nullptr), nullptr);
    char* empty = ToUtf8(L"");
    EXPECT_STREQ(empty, "");
    free(empty);
    // The surrogate pair must come out as one four-byte sequence, not as two three-byte ones.
    char* s = ToUtf8(L"\x20AC x \xD83C\xDFFF");
    EXPECT_STREQ(s, "\xE2\x82\xAC x \xF0\x9F\x8F\xBF");
    free(s);
    EXPECT_STREQ(ToUtf8Temp(L"abcdef", 2), "ab");

    ReportWatch reports;
    EXPECT_EQ(ToUtf8Temp(nullptr), nullptr);
    EXPECT_EQ(reports.Count(), 0);
    EXPECT_EQ(ToUtf8Temp(nullptr, 3), nullptr);
    EXPECT_EQ(reports.Last(), "(int)cch > 0");

    // A default Str holds no text and converts to null, like a null pointer.
    EXPECT_EQ(ToWStrTemp(Str()), nullptr);
    EXPECT_STREQ(ToWStrTemp(Str("str")), L"str");
}

TEST(StrConv, CodePages) {
    ReportWatch reports;
    // a zero WCHAR inside the counted text cuts the result: reported
    const WCHAR withZero[] = {L'a', 0, L'b'};
    // Three characters convert to three bytes, but the result's string length stops at the zero
    // and is 1; that mismatch is what gets reported.
    char* cut = WStrToCodePage(CP_UTF8, withZero, 3);
    EXPECT_STREQ(cut, "a");
    EXPECT_EQ(reports.Last(), "(size_t)cbConverted != str::Len(res)");
    free(cut);

    // Unlike ToWStr, this treats a null source as misuse.
    EXPECT_EQ(CodePageToWStr(nullptr, 1252), nullptr);
    EXPECT_EQ(reports.Last(), "!src");
    WCHAR* w = CodePageToWStr("caf\xE9", 1252);
    EXPECT_STREQ(w, L"caf\xE9");
    free(w);
    EXPECT_STREQ(CodePageToWStrTemp("\x80", 1252, 1), L"\x20AC");

    const char* text = "abc";
    char* same = ConvertCodePageTemp(text, 1252, 1252);
    EXPECT_STREQ(same, "abc");
    // Even when nothing needs converting the result is a copy, so a caller can change it without
    // touching the input.
    EXPECT_NE(same, text);
    EXPECT_NE(ConvertCodePageTemp(text, kCodePageUsAscii, CP_UTF8), text);
    EXPECT_STREQ(CodePageToUtf8Temp("caf\xE9", 1252), "caf\xC3\xA9");
    EXPECT_STREQ(ConvertCodePageTemp("caf\xC3\xA9", CP_UTF8, 1252), "caf\xE9");
    EXPECT_EQ(ConvertCodePageTemp(nullptr, 1252, CP_UTF8), nullptr);

    // the ANSI code page follows LANG, which the test runner pins
    ASSERT_EQ(GetACP(), 1252u);
    char* ansi = Utf8ToAnsi("caf\xC3\xA9");
    EXPECT_STREQ(ansi, "caf\xE9");
    char* utf8 = AnsiToUtf8(ansi);
    EXPECT_STREQ(utf8, "caf\xC3\xA9");
    free(ansi);
    free(utf8);
    EXPECT_EQ(AnsiToUtf8(nullptr), nullptr);
    // The length of 1 leaves out the second byte.
    EXPECT_STREQ(AnsiToWStrTemp("x\xE9", 1), L"x");
}

TEST(StrConv, FromBom) {
    // The case that is neither marked nor UTF-8 falls back to the ANSI code page, and its expected
    // text holds for 1252.
    ASSERT_EQ(GetACP(), 1252u);
    // file blocks end in zero bytes; the literals' own zero adds one more
    struct Case {
        // Only a pointer is passed for these, without a size, so the UTF-16 cases need a full
        // two-byte zero at their end.
        const char* data;
        const char* want;
    } cases[] = {
        {"\xEF\xBB\xBF" "abc", "abc"},
        {"\xFF\xFE" "a\0b\0c\0\0\0", "abc"},
        {"\xFE\xFF\0a\0b\0c\0\0", "abc"},
        {"\xFF\xFE\xAC\x20\0\0", "\xE2\x82\xAC"},
        {"caf\xE9", "caf\xC3\xA9"}, // not UTF-8: taken as ANSI
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xFF\xFE\0", "\xFF\xFE"}, // two bytes or fewer: a copy whatever they hold
        {"\xFE\xFF\0", "\xFE\xFF"},
        {"\xE9", "\xE9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char* res = ToUtf8FromBomTemp(c.data);
        EXPECT_STREQ(res, c.want) << c.want;
        EXPECT_NE(res, c.data);
    }
    // The cast picks the pointer overload over the ByteSlice one.
    EXPECT_EQ(ToUtf8FromBomTemp((const char*)nullptr), nullptr);

    // a block without trailing zeros is read only within its size
    const char unterminated[] = {'\xFF', '\xFE', 'h', 0, 'i', 0, 'x'};
    // Six bytes are the mark and two characters; the x behind them must not be read.
    EXPECT_STREQ(ToUtf8FromBomTemp(ByteSlice((const u8*)unterminated, 6)), "hi");
    // Five bytes end in the middle of the second character, and the odd byte is dropped.
    EXPECT_STREQ(ToUtf8FromBomTemp(ByteSlice((const u8*)unterminated, 5)), "h");
    const char plain[] = {'a', 'b', 'c', 'd'};
    EXPECT_STREQ(ToUtf8FromBomTemp(ByteSlice((const u8*)plain, 3)), "abc");
}
