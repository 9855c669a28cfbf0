/*
 * Checks the string helpers that return temporary memory, which is why no result is freed here.
 * Copies stop at a given length, joins skip null parts, and the replace functions return null for
 * unusable input or the original pointer when there is nothing to replace.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/StrTemp.h"

TEST(StrTemp, CopiesAndJoins) {
    EXPECT_STREQ(str::DupTemp("abcdef", 3), "abc");
    EXPECT_EQ(str::DupTemp((const char*)nullptr), nullptr);
    EXPECT_STREQ(str::DupTemp(L"wide", 2), L"wi");
    EXPECT_STREQ(str::JoinTemp("a", nullptr, "c"), "ac");
    EXPECT_STREQ(str::JoinTemp("a", "b", "c", "d"), "abcd");
    EXPECT_STREQ(str::JoinTemp("a", "b", "c", "d", "e"), "abcde");
    EXPECT_STREQ(str::JoinTemp(L"x", L"y", nullptr), L"xy");
}

TEST(StrTemp, Replace) {
    struct Case {
        const char* s;
        const char* find;
        const char* repl;
        const char* want; // null: no result
    } cases[] = {
        {"whole", "whole", "new", "new"},
        {"a.b.c", ".", "::", "a::b::c"},
        {"aaa", "aa", "X", "Xa"}, // left to right without overlaps
        {"abab", "ab", "", ""},
        {"xyz", "y", "", "xz"},
        {nullptr, "a", "b", nullptr},
        {"abc", nullptr, "b", nullptr},
        {"abc", "", "b", nullptr},
        {"abc", "b", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char* res = str::ReplaceTemp(c.s, c.find, c.repl);
        if (c.want) {
            EXPECT_STREQ(res, c.want) << c.s;
        } else {
            EXPECT_EQ(res, nullptr);
        }
    }
    const char* absent = "nothing here";
    // Comparing pointers shows that no copy is made when the searched text is absent.
    EXPECT_EQ(str::ReplaceTemp(absent, "zz", "y"), absent);

    // long texts grow once, to their final size
    std::string big(100000, 'a');
    // Each of the 100000 chars becomes two, which gives the 200000 below.
    std::string bigRes = str::ReplaceTemp(big.c_str(), "a", "bc");
    EXPECT_EQ(bigRes.size(), 200000u);
}

TEST(StrTemp, ReplaceIgnoringCaseFollowsTheFirstSpelling) {
    // The first match, found ignoring case, is "Foo". From then on that exact spelling is
    // searched, so the third word is replaced while "foo" and "FOO" stay.
    EXPECT_STREQ(str::ReplaceITemp("Foo foo Foo FOO", "FOO", "x"), "x foo x FOO");
    EXPECT_STREQ(str::ReplaceITemp("a-b-c", "-", "+"), "a+b+c");
    const char* absent = "abc";
    EXPECT_EQ(str::ReplaceITemp(absent, "Z", "y"), absent);
    EXPECT_EQ(str::ReplaceITemp(nullptr, "Z", "y"), nullptr);
}
