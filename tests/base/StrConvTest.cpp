#include <gtest/gtest.h>

#include "base/PoolAllocator.h"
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
    WCHAR* part = ToWStr("abcdef", 3, &pool);
    EXPECT_STREQ(part, L"abc");
    EXPECT_EQ(pool.nAllocs, 1);
    EXPECT_STREQ(ToWStr("abc", 0, &pool), L"");
}

TEST(StrConv, ToWStrTemp) {
    EXPECT_STREQ(ToWStrTemp("temp"), L"temp");
    ReportWatch reports;
    EXPECT_EQ(ToWStrTemp(nullptr), nullptr);
    EXPECT_EQ(reports.Count(), 0);
    EXPECT_EQ(ToWStrTemp(nullptr, 4), nullptr);
    EXPECT_EQ(reports.Last(), "(int)cb > 0");
}
