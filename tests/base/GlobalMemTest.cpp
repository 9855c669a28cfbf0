// Global-memory blocks and atoms as DDE and the clipboard use them.
#include <gtest/gtest.h>

#include <string>

#include "base/GlobalMem.h"

namespace {

// A block of exactly size bytes. It is cut down from a larger block full of
// 'x', so that the memory right after it is most likely not a zero.
HGLOBAL BlockWith(const void* bytes, size_t size) {
    constexpr size_t kSlack = 64;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size + kSlack);
    char* p = (char*)GlobalLock(h);
    memset(p, 'x', size + kSlack);
    memcpy(p, bytes, size);
    GlobalUnlock(h);
    return GlobalReAlloc(h, size, 0);
}

TEST(GlobalMem, TextFromBlockStopsAtZeroOrBlockEnd) {
    struct Case {
        const char* bytes;
        size_t size;
        bool wide;
        const char* want;
    } cases[] = {
        {"abc\0xyz", 8, false, "abc"},
        {"abcdefg", 7, false, "abcdefg"}, // no zero: the block's end ends it
        {"h\xC3\xA9", 3, false, "h\xC3\xA9"},
        {(const char*)L"h\u00e9\0x", 8, true, "h\xC3\xA9"},
        {(const char*)L"wxyz", 8, true, "wxyz"}, // no zero
        {(const char*)L"ab", 3, true, "a"},      // half a unit is not read
        {"", 1, false, ""},
    };
    for (const Case& c : cases) {
        HGLOBAL h = BlockWith(c.bytes, c.size);
        ASSERT_EQ(GlobalSize(h), c.size) << c.want;
        char* s = StrFromGlobalMemTemp(h, c.wide);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.want);
        // the block is unlocked again
        EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
        GlobalFree(h);
    }
}

TEST(GlobalMem, TextFromUnlockableBlockIsNull) {
    HGLOBAL discarded = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(discarded, nullptr);
    EXPECT_EQ(StrFromGlobalMemTemp(discarded, false), nullptr);
    GlobalFree(discarded);
}

TEST(GlobalMem, Copies) {
    const u8 bytes[] = {1, 0, 2, 3};
    HGLOBAL h = AllocGlobalCopy(bytes, sizeof(bytes), GMEM_MOVEABLE);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GlobalSize(h), sizeof(bytes));
    void* p = GlobalLock(h);
    EXPECT_EQ(memcmp(p, bytes, sizeof(bytes)), 0);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(h);

    h = AllocGlobalCopyOfStr("Open(\"a.pdf\")", GMEM_MOVEABLE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 14u);
    EXPECT_STREQ(StrFromGlobalMemTemp(h, false), "Open(\"a.pdf\")");
    GlobalFree(h);
    EXPECT_EQ(AllocGlobalCopyOfStr(nullptr, GMEM_MOVEABLE), nullptr);
}

TEST(GlobalMem, CopyIntoABlockThatCannotBeLockedIsNull) {
    // an empty movable block is allocated as discarded: it cannot be locked
    EXPECT_EQ(AllocGlobalCopy("", 0, GMEM_MOVEABLE), nullptr);
}

TEST(GlobalMem, AtomNames) {
    const WCHAR* name = L"Tessary test atom \u00e9";
    ATOM atom = GlobalAddAtomW(name);
    ASSERT_NE(atom, 0);
    EXPECT_STREQ(GetAtomNameTemp(atom), "Tessary test atom \xC3\xA9");
    GlobalDeleteAtom(atom);
    EXPECT_EQ(GetAtomNameTemp(0), nullptr);
}

} // namespace
