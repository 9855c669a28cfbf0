#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "FakeEngine.h"
#include "base/StrUtil.h"
#include "view/PageTextCache.h"
#include "view/TextSelection.h"

// centre of character i of the first line of a FakeEngine page, nudged
// into its left (dx < 0) or right (dx > 0) half
static double CharX(int i, int dx = 0) {
    return kFakeTextOrigin + i * kFakeCharDx + kFakeCharDx / 2 + dx;
}
static constexpr double kLine1Y = kFakeTextOrigin + kFakeCharDy / 2;

class TextSelectionTest : public ::testing::Test {
  protected:
    FakeEngine engine{6, SizeF(600, 800)};
    PageTextCache* cache = nullptr;
    TextSelection* sel = nullptr;

    void SetUp() override {
        cache = new PageTextCache(&engine);
        sel = new TextSelection(&engine, cache);
    }
    void TearDown() override {
        delete sel;
        delete cache;
    }
    std::wstring Selected() {
        WCHAR* s = sel->ExtractText("|");
        std::wstring res = s ? s : L"";
        str::Free(s);
        return res;
    }
};

TEST_F(TextSelectionTest, CacheExtractsOnceAndRemembersEmptyPages) {
    engine.SetPageText(1, L"abc");
    int len = -1;
    EXPECT_FALSE(cache->HasTextForPage(2));
    const WCHAR* empty = cache->GetTextForPage(2, &len);
    ASSERT_NE(nullptr, empty);
    EXPECT_STREQ(L"", empty);
    EXPECT_EQ(0, len);
    cache->GetTextForPage(2);
    EXPECT_TRUE(cache->HasTextForPage(2));
    EXPECT_STREQ(L"abc", cache->GetTextForPage(1, &len));
    EXPECT_EQ(3, len);
    cache->GetTextForPage(1);
    EXPECT_EQ(2, engine.extractCount);
    EXPECT_EQ(nullptr, cache->GetTextForPage(7, &len));
    EXPECT_EQ(0, len);
}

TEST_F(TextSelectionTest, ClosestGlyphTakesTheNearerSideAndWholeLigatures) {
    // "ffi" as one ligature: three characters sharing one rectangle, at the
    // very end of the text
    engine.SetPageText(1, L"ab\x0066\x0066\x0069");
    engine.coords[0][3] = engine.coords[0][2];
    engine.coords[0][4] = engine.coords[0][2];
    EXPECT_EQ(1, sel->FindClosestGlyph(1, CharX(1, -2), kLine1Y));
    EXPECT_EQ(2, sel->FindClosestGlyph(1, CharX(1, 2), kLine1Y));
    // right half of the ligature: after all of it, never past the text
    EXPECT_EQ(5, sel->FindClosestGlyph(1, CharX(2, 2), kLine1Y));
    EXPECT_EQ(2, sel->FindClosestGlyph(1, CharX(2, -2), kLine1Y));
    // far away: the nearest character
    EXPECT_EQ(0, sel->FindClosestGlyph(1, 0, 500));
    EXPECT_TRUE(sel->IsOverGlyph(1, CharX(0), kLine1Y));
    EXPECT_FALSE(sel->IsOverGlyph(1, CharX(0), 200));
    // no text at all
    EXPECT_EQ(0, sel->FindClosestGlyph(2, 5, 5));
}

TEST_F(TextSelectionTest, SelectionAcrossPagesBackwardsIsInDocumentOrder) {
    for (int p = 3; p <= 5; p++) {
        engine.SetPageText(p, L"one\ntwo");
    }
    sel->StartAt(5, 2);
    sel->SelectUpTo(3, 4);
    int fromPage, fromGlyph, toPage, toGlyph;
    sel->GetGlyphRange(&fromPage, &fromGlyph, &toPage, &toGlyph);
    EXPECT_EQ(3, fromPage);
    EXPECT_EQ(4, fromGlyph);
    EXPECT_EQ(5, toPage);
    EXPECT_EQ(2, toGlyph);
    std::vector<int> pages(sel->result.pages, sel->result.pages + sel->result.len);
    // page 3: "two"; page 4: two lines; page 5: "on"
    EXPECT_EQ((std::vector<int>{3, 4, 4, 5}), pages);
    EXPECT_EQ(Rect(kFakeTextOrigin, kFakeTextOrigin, 2 * kFakeCharDx, kFakeCharDy), sel->result.rects[3]);
    EXPECT_EQ(L"two|one|two|on", Selected());

    // a negative glyph counts from the end
    sel->StartAt(3, -1);
    EXPECT_EQ(7, sel->startGlyph);
}

TEST_F(TextSelectionTest, RunRectangleEndsWhereAnOverlappingNextCharacterBegins) {
    engine.SetPageText(1, L"abcd");
    // kerning: 'c' starts inside 'b'
    engine.coords[0][2].x -= 4;
    sel->StartAt(1, 0);
    sel->SelectUpTo(1, 2);
    ASSERT_EQ(1, sel->result.len);
    EXPECT_EQ(2 * kFakeCharDx - 4, sel->result.rects[0].dx);
}

TEST_F(TextSelectionTest, SelectWordKeepsDecimalNumbersWhole) {
    engine.SetPageText(1, L"3.14 is v.2 then.");
    engine.SetPageText(2, L"pi=3.14");
    struct {
        int page;
        int charIdx;
        const wchar_t* expected;
    } cases[] = {
        {1, 3, L"3.14"},  // digits after the point, number at the start of the text
        {1, 0, L"3.14"},  // digits before the point
        {1, 10, L"2"},    // after a letter and a point: only the digit
        {1, 8, L"v"},
        {1, 13, L"then"}, // without the full stop
        {2, 5, L"3.14"},
        {2, 1, L"pi"},
    };
    for (auto& c : cases) {
        sel->SelectWordAt(c.page, CharX(c.charIdx), kLine1Y);
        EXPECT_EQ(c.expected, Selected()) << c.page << ":" << c.charIdx;
    }
}

namespace {

// page 2's text comes only once the gate opens, as a page's text waits for
// a document that a render holds
class GatedTextEngine : public FakeEngine {
  public:
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> page2Extractions{0};
    GatedTextEngine() : FakeEngine(3, SizeF(600, 800)) {
    }
    ~GatedTextEngine() override {
        CloseHandle(entered);
        CloseHandle(gate);
    }
    PageText ExtractPageText(int pageNo) override {
        if (pageNo == 2) {
            page2Extractions++;
            SetEvent(entered);
            WaitForSingleObject(gate, kFakeGateTimeoutMs);
        }
        return FakeEngine::ExtractPageText(pageNo);
    }
};

struct PageReader {
    PageTextCache* cache;
    const WCHAR* text = nullptr;
    HANDLE thread = nullptr;
    explicit PageReader(PageTextCache* cache) : cache(cache) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    static DWORD WINAPI Run(void* p) {
        auto* self = (PageReader*)p;
        self->text = self->cache->GetTextForPage(2);
        return 0;
    }
    // the reader's page 2, once it has it
    const WCHAR* Join() {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return text;
    }
};

} // namespace

// An extraction that waits for the engine holds up nobody else: other pages
// are read meanwhile, the UI's read of that page says "not ready" at once,
// and a second worker that wants it gets the one extraction's result.
TEST(PageTextCacheTest, AnExtractionInProgressBlocksNoOtherReader) {
    GatedTextEngine engine;
    engine.SetPageText(1, L"one");
    engine.SetPageText(2, L"two");
    PageTextCache cache(&engine);
    ASSERT_STREQ(L"one", cache.GetTextForPage(1));

    PageReader first(&cache);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(engine.entered, kFakeGateTimeoutMs));
    PageReader second(&cache);
    // (each call below would wait for the gate if the lock covered the
    // extraction)
    EXPECT_TRUE(cache.HasTextForPage(1));
    EXPECT_STREQ(L"one", cache.GetTextUnlessBusy(1));
    EXPECT_FALSE(cache.HasTextForPage(2));
    int len = -1;
    EXPECT_EQ(nullptr, cache.GetTextUnlessBusy(2, &len));
    EXPECT_EQ(0, len);
    TextSelection uiSel(&engine, &cache, true);
    EXPECT_FALSE(uiSel.IsOverGlyph(2, CharX(0), kLine1Y));
    EXPECT_TRUE(uiSel.IsOverGlyph(1, CharX(0), kLine1Y));
    EXPECT_STREQ(L"", cache.GetTextForPage(3)) << "another page is extracted meanwhile";

    SetEvent(engine.gate);
    const WCHAR* a = first.Join();
    const WCHAR* b = second.Join();
    EXPECT_STREQ(L"two", a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(1, engine.page2Extractions.load());
    EXPECT_STREQ(L"two", cache.GetTextUnlessBusy(2));
    EXPECT_TRUE(uiSel.IsOverGlyph(2, CharX(0), kLine1Y));
}
