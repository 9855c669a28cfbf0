#include <gtest/gtest.h>

#include <string>

#include "base/Utf8.h"

TEST(Utf8, SequenceLenFromLeadByte) {
    struct Case {
        const char* s;
        int want;
    } cases[] = {
        {"a", 1}, {"\x80", 1}, {"\xBF", 1}, {"\xC0", 2}, {"\xDF", 2}, {"\xE0", 3},
        {"\xEF", 3}, {"\xF0", 4}, {"\xF7", 4}, {"\xF8", 5}, {"\xFB", 5}, {"\xFC", 6}, {"\xFF", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8SequenceLen(c.s), c.want) << (int)(unsigned char)c.s[0];
    }
}

TEST(Utf8, RuneCountRejectsIllFormedText) {
    struct Case {
        const char* s;
        int want;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xE2\x82\xAC", 1},           // euro sign
        {"a\xC3\xA9z", 3},
        {"\xF0\x9F\x8F\xBF", 1},       // outside the BMP
        {"\xF4\x8F\xBF\xBF", 1},       // U+10FFFF, the last code point
        {"\xC0\x80", -1},              // overlong zero
        {"\xC1\xBF", -1},              // overlong
        {"\xE0\x9F\xBF", -1},          // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", -1},      // overlong four-byte form
        {"\xED\xA0\x80", -1},          // surrogate
        {"\xF4\x90\x80\x80", -1},      // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", -1},  // five-byte form
        {"\x80", -1},                  // lone continuation byte
        {"ab\xE2\x82", -1},            // cut by the terminator
        {"\xE2", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8RuneCount(c.s), c.want) << c.s;
    }
    EXPECT_EQ(Utf8RuneCount(nullptr), 0);
}

TEST(Utf8, SequenceChecks) {
    EXPECT_FALSE(IsValidUtf8Sequence("\xED\x41\x80", 3));
    EXPECT_FALSE(IsValidUtf8Sequence("\xF4\x41\x80\x80", 4));
    EXPECT_TRUE(IsValidUtf8Sequence("\xE0\xA0\x80", 3));
    EXPECT_TRUE(IsValidUtf8Sequence("\xED\x9F\xBF", 3)); // U+D7FF, just below the surrogates
    EXPECT_FALSE(IsValidUtf8Sequence("\xE2\x82\xAC", 2)); // not the announced length
    EXPECT_FALSE(IsValidUtf8Sequence("", 1));
    EXPECT_FALSE(IsValidUtf8Sequence(nullptr, 1));

    const char* euro = "\xE2\x82\xAC";
    EXPECT_TRUE(IsValidUtf8SequenceAt(euro, euro + 3));
    EXPECT_FALSE(IsValidUtf8SequenceAt(euro, euro + 2));
    EXPECT_FALSE(IsValidUtf8SequenceAt(euro, euro));
}

TEST(Utf8, ValidateMovesOnlyOnSuccess) {
    const char* text = "ok \xE2\x82\xAC";
    const char* p = text;
    EXPECT_TRUE(ValidateUtf8(&p, text + 6));
    EXPECT_EQ(p, text + 6);

    // cut in the middle of the euro sign by the end bound
    p = text;
    EXPECT_FALSE(ValidateUtf8(&p, text + 5));
    EXPECT_EQ(p, text);

    // a zero byte inside the range is not text
    const char withZero[] = {'a', 0, 'b'};
    p = withZero;
    EXPECT_FALSE(ValidateUtf8(&p, withZero + 3));
    p = nullptr;
    EXPECT_FALSE(ValidateUtf8(&p, text));
}

TEST(Utf8, Encode) {
    struct Case {
        int cp;
        const char* want;
    } cases[] = {
        {0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0xE9, "\xC3\xA9"}, {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F3FF, "\xF0\x9F\x8F\xBF"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        char buf[kUtf8MaxEncodedLen + 1] = {};
        char* p = buf;
        str::Utf8Encode(&p, c.cp);
        EXPECT_STREQ(buf, c.want) << c.cp;
        EXPECT_EQ(p - buf, (ptrdiff_t)strlen(c.want));
    }
}

static std::string Repeat(const char* s, int n) {
    std::string res;
    for (int i = 0; i < n; i++) {
        res += s;
    }
    return res;
}

TEST(Utf8, TruncateWithEllipsis) {
    struct Case {
        std::string s;
        int n;
        std::string want;
    } cases[] = {
        {"abcdefgh", 8, "abcdefgh"},
        {"abcdefgh", 7, "abcd..."},
        {"abcdefgh", 2, "..."},
        {Repeat("\xC3\xA9", 6), 5, "\xC3\xA9\xC3\xA9..."}, // counted in code points
        {"ab\xFF" "cdefg", 6, "ab\xFF..."},                 // invalid: counted in bytes
        {"ab\xFF", 3, "ab\xFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str::TruncateWithEllipsisTemp(c.s.c_str(), c.n), c.want) << c.s;
    }
    const char* fits = "short";
    EXPECT_EQ(str::TruncateWithEllipsisTemp(fits, 5), fits);
    EXPECT_EQ(str::TruncateWithEllipsisTemp(nullptr, 5), nullptr);
}

TEST(Utf8, TruncateMiddleWithEllipsis) {
    // 100 code points, every tenth one two bytes long
    std::string s;
    for (int i = 0; i < 100; i++) {
        s += i % 10 == 0 ? "\xC3\xA9" : std::string(1, (char)('a' + i % 10));
    }
    char* res = str::TruncateMiddleWithEllipsisTemp(s.c_str(), 70);
    EXPECT_EQ(Utf8RuneCount(res), 70);
    // the first 34 code points (4 of them two bytes long), "...", the last 33
    std::string want = s.substr(0, 38) + "..." + s.substr(s.size() - 36);
    EXPECT_EQ(std::string(res), want);

    EXPECT_EQ(str::TruncateMiddleWithEllipsisTemp(s.c_str(), 100), s.c_str());
    // invalid UTF-8: bytes, half of n less two on each side
    std::string bad(1, (char)0xFF);
    bad += Repeat("x", 19);
    EXPECT_EQ(std::string(str::TruncateMiddleWithEllipsisTemp(bad.c_str(), 10)), "\xFFxx...xxx");
    // n below 4 counts as 4
    EXPECT_EQ(std::string(str::TruncateMiddleWithEllipsisTemp("abcdefgh", 1)), "a...");
    EXPECT_EQ(str::TruncateMiddleWithEllipsisTemp(nullptr, 70), nullptr);
}
