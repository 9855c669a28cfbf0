/*
 * Checks that spans and byte slices compare by length and content, and that null data is accepted
 * just with a length of zero. Null data with another length raises a soft assertion and compares
 * as unequal.
 */
#include <gtest/gtest.h>

#include "base/ByteSlice.h"
#include "base/StrSpan.h"
#include "ReportWatch.h"

TEST(StrSpan, Construction) {
    StrSpan a("hello");
    EXPECT_EQ(a.len, 5);
    StrSpan b("hello", 3);
    EXPECT_EQ(b.len, 3);
    // A length of -1 asks the constructor to measure the text up to its zero.
    StrSpan c("hello", -1);
    EXPECT_EQ(c.len, 5);
    StrSpan n((const char*)nullptr);
    EXPECT_EQ(n.len, 0);
}

TEST(StrSpan, Equality) {
    EXPECT_TRUE(StrSpanEq(StrSpan("abc", 2), StrSpan("abd", 2)));
    EXPECT_FALSE(StrSpanEq(StrSpan("abc"), StrSpan("ab")));
    EXPECT_TRUE(StrSpanEq(StrSpan(nullptr, 0), StrSpan()));

    ReportWatch reports;
    EXPECT_FALSE(StrSpanEq(StrSpan(nullptr, 2), StrSpan("ab")));
    EXPECT_EQ(reports.Last(), "!d1.d || !d2.d");
}

TEST(ByteSlice, Equality) {
    const u8 a[] = {1, 0, 2};
    const u8 b[] = {1, 0, 2};
    const u8 c[] = {1, 0, 3};
    EXPECT_TRUE(ByteSliceEq(ByteSlice(a, 3), ByteSlice(b, 3)));
    EXPECT_FALSE(ByteSliceEq(ByteSlice(a, 3), ByteSlice(c, 3)));
    EXPECT_FALSE(ByteSliceEq(ByteSlice(a, 3), ByteSlice(a, 2)));
    // With size 0 the pointers do not matter: null and "x" are both empty.
    EXPECT_TRUE(ByteSliceEq(ByteSlice(), ByteSlice((const u8*)"x", 0)));

    ReportWatch reports;
    EXPECT_FALSE(ByteSliceEq(ByteSlice(nullptr, 1), ByteSlice(a, 1)));
    EXPECT_EQ(reports.Last(), "!d1.d || !d2.d");

    // as texts: bytes after a zero do not count
    EXPECT_TRUE(ByteSliceEqStr(ByteSlice(a, 3), ByteSlice(c, 3)));
    EXPECT_TRUE(ByteSliceEqStr(ByteSlice("abc"), ByteSlice("abc")));
    EXPECT_FALSE(ByteSliceEqStr(ByteSlice("abc"), ByteSlice("abd")));
    // Compared as texts, a slice without data equals one made from an empty string.
    EXPECT_TRUE(ByteSliceEqStr(ByteSlice(), ByteSlice("")));
}
