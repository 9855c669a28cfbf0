/*
 * Runs sample URLs through the decoding, path, name and file URL helpers and compares the
 * resulting text, or expects null where the input holds no such part.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Url.h"

TEST(Url, DecodeInPlace) {
    struct Case {
        const char* s;
        const char* want;
    } cases[] = {
        {"a%20b", "a b"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"%e2%82%AC", "\xE2\x82\xAC"},
        {"%+1x", "%+1x"},          // only hex digits count
        {"a%00b/c", "a%00b/c"},    // a zero byte would cut the path: kept as it is
        {"%2525", "%25"},          // decoded once
        {"", ""},
    };
    for (const Case& c : cases) {
        // Decoding writes into the buffer, so each case works on a copy. The string keeps its old
        // size, hence the comparison up to the zero byte.
        std::string s = c.s;
        url::DecodeInPlace(s.data());
        EXPECT_STREQ(s.c_str(), c.want) << c.s;
    }
    url::DecodeInPlace(nullptr);
}

TEST(Url, PathsAndNames) {
    EXPECT_STREQ(url::GetFullPathTemp("dir/a%20b.html#top"), "dir/a b.html");
    EXPECT_STREQ(url::GetFullPathTemp("x.html?q=1#f"), "x.html");
    // The query has to go before the last slash is looked for, or the name would come out as "y".
    EXPECT_STREQ(url::GetFileNameTemp("http://host/dir/My%20File.pdf?x=/y"), "My File.pdf");
    EXPECT_STREQ(url::GetFileNameTemp("dir\\name"), "name");
    EXPECT_STREQ(url::GetFileNameTemp("plain"), "plain");
    EXPECT_EQ(url::GetFileNameTemp("http://host/dir/"), nullptr);
    EXPECT_EQ(url::GetFileNameTemp("dir/#frag"), nullptr);
    EXPECT_EQ(url::GetFileNameTemp(nullptr), nullptr);
    EXPECT_EQ(url::GetFullPathTemp(nullptr), nullptr);

    EXPECT_TRUE(url::IsAbsolute("http://x"));
    EXPECT_TRUE(url::IsAbsolute("mailto:a#b"));
    // A colon after the '#' belongs to the fragment and makes no scheme; in "mailto:a#b" it comes
    // before.
    EXPECT_FALSE(url::IsAbsolute("page.html#a:b"));
    EXPECT_FALSE(url::IsAbsolute("page.html"));
    EXPECT_FALSE(url::IsAbsolute(nullptr));
}

TEST(Url, FilePathFromUrl) {
    struct Case {
        const char* url;
        const char* want; // null: not a file URL of a Windows path
    } cases[] = {
        {"file:///C:/dir/a%20b.pdf", "C:\\dir\\a b.pdf"},
        {"FILE:///c|/x.pdf", "c:\\x.pdf"},
        {"file://localhost/C:/x.pdf", "C:\\x.pdf"},
        {"file:/C:/x.pdf", "C:\\x.pdf"},
        {"file://server/share/%E2%82%AC.pdf", "\\\\server\\share\\\xE2\x82\xAC.pdf"},
        {"file:///", nullptr},
        {"file:///usr/x.pdf", nullptr},
        {"http://host/x.pdf", nullptr},
        {"C:\\file.pdf", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const char* got = url::FilePathFromUrlTemp(c.url);
        if (c.want) {
            EXPECT_STREQ(got, c.want) << c.url;
        } else {
            EXPECT_EQ(got, nullptr) << (c.url ? c.url : "null");
        }
    }
}
