/*
 * Exercises the basic string functions on UTF-8 and UTF-16 text: comparing, searching, editing in
 * place, copying to the heap or a fixed buffer, hex, zero-separated lists and printf-like
 * formatting. Functions that edit in place get writable arrays, and most of them return how many
 * chars they changed or removed. Allocated results are freed by the test unless a pool or
 * temporary memory holds them. Cases that misuse a function also check the soft assertion it
 * raises.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/PoolAllocator.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "ReportWatch.h"

TEST(StrUtil, ComparisonsTreatNullsConsistently) {
    const char* s = "abc";
    EXPECT_TRUE(str::Eq((const char*)nullptr, nullptr));
    // Null equals just null and is not the same as an empty text.
    EXPECT_FALSE(str::Eq(nullptr, ""));
    EXPECT_TRUE(str::Eq(s, s));
    EXPECT_TRUE(str::EqI("ABC", "abc"));
    EXPECT_FALSE(str::EqI("abc", nullptr));
    EXPECT_TRUE(str::EqN("abcX", "abcY", 3));
    EXPECT_TRUE(str::EqNI("ABCx", "abcy", 3));
    EXPECT_TRUE(str::Eq(L"w", L"w"));
    EXPECT_TRUE(str::EqI(L"W", L"w"));

    EXPECT_TRUE(str::StartsWith("abc", ""));
    EXPECT_TRUE(str::StartsWith((const char*)nullptr, nullptr));
    EXPECT_FALSE(str::StartsWith("abc", nullptr));
    EXPECT_FALSE(str::StartsWith(nullptr, "a"));
    EXPECT_TRUE(str::StartsWithI("Hello", "hE"));
    EXPECT_TRUE(str::StartsWithI(L"Hello", L"hE"));

    EXPECT_TRUE(str::EndsWith("file.pdf", ".pdf"));
    EXPECT_TRUE(str::EndsWithI("FILE.PDF", ".pdf"));
    EXPECT_FALSE(str::EndsWithI("df", ".pdf"));
    // Two nulls match as prefix but not as suffix, so the two functions can't be swapped for null
    // input.
    EXPECT_FALSE(str::EndsWith((const char*)nullptr, nullptr));
    EXPECT_TRUE(str::EndsWithI(L"a.PDF", L".pdf"));

    EXPECT_TRUE(str::EqIWithLen("ContentXYZ", 7, "content"));
    // The given length of the first text must equal the whole second text. With 8 the compared
    // part is "ContentX", which is longer than "content".
    EXPECT_FALSE(str::EqIWithLen("ContentXYZ", 8, "content"));
    EXPECT_TRUE(str::IsEmpty((const char*)nullptr));
    EXPECT_TRUE(str::IsWhitespaceOnly(" \t\r\n"));
    EXPECT_FALSE(str::IsWhitespaceOnly(" x "));
}

TEST(StrUtil, EqIIgnoreWhitespace) {
    // Blanks at the start or inside may stand on one side alone, but a blank at the end needs a
    // partner: "fit " differs from "fit" and equals "fi t ".
    struct {
        const char* a;
        const char* b;
        bool eq;
    } cases[] = {
        {"Fit Width", "fitwidth", true},  {" fit  width", "FIT WIDTH", true}, {"fit", "fit width", false},
        {"fit ", "fit", false},           {"fit ", "fi t ", true},            {nullptr, "x", false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(str::EqIIgnoreWhitespace(c.a, c.b), c.eq) << c.a << " / " << c.b;
    }
}

TEST(StrUtil, CmpNaturalOrdersNumbersByValue) {
    std::vector<std::string> names = {"page10", "Page2", "page1", "page2a", "abc", "abc.", "page007", "page7", "page 3"};
    // std::sort needs a consistent order, so the comparison must give the same answer for a pair
    // whichever way it is asked.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return str::CmpNatural(a.c_str(), b.c_str()) < 0; });
    // whitespace is skipped only where both texts have it: "page 3" compares
    // a blank with a digit, and blanks sort before letters and digits
    std::vector<std::string> expected = {"abc", "abc.", "page 3", "page1", "Page2", "page2a", "page007", "page7", "page10"};
    EXPECT_EQ(names, expected);

    // equal up to whitespace and leading zeros: still a fixed order
    EXPECT_LT(str::CmpNatural("page007", "page7"), 0);
    EXPECT_EQ(str::CmpNatural("x", "x"), 0);
    // bytes above 0x7F sort before punctuation, letters and digits after both
    EXPECT_LT(str::CmpNatural("\xC3\xA9", "-"), 0);
    EXPECT_GT(str::CmpNatural("a", "-"), 0);
}

TEST(StrUtil, Searching) {
    const char* s = "Hello World";
    EXPECT_EQ(str::FindI(s, "WORLD"), s + 6);
    // An empty search text is found at the very start.
    EXPECT_EQ(str::FindI(s, ""), s);
    EXPECT_EQ(str::FindI(s, "worlds"), nullptr);
    EXPECT_EQ(str::FindI(nullptr, "a"), nullptr);
    EXPECT_TRUE(str::ContainsI(s, "lo w"));
    EXPECT_EQ(str::IndexOfChar(s, 'o'), 4);
    // IndexOfChar does not count the closing zero as a char, while FindChar returns its address,
    // here offset 11.
    EXPECT_EQ(str::IndexOfChar(s, 0), -1);
    EXPECT_EQ(str::FindChar(s, 0), s + 11);
    EXPECT_EQ(str::FindCharLast(s, 'o'), s + 7);

    const u8 data[] = {'x', 0, 'a', 'b', 0, 'c', 'd', 'e'};
    // The search passes over zero bytes and relies on the size alone. The match takes bytes 5 to
    // 7, so a size of 7 cuts off its last byte.
    EXPECT_EQ(str::IndexOfInBytes(data, 8, "cde"), 5);
    EXPECT_EQ(str::IndexOfInBytes(data, 7, "cde"), -1);
    EXPECT_EQ(str::IndexOfInBytes(data, 8, "ab"), 2);
}

TEST(StrUtil, CaseAndClasses) {
    char s[] = "MiXed 123 \xC4";
    // Just the ASCII letters change; the byte 0xC4 stays the same in both directions.
    str::ToLowerInPlace(s);
    EXPECT_STREQ(s, "mixed 123 \xC4");
    str::ToUpperInPlace(s);
    EXPECT_STREQ(s, "MIXED 123 \xC4");
    char* low = str::ToLower("ABC");
    EXPECT_STREQ(low, "abc");
    str::Free(low);
    WCHAR* wlow = str::ToLower(L"ABC");
    EXPECT_STREQ(wlow, L"abc");
    str::Free(wlow);
    EXPECT_EQ(str::ToLowerInPlace((char*)nullptr), nullptr);

    // '\v' is 0x0B and lies among the control chars that count as whitespace, from tab to carriage
    // return, while 0x0E is just past them.
    EXPECT_TRUE(str::IsWhitespace('\v'));
    EXPECT_FALSE(str::IsWhitespace('\x0e'));
    EXPECT_TRUE(str::IsAlNum('Z'));
    EXPECT_FALSE(str::IsAlNum('_'));
    EXPECT_TRUE(str::IsDigit(L'7'));
}

// A lone UTF-16 unit that ends a surrogate pair says nothing about the code
// point: U+1F3FF and U+1FFFF both end in 0xDFFF.
TEST(StrUtil, NonCharactersAreOnlyRealOnes) {
    // The first and last unit of the range FDD0 to FDEF are tested, and its lower neighbour FDCF
    // further down.
    EXPECT_TRUE(str::IsNonCharacter((WCHAR)0xFDD0));
    EXPECT_TRUE(str::IsNonCharacter((WCHAR)0xFDEF));
    EXPECT_TRUE(str::IsNonCharacter((WCHAR)0xFFFE));
    EXPECT_TRUE(str::IsNonCharacter((WCHAR)0xFFFF));
    EXPECT_FALSE(str::IsNonCharacter((WCHAR)0xFDCF));
    EXPECT_FALSE(str::IsNonCharacter((WCHAR)0xFFFD));
    EXPECT_FALSE(str::IsNonCharacter((WCHAR)0xDFFF));
    EXPECT_FALSE(str::IsNonCharacter((WCHAR)0xDFFE));

    EXPECT_FALSE(str::IsNonCharacterCodePoint(0x1F3FF));
    // The last two code points of each plane are non-characters, here FFFE and FFFF of plane 1.
    EXPECT_TRUE(str::IsNonCharacterCodePoint(0x1FFFF));
    EXPECT_TRUE(str::IsNonCharacterCodePoint(0x1FFFE));
    EXPECT_TRUE(str::IsNonCharacterCodePoint(0x10FFFF));
    EXPECT_TRUE(str::IsNonCharacterCodePoint(0xFDE0));
    // This makes 0x11FFFF. Its low bits look like a non-character, but it is above 0x10FFFF and so
    // no code point at all.
    EXPECT_FALSE(str::IsNonCharacterCodePoint(0x110000 | 0xFFFF));
    EXPECT_FALSE(str::IsNonCharacterCodePoint('A'));
}

TEST(StrUtil, IsRightToLeft) {
    EXPECT_TRUE(str::IsRightToLeft(L"\x05E9\x05DC\x05D5\x05DD abc"));
    EXPECT_FALSE(str::IsRightToLeft(L"hello \x05E9"));
    EXPECT_FALSE(str::IsRightToLeft((const WCHAR*)nullptr));
    EXPECT_FALSE(str::IsRightToLeft(L""));
    // only the first 40 chars are looked at
    std::wstring late(40, L'1');
    late += L"\x05E9\x05DC\x05D5";
    EXPECT_FALSE(str::IsRightToLeft(late.c_str()));
    // Dropping three digits moves the Hebrew letters to positions 37 to 39, inside the 40
    // examined. The 37 digits before them do not count as left-to-right text.
    EXPECT_TRUE(str::IsRightToLeft(late.substr(3).c_str()));
    // Hebrew "shalom" in UTF-8
    EXPECT_TRUE(str::IsRightToLeft("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"));
}

TEST(StrUtil, EditsInPlace) {
    char s1[] = "a-b_c-d";
    // The two lists pair up by position: '-' and '_' each become a blank, and the result counts
    // the replaced chars.
    EXPECT_EQ(str::ReplaceCharsInPlace(s1, "-_", "  "), 3u);
    EXPECT_STREQ(s1, "a b c d");
    char s2[] = "ab;cd;ef";
    // a zero replacement cuts the text
    EXPECT_EQ(str::ReplaceCharsInPlace(s2, ";", "\0"), 1u);
    EXPECT_STREQ(s2, "ab");
    WCHAR w1[] = L"x/y";
    EXPECT_EQ(str::ReplaceCharsInPlace(w1, L"/", L"\\"), 1u);
    EXPECT_STREQ(w1, L"x\\y");

    char s3[] = "a,b;c,";
    // The kept chars move together to the left, and the result is the number of chars dropped.
    EXPECT_EQ(str::RemoveCharsInPlace(s3, ",;"), 3u);
    EXPECT_STREQ(s3, "abc");
    WCHAR w2[] = L"1 2 3";
    EXPECT_EQ(str::RemoveCharsInPlace(w2, L" "), 2u);
    EXPECT_STREQ(w2, L"123");

    struct {
        const char* in;
        str::TrimOpt opt;
        const char* out;
        size_t removed;
    } trims[] = {
        {"  a b \n", str::TrimOpt::Left, "a b \n", 2},
        {"  a b \n", str::TrimOpt::Right, "  a b", 2},
        {"  a b \n", str::TrimOpt::Both, "a b", 4},
        {" \t \r\n", str::TrimOpt::Both, "", 5},
    };
    for (auto& t : trims) {
        char buf[32];
        // The function writes into its argument, so the literal is first copied to a writable
        // buffer.
        strcpy(buf, t.in);
        EXPECT_EQ(str::TrimWhitespaceInPlace(buf, t.opt), t.removed) << t.in;
        EXPECT_STREQ(buf, t.out);
    }

    char s4[] = "  one \t two\n\nthree  ";
    // Each run of whitespace shrinks to one blank and the outer ones vanish: 2 at the start, 2
    // after "one", 1 after "two" and 2 at the end make 7.
    EXPECT_EQ(str::NormalizeWhitespaceInPlace(s4), 7u);
    EXPECT_STREQ(s4, "one two three");
    WCHAR w3[] = L" a   b ";
    EXPECT_EQ(str::NormalizeWhitespaceInPlace(w3), 4u);
    EXPECT_STREQ(w3, L"a b");
    EXPECT_EQ(str::NormalizeWhitespaceInPlace((WCHAR*)nullptr), 0u);
}

TEST(StrUtil, NormalizeNewlines) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"one\r\n\r\ntwo", "one\ntwo"},
        {"\r\n\n\r", ""},
        {"\n\nlead\rtrail\n\r\n", "lead\ntrail"},
        {"plain", "plain"},
    };
    for (auto& c : cases) {
        char buf[64];
        strcpy(buf, c.in);
        // Unlike the whitespace functions, this one returns the new length and not the number of
        // chars removed.
        EXPECT_EQ(str::NormalizeNewlinesInPlace(buf), strlen(c.out)) << c.in;
        EXPECT_STREQ(buf, c.out);
    }
    // only the given range is touched
    char buf[] = "a\r\nb|c\r\nd";
    char* end = buf + 4;
    // The range ends before the '|'. The shorter text gets its zero at offset 3, and the chars
    // from the '|' on stay where they are.
    EXPECT_EQ(str::NormalizeNewlinesInPlace(buf, end), 3u);
    EXPECT_STREQ(buf, "a\nb");
    EXPECT_STREQ(buf + 5, "c\r\nd");
}

TEST(StrUtil, SkipHelpers) {
    const char* s = "--data: x";
    // A failed match leaves the cursor in place, so the next step still starts at the dashes.
    EXPECT_FALSE(str::SkipPrefix(&s, "data"));
    // Both dashes are skipped by one call.
    s = str::SkipChar(s, '-');
    EXPECT_TRUE(str::SkipPrefix(&s, "data:"));
    EXPECT_STREQ(s, " x");
    EXPECT_EQ(str::SkipChar((const char*)nullptr, 'a'), nullptr);

    const char* text = "ab  \t";
    const char* cursor = text + 5;
    str::SkipWhitespaceBack(text, &cursor);
    EXPECT_EQ(cursor, text + 2);
    const char* blank = "   ";
    cursor = blank + 3;
    str::SkipWhitespaceBack(blank, &cursor);
    // With nothing but blanks the cursor stops at the start of the text and does not run in front
    // of it.
    EXPECT_EQ(cursor, blank);
}

TEST(StrUtil, DupAndOwnedPointers) {
    char* d = str::Dup("hello", 3);
    EXPECT_STREQ(d, "hel");
    EXPECT_EQ(str::Dup((const char*)nullptr), nullptr);
    EXPECT_EQ(str::Dup(ByteSlice()), nullptr);

    char* v = nullptr;
    str::ReplaceWithCopy(&v, "one");
    EXPECT_STREQ(v, "one");
    // Source and target are the same memory here, so freeing the old value before copying would
    // read freed memory.
    str::ReplaceWithCopy(&v, v); // same text: kept, not freed
    EXPECT_STREQ(v, "one");
    // ReplacePtr takes over d itself without copying, so d must not be freed separately.
    str::ReplacePtr(&v, d);
    EXPECT_EQ(v, d);
    str::ReplaceWithCopy(&v, ByteSlice((const u8*)"bytes!", 5));
    EXPECT_STREQ(v, "bytes");
    EXPECT_STREQ(ReplaceStrCopy(&v, "two"), "two");
    // Null frees the held text and clears the pointer, which leaves nothing to release for v.
    EXPECT_EQ(ReplaceStrCopy(&v, nullptr), nullptr);
    EXPECT_EQ(v, nullptr);

    WCHAR* w = str::Dup(L"wide", 2);
    EXPECT_STREQ(w, L"wi");
    str::FreePtr(&w);
    EXPECT_EQ(w, nullptr);
}

TEST(StrUtil, JoinAndReplace) {
    char* j = str::Join("a", nullptr, "c");
    EXPECT_STREQ(j, "ac");
    str::Free(j);
    PoolAllocator pool;
    EXPECT_STREQ(str::Join(&pool, "1", "2", "3", "4", "5"), "12345");
    EXPECT_STREQ(str::Join(&pool, L"x", nullptr, L"z"), L"xz");

    struct {
        const WCHAR* s;
        const WCHAR* find;
        const WCHAR* repl;
        const WCHAR* out;
    } cases[] = {
        {L"aaa", L"aa", L"b", L"ba"},
        {L"a.b.c", L".", L"::", L"a::b::c"},
        {L"abc", L"x", L"y", L"abc"},
        {L"abc", L"abc", L"", L""},
    };
    for (auto& c : cases) {
        WCHAR* r = str::Replace(c.s, c.find, c.repl);
        EXPECT_STREQ(r, c.out);
        // Each result is a separate heap string, also in the row where nothing was found.
        str::Free(r);
    }
    EXPECT_EQ(str::Replace(L"abc", L"", L"x"), nullptr);
    EXPECT_EQ(str::Replace(L"abc", L"b", nullptr), nullptr);
    EXPECT_EQ(str::Replace(nullptr, L"b", L"c"), nullptr);
}

TEST(StrUtil, CopyToBuffer) {
    char buf[4];
    // The size includes the closing zero, so 4 leaves room for three chars.
    EXPECT_EQ(str::CopyToBuffer(buf, 4, "abcdef"), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(str::CopyToBuffer(buf, 4, nullptr), 0);
    EXPECT_STREQ(buf, "");

    WCHAR wbuf[5];
    // The filler makes it visible which units the copy overwrites.
    wmemset(wbuf, L'#', 5);
    EXPECT_EQ(str::CopyToBuffer(wbuf, 5, L"ab"), 2);
    EXPECT_EQ(wbuf[3], 0); // zero-filled beyond the copy
    // The first three bytes are one UTF-8 char and become one unit, so "123" still fits before the
    // zero in the fifth.
    EXPECT_EQ(str::CopyToBuffer(wbuf, 5, "\xE2\x82\xAC" "12345"), 4);
    EXPECT_STREQ(wbuf, L"\x20AC" L"123");

    ReportWatch reports;
    // With no room even for the zero, nothing is written, the misuse is reported and the result is
    // 0.
    EXPECT_EQ(str::CopyToBuffer(buf, 0, "x"), 0);
    EXPECT_EQ(reports.Last(), "0 == cchDst || !dst");
    EXPECT_EQ(str::CopyToBuffer((WCHAR*)nullptr, 3, L"x"), 0);
    EXPECT_EQ(reports.Count(), 2);

    char app[8] = "ab";
    // Two chars are present and five more leave the last of the 8 places for the zero. The result
    // counts just the added chars.
    EXPECT_EQ(str::AppendToBuffer(app, 8, "cdefghij"), 5);
    EXPECT_STREQ(app, "abcdefg");
    EXPECT_EQ(str::AppendToBuffer(app, 8, "z"), 0);
    EXPECT_STREQ(app, "abcdefg");
}

TEST(StrUtil, Hex) {
    // 0x00 and 0x0f show that each byte gives two digits, with a leading zero where needed.
    const u8 bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    char* hex = str::BytesToHex(bytes, 4);
    EXPECT_STREQ(hex, "000fa5ff");
    u8 out[4] = {};
    EXPECT_TRUE(str::HexToBytes(hex, out, 4));
    EXPECT_EQ(memcmp(out, bytes, 4), 0);
    str::Free(hex);

    EXPECT_FALSE(str::HexToBytes("000fa5", out, 4)); // too short
    // The text must hold exactly two digits per byte asked for, so extra digits fail as well as
    // missing ones.
    EXPECT_FALSE(str::HexToBytes("000fa5ff00", out, 4)); // does not end there
    EXPECT_FALSE(str::HexToBytes("00zz", out, 2));
    EXPECT_FALSE(str::HexToBytes("0", out, 1)); // never steps past the zero
}

TEST(MultiSz, WalkAndLookUp) {
    // Each string ends with its own zero, and the zero that the compiler adds to the literal forms
    // the empty string that closes the list.
    const char* list = "first\0Second Item\0third\0";
    EXPECT_STREQ(multisz::IdxToStr(list, 0), "first");
    EXPECT_EQ(multisz::IdxToStr(list, 0), list);
    EXPECT_STREQ(multisz::IdxToStr(list, 2), "third");
    EXPECT_EQ(multisz::IdxToStr(list, 3), nullptr);
    EXPECT_EQ(multisz::StrToIdx(list, "third"), 2);
    EXPECT_EQ(multisz::StrToIdx(list, "Third"), -1);
    EXPECT_EQ(multisz::StrToIdx(list, nullptr), -1);
    // This lookup ignores both case and whitespace, so "secondITEM" finds "Second Item".
    EXPECT_EQ(multisz::StrToIdxI(list, "secondITEM"), 1);

    const char* cursor = list;
    int idx = 0;
    std::vector<std::string> seen;
    // Next sets the cursor to null after the last string, and by then idx equals the number of
    // strings.
    while (cursor) {
        seen.push_back(cursor);
        multisz::Next(&cursor, &idx);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(idx, 3);

    cursor = list;
    idx = -1;
    // With idx already negative, Next ends the walk at once and leaves idx as it is, although
    // strings remain.
    multisz::Next(&cursor, &idx);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(idx, -1);

    ReportWatch reports;
    EXPECT_EQ(multisz::IdxToStr(list, -1), nullptr);
    EXPECT_EQ(reports.Last(), "idx < 0");
}

TEST(StrFormat, FormatsAnyLength) {
    char* s = str::Format("%d-%s", 42, "x");
    EXPECT_STREQ(s, "42-x");
    str::Free(s);

    // longer than the first attempt's buffer
    std::string expected(1000, 'a');
    char* big = str::Format("%s|%d", expected.c_str(), 7);
    EXPECT_EQ(std::string(big), expected + "|7");
    str::Free(big);

    // 511 chars and the zero need exactly 512 bytes. The temporary std::string lives until the
    // call has returned.
    char* exact = str::Format("%s", std::string(511, 'b').c_str());
    EXPECT_EQ(strlen(exact), 511u);
    str::Free(exact);

    char* temp = str::FormatTemp("%s %.2f", "pi", 3.14159);
    EXPECT_STREQ(temp, "pi 3.14");

    char buf[6];
    // Five chars and the zero fill the buffer exactly. One char more returns false and leaves the
    // cut but terminated text.
    EXPECT_TRUE(str::BufFmt(buf, sizeof(buf), "%s", "12345"));
    EXPECT_FALSE(str::BufFmt(buf, sizeof(buf), "%s", "123456"));
    EXPECT_STREQ(buf, "12345");
}

namespace {
// It has the signature of vsnprintf and fails on each call, which drives the error path without
// depending on a format that the C library rejects.
int FailingVsnprintf(char*, size_t, const char*, va_list) {
    return -1;
}

// FormatVWith takes a va_list, so this variadic wrapper builds one and keeps the result until
// va_end has run.
char* FormatWithFailure(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char* res = str::FormatVWith(FailingVsnprintf, nullptr, fmt, args);
    va_end(args);
    return res;
}
} // namespace

// a failed formatting yields no text at all, never an error message posing as output
TEST(StrFormat, FailureReturnsNull) {
    ReportWatch reports;
    EXPECT_EQ(FormatWithFailure("%d", 1), nullptr);
    // The failure must be reported exactly once, without a retry that reports again.
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_EQ(reports.Last(), "count == -1");
}
