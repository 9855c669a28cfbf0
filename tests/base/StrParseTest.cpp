/*
 * Matches texts against scanf-like formats and checks the variables filled in and the pointer
 * returned, which is the place in the text where the match ended, or null on failure. %s allocates
 * a copy that the caller frees after a successful match. A failed match leaves no copies behind,
 * so the failing cases check for null pointers and free nothing. The same rules are tried on
 * counted and on UTF-16 text.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <string>

#include "base/StrParse.h"
#include "base/StrUtil.h"

TEST(StrParse, Numbers) {
    int a = 0, b = 0;
    const char* text = "3,4";
    // %$ matches just the end of the text, so the same format fails below when an "x" is left
    // over.
    EXPECT_EQ(str::Parse(text, "%d,%d%$", &a, &b), text + 3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(str::Parse("3,4x", "%d,%d%$", &a, &b), nullptr);

    const char* hex = "0a1";
    // A width means exactly that many chars: two are taken from "0a1" and the "1" stays unread.
    EXPECT_EQ(str::Parse(hex, "%2x", &a), hex + 2);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(str::Parse("a", "%2x", &a), nullptr); // too short
    EXPECT_EQ(str::Parse("1z", "%2x", &a), nullptr); // not all of it parses
    EXPECT_EQ(str::Parse("x", "%d", &a), nullptr);  // a number directive that finds none
    EXPECT_EQ(str::Parse("1", "%16d", &a), nullptr); // wider than allowed

    unsigned u = 0;
    // The value is above INT_MAX but fits 32 unsigned bits, and it must arrive unchanged through
    // the int pointer.
    EXPECT_NE(str::Parse("4000000000", "%u", (int*)&u), nullptr);
    EXPECT_EQ(u, 4000000000u);
    float f = 0;
    EXPECT_NE(str::Parse("1.5e2", "%f", &f), nullptr);
    EXPECT_FLOAT_EQ(f, 150.0f);
    EXPECT_NE(str::Parse("-0.25", "%g", &f), nullptr);
    EXPECT_FLOAT_EQ(f, -0.25f);

    int r = 0, g = 0, bl = 0;
    EXPECT_NE(str::Parse("#ff8000", "#%2x%2x%2x%$", &r, &g, &bl), nullptr);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(bl, 0);
}

// %? makes the char after it optional, %_ accepts any run of whitespace including none, and "% "
// needs at least one whitespace char. An unknown directive such as %k fails the match.
TEST(StrParse, OptionalCharsAndWhitespace) {
    struct Case {
        const char* text;
        const char* fmt;
        bool matches;
    } cases[] = {
        {"12", "%d%?.", true}, {"12.", "%d%?.%$", true}, {"12x", "%d%?.%$", false},
        {"a  b", "a%_b", true}, {"ab", "a%_b", true}, {"a b", "a% b", true},
        {"ab", "a% b", false},  {"50%", "%d%%", true}, {"", "%$", true},
        {"ab", "a%c%$", true},  {"a", "a%c", false}, {"x", "%k", false},
    };
    for (const Case& c : cases) {
        int n = 0; // takes the number, or the char of %c
        const char* res = str::Parse(c.text, c.fmt, &n);
        EXPECT_EQ(res != nullptr, c.matches) << c.text << " / " << c.fmt;
    }
}

TEST(StrParse, Strings) {
    char* s = nullptr;
    const char* text = "ab:cd";
    // The char after %s in the format ends the copy and is consumed too, so the result points
    // behind the colon.
    EXPECT_EQ(str::Parse(text, "%s:", &s), text + 3);
    EXPECT_STREQ(s, "ab");
    free(s);

    // to the end when nothing follows the directive
    s = nullptr;
    EXPECT_NE(str::Parse("key=value", "key=%s", &s), nullptr);
    EXPECT_STREQ(s, "value");

    // %S frees what the variable held
    EXPECT_NE(str::Parse("x;", "%S;", &s), nullptr);
    EXPECT_STREQ(s, "x");
    // The "value" copy was already freed by %S, so just the newest string is left to release.
    free(s);

    // the end char missing, or no char before it
    s = nullptr;
    EXPECT_EQ(str::Parse("abcd", "%s:", &s), nullptr);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(str::Parse(":cd", "%s:", &s), nullptr);
    EXPECT_EQ(s, nullptr);
}

TEST(StrParse, FailedMatchTakesItsCopiesBack) {
    char* name = nullptr;
    char* rest = nullptr;
    int n = 0;
    // both copies are made before the number fails to match
    EXPECT_EQ(str::Parse("ab:cd;x", "%s:%s;%d", &name, &rest, &n), nullptr);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(rest, nullptr);

    WCHAR* wname = nullptr;
    EXPECT_EQ(str::Parse(L"ab:x", L"%s:%d", &wname, &n), nullptr);
    EXPECT_EQ(wname, nullptr);
}

TEST(StrParse, CountedAndWideText) {
    int a = 0, b = 0;
    const char* text = "12 34 trailing";
    // The count cuts the text to "12 34", so %$ matches there although more text follows. The
    // result points into the caller's text.
    const char* res = str::Parse(text, 5, "%d %d%$", &a, &b);
    EXPECT_EQ(res, text + 5);
    EXPECT_EQ(b, 34);
    // longer than the stack buffer
    std::string longText(300, ' ');
    longText += "7";
    // The 300 blanks and the one digit put the end of the match at offset 301.
    EXPECT_EQ(str::Parse(longText.c_str(), longText.size(), "%_%d%$", &a), longText.c_str() + 301);
    EXPECT_EQ(a, 7);
    // never past a zero inside the count
    const char withZero[] = "5\0" "9";
    // The count of 3 reaches past the zero to the "9", but the end of the text is taken to be at
    // offset 1.
    EXPECT_EQ(str::Parse(withZero, 3, "%d%$", &a), withZero + 1);
    EXPECT_EQ(str::Parse(nullptr, 3, "%d", &a), nullptr);

    WCHAR* w = nullptr;
    WCHAR c = 0;
    const WCHAR* wtext = L"x=\x20AC\x00E9;";
    // For UTF-16 text %c stores one WCHAR and %s allocates a WCHAR string.
    EXPECT_NE(str::Parse(wtext, L"%c=%s;%$", &c, &w), nullptr);
    EXPECT_EQ(c, L'x');
    EXPECT_STREQ(w, L"\x20AC\x00E9");
    free(w);
    float f = 0;
    EXPECT_EQ(str::Parse(L"1.5", L"%g", &f), nullptr); // no %g for UTF-16
    EXPECT_NE(str::Parse(L"1.5", L"%f", &f), nullptr);
    EXPECT_EQ(str::Parse((const WCHAR*)nullptr, L"%d", &a), nullptr);
    EXPECT_EQ(str::Parse("1", (const char*)nullptr), nullptr);
}

// An optional minus and the leading digits are read, and the rest is ignored. Without digits the
// result is 0, and values out of range stop at INT_MAX or INT_MIN.
TEST(StrParse, ParseInt) {
    struct Case {
        const char* s;
        int want;
    } cases[] = {
        {"-17abc", -17}, {"abc", 0}, {"42", 42}, {"-", 0}, {"", 0}, {nullptr, 0},
        {"2147483647", INT_MAX}, {"99999999999999", INT_MAX}, {"-2147483648", INT_MIN},
        {"-99999999999999", INT_MIN}, {"-0005", -5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str::ParseInt(c.s), c.want) << (c.s ? c.s : "null");
    }
}
