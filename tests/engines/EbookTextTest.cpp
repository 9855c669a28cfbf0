/*
 * Runs the text helpers of the ebook engines over tables of inputs and expected results: links
 * resolved against a page, bytes decoded to UTF-8, Base64 decoded. A last test checks that image
 * records keep their address as their list grows. Ownership differs by helper: resolved URLs and
 * Base64 bytes are freed here, while decoded text is temporary memory, which the decoding tests
 * drop with ResetTempAllocator once their last comparison is done.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/TempAllocator.h"
#include "engines/EbookImages.h"
#include "engines/EbookText.h"
#include "EbookTestUtil.h"

// The page's own file name drops out before the link is applied: "../img/a.png" against
// "OEBPS/text/ch1.xhtml" starts from "OEBPS/text/", and ".." then takes away "text/", leaving
// "OEBPS/img/a.png".
TEST(EbookText, NormalizeUrlResolvesAgainstThePage) {
    struct Case {
        const char* url;
        const char* base;
        const char* res;
    } cases[] = {
        {"img/a.png", "OEBPS/text/ch1.xhtml", "OEBPS/text/img/a.png"},
        {"../img/a.png", "OEBPS/text/ch1.xhtml", "OEBPS/img/a.png"},
        {"./a.png", "OEBPS/ch1.xhtml", "OEBPS/a.png"},
        {"../../a.png", "OEBPS/text/ch1.xhtml", "a.png"},
        {"#note", "ch1.xhtml#intro", "ch1.xhtml#note"},
        {"#note", "ch1.xhtml", "ch1.xhtml#note"},
        // a '/' inside the base's fragment is not a folder
        {"a.png", "ch1.xhtml#x/y", "a.png"},
        {"a.png", "ch1.xhtml", "a.png"},
        {"data:x", "OEBPS/ch1.xhtml", "data:x"},
        {"/abs/a.png", "OEBPS/ch1.xhtml", "/abs/a.png"},
    };
    for (const Case& c : cases) {
        char* res = NormalizeURL(c.url, c.base);
        EXPECT_STREQ(res, c.res) << c.url << " against " << c.base;
        free(res);
    }
}

TEST(EbookText, DecodeTextFindsTheEncoding) {
    struct Case {
        // A std::string with an explicit length, since the UTF-16 cases hold zero bytes at which a
        // C string would end.
        std::string text;
        bool isXml;
        const char* utf8;
    } cases[] = {
        {"\xEF\xBB\xBFplain", false, "plain"},
        {std::string("\xFF\xFE" "a\0\x36\x04", 6), false, "a\xD0\xB6"},
        {std::string("\xFE\xFF\0a\x04\x36", 6), false, "a\xD0\xB6"},
        // UTF-16 ends at its first zero unit
        {std::string("\xFF\xFE" "a\0\0\0b\0", 8), false, "a"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><p>caf\xE9</p>", true,
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><p>caf\xC3\xA9</p>"},
        {"<?xml version='1.0' encoding='windows-1251'?>\xC0", true, "<?xml version='1.0' encoding='windows-1251'?>\xD0\x90"},
        {"<?xml encoding=\"UTF-8\"?>\xD0\xB6", true, "<?xml encoding=\"UTF-8\"?>\xD0\xB6"},
        // an encoding we do not know falls through to the UTF-8 check
        {"<?xml encoding=\"ISO-8859-2\"?>abc", true, "<?xml encoding=\"ISO-8859-2\"?>abc"},
        {"valid \xE2\x82\xAC", false, "valid \xE2\x82\xAC"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(DecodeTextToUtf8(c.text.data(), c.text.size(), c.isXml), c.utf8) << c.text;
    }
    ResetTempAllocator();
}

// UTF-16 text at the very end of a read-only page, an inaccessible page
// after it: reading past the given length or writing to it would crash
TEST(EbookText, DecodeTextStaysInsideTheCallersBytes) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    size_t page = si.dwPageSize;
    u8* mem = (u8*)VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_TRUE(mem);
    struct Case {
        // In the five-byte case the mark takes two bytes and 'a' two more; the lone 'b' is half a
        // unit and must be dropped.
        std::string bytes;
        const char* utf8;
    } cases[] = {
        {std::string("\xFF\xFE" "a\0b", 5), "a"},          // odd length, no terminator
        {std::string("\xFE\xFF\0a\0b\0", 7), "ab"},        // big-endian, odd length
        {std::string("\xFE\xFF\0x", 4), "x"},
    };
    for (const Case& c : cases) {
        DWORD old;
        // The previous case left both pages protected, so the copy below would fault without this.
        VirtualProtect(mem, 2 * page, PAGE_READWRITE, &old);
        // With 4096-byte pages, five bytes start at offset 4091 and end at 4095, so a read of one
        // byte more lands in the inaccessible page.
        u8* text = mem + page - c.bytes.size();
        memcpy(text, c.bytes.data(), c.bytes.size());
        VirtualProtect(mem, page, PAGE_READONLY, &old);
        VirtualProtect(mem + page, page, PAGE_NOACCESS, &old);
        EXPECT_STREQ(DecodeTextToUtf8((const char*)text, c.bytes.size(), false), c.utf8);
        EXPECT_EQ(std::string((const char*)text, c.bytes.size()), c.bytes);
    }
    VirtualFree(mem, 0, MEM_RELEASE);
    ResetTempAllocator();
}

// Whitespace is skipped, the first '=' ends the data and padding may be missing: "QUJDRA" gives
// "ABC" from four characters and "D" from the other two.
TEST(EbookText, Base64DecodeAcceptsOnlyTheAlphabet) {
    struct Case {
        const char* text;
        const char* bytes; // null: the decoding fails
    } cases[] = {
        {"QUJD", "ABC"},      {"QU JD", "ABC"},   {"QU\r\nJD\t", "ABC"}, {"QUI=", "AB"},
        {"QQ==", "A"},        {"QUJDRA", "ABCD"}, {"QUJD=ignored*", "ABC"},
        {"QUJD*", nullptr},   {"QU-D", nullptr},  {"", nullptr},
    };
    for (const Case& c : cases) {
        ByteSlice d = Base64Decode(c.text, strlen(c.text));
        if (!c.bytes) {
            EXPECT_EQ(d.d, nullptr) << c.text;
            continue;
        }
        EXPECT_EQ(TakeString(d), c.bytes) << c.text;
    }
}

TEST(EbookText, ImageRecordsStayPutWhileTheListGrows) {
    ImageDataList list;
    // The size leaves out the terminator that strdup copies, which the string comparison below
    // relies on.
    ImageData* first = list.Append((u8*)strdup("bytes"), 5, "#first", 0);
    ASSERT_TRUE(first);
    for (int i = 1; i < 40; i++) {
        // The id string dies with this statement, so finding "39" later needs a copy kept by the
        // list.
        list.Append(nullptr, 0, std::to_string(i).c_str(), (size_t)i);
    }
    EXPECT_EQ(list.Size(), 40);
    // Compares addresses: growth that moved the records would leave the first pointer dangling.
    EXPECT_EQ(list.FindById("#first"), first);
    EXPECT_STREQ((const char*)first->data, "bytes");
    EXPECT_EQ(list.FindById("39")->idx, 39u);
    EXPECT_EQ(list.FindById("missing"), nullptr);
}
