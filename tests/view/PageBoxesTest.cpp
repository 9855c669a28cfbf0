#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeEngine.h"
#include "base/StrUtil.h"
#include "view/PageBoxes.h"
#include "view/PageTextCache.h"
#include "view/TextSelection.h"

// lines of n characters 10 wide, the next line 30 lower, a line break
// (no place) between lines
static std::vector<Rect> Lines(int nLines, int perLine) {
    std::vector<Rect> boxes;
    for (int line = 0; line < nLines; line++) {
        for (int i = 0; i < perLine; i++) {
            boxes.push_back(Rect(10 + i * 10, 10 + line * 30, 10, 20));
        }
        boxes.push_back(Rect());
    }
    return boxes;
}

struct PackCase {
    const char* name;
    std::vector<Rect> boxes;
    // the packed block is at most this share of one Rect per box
    double maxShareOfRects;
};

TEST(PageBoxesTest, GivesBackEveryBoxAsItWasPacked) {
    std::vector<Rect> ligature = {Rect(10, 10, 10, 20), Rect(20, 10, 24, 20), Rect(20, 10, 24, 20),
                                  Rect(20, 10, 24, 20), Rect(44, 10, 10, 20)};
    std::vector<Rect> rightToLeft;
    for (int i = 0; i < 40; i++) {
        rightToLeft.push_back(Rect(500 - i * 9, 100, 9, 14));
    }
    // a superscript mid-line, then the line goes on
    std::vector<Rect> superscript = Lines(1, 20);
    superscript.insert(superscript.begin() + 10, Rect(110, 4, 6, 10));
    std::vector<Rect> beyond16Bits = Lines(3, 30);
    beyond16Bits[5] = Rect(40000, 10, 10, 20);
    std::vector<Rect> hugeWidth = Lines(3, 30);
    hugeWidth[7] = Rect(10, 10, 70000, 20);
    std::vector<Rect> negativeWidth = Lines(3, 30);
    negativeWidth[2] = Rect(30, 10, -10, 20);
    std::vector<Rect> leftOfPage = Lines(3, 30);
    leftOfPage[0] = Rect(-32768, 10, 65535, 20);
    std::vector<Rect> stairsBeyond16Bits;
    for (int i = 0; i < 50; i++) {
        stairsBeyond16Bits.push_back(Rect(10, 32700 + i * 12, 8, 11));
    }
    // every character a line of its own, as a score's notes: each keeps its
    // whole box, in 16-bit fields
    std::vector<Rect> stairs;
    for (int i = 0; i < 50; i++) {
        stairs.push_back(Rect(10, i * 12, 8, 11));
    }
    PackCase cases[] = {
        {"one character", {Rect(3, 4, 5, 6)}, 1.0},
        {"lines with breaks", Lines(60, 80), 0.3},
        {"ligature", ligature, 1.0},
        {"right to left", rightToLeft, 0.3},
        {"superscript", superscript, 1.0},
        {"x beyond 16 bits", beyond16Bits, 1.0},
        {"width beyond 16 bits", hugeWidth, 1.0},
        {"negative width", negativeWidth, 1.0},
        {"16-bit limits", leftOfPage, 0.5},
        {"one line per character", stairs, 0.5},
        {"one line per character, y beyond 16 bits", stairsBeyond16Bits, 1.0},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        int n = (int)c.boxes.size();
        PackedPageBoxes* packed = PackPageBoxes(c.boxes.data(), n);
        ASSERT_NE(nullptr, packed);
        PageBoxes boxes(packed);
        ASSERT_EQ(n, boxes.Count());
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(c.boxes[i], boxes.At(i)) << "box " << i;
        }
        EXPECT_EQ(Rect(), boxes.At(-1));
        EXPECT_EQ(Rect(), boxes.At(n));
        double rectBytes = (double)n * sizeof(Rect);
        EXPECT_LE((double)PackedPageBoxesBytes(packed), c.maxShareOfRects * rectBytes + 16);
        free(packed);
    }
    EXPECT_EQ(nullptr, PackPageBoxes(nullptr, 3));
    EXPECT_EQ(nullptr, PackPageBoxes(ligature.data(), 0));
    EXPECT_EQ(0u, PackedPageBoxesBytes(nullptr));
    EXPECT_EQ(0, PageBoxes().Count());
}

// The cache holds every visited page's text for the document's life: what
// it reports holding per character is the bound that matters after paging
// through a long document.
TEST(PageBoxesTest, CacheKeepsTextAndBoxesInLessThanHalfTheWideSize) {
    FakeEngine engine(3, SizeF(2000, 3000));
    std::wstring text;
    for (int line = 0; line < 90; line++) {
        text += std::wstring(60, L'a' + line % 26) + L"\n";
    }
    engine.SetPageText(1, text.c_str());
    engine.SetPageText(2, L"x");
    PageTextCache cache(&engine);
    i64 before = cache.BytesUsed();
    int len = 0;
    PageBoxes boxes;
    const WCHAR* got = cache.GetTextForPage(1, &len, &boxes);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(text, std::wstring(got));
    ASSERT_EQ((int)text.size(), len);
    for (int i = 0; i < len; i++) {
        ASSERT_EQ(engine.coords[0][i], boxes.At(i)) << "box " << i;
    }
    // the text itself (2 bytes a character) and about 4 for its box, where
    // a Rect alone takes 16
    i64 perChar = (cache.BytesUsed() - before) / len;
    EXPECT_LE(perChar, 7);

    // an empty page keeps no boxes, and its record is counted at start
    before = cache.BytesUsed();
    EXPECT_STREQ(L"", cache.GetTextForPage(3, &len, &boxes));
    EXPECT_EQ(0, boxes.Count());
    EXPECT_LE(cache.BytesUsed() - before, (i64)sizeof(WCHAR));
}

// A page too large for the packed form keeps its boxes whole: selecting
// and copying on it work as on any page.
TEST(PageBoxesTest, SelectionOnAPageBeyond16BitsFindsItsCharacters) {
    FakeEngine engine(1, SizeF(50000, 800));
    engine.SetPageText(1, L"left\nright");
    // the second line far to the right
    for (int i = 5; i < 10; i++) {
        engine.coords[0][i].x += 40000;
    }
    PageTextCache cache(&engine);
    TextSelection sel(&engine, &cache);
    Rect r = engine.coords[0][6];
    sel.StartAt(1, r.x + 2.0, r.y + r.dy / 2.0);
    sel.SelectUpTo(1, -1);
    WCHAR* copied = sel.ExtractText("|");
    ASSERT_NE(nullptr, copied);
    EXPECT_STREQ(L"ight", copied);
    str::Free(copied);
    ASSERT_EQ(1, sel.result.len);
    EXPECT_EQ(40000 + 10 + 10, sel.result.rects[0].x);
}
