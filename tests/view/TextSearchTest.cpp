/*
 * Checks text search over a FakeEngine whose page texts each test sets itself: how the search text
 * is matched, which way the search runs, and where it stands after a hit or a miss. The fixture
 * builds a page text cache on the engine and a search on both. A test sets page text, calls
 * FindFirst with a start page, then FindNext to go on from the last hit. Results are read back as
 * glyph ranges, page numbers or extracted text.
 */
#include <gtest/gtest.h>

#include <string>

#include "FakeEngine.h"
#include "base/StrUtil.h"
#include "view/TextSearch.h"

class TextSearchTest : public ::testing::Test {
  protected:
    // Four pages, so a search that runs out stands on page 0 or page 5. Pages given no text count
    // as empty.
    FakeEngine engine{4, SizeF(600, 800)};
    PageTextCache* cache = nullptr;
    TextSearch* search = nullptr;

    void SetUp() override {
        cache = new PageTextCache(&engine);
        search = new TextSearch(&engine, cache);
    }
    // The search was given the cache, so it goes first.
    void TearDown() override {
        delete search;
        delete cache;
    }
    // Starts over with default direction and case handling, no position and an empty cache. The
    // engine stays, so page texts set earlier remain.
    void MakeSearch() {
        delete search;
        delete cache;
        SetUp();
    }
    std::wstring HitText() {
        WCHAR* s = search->ExtractText(" ");
        std::wstring res = s ? s : L"";
        str::Free(s);
        return res;
    }
    // (page, glyph) where the last hit starts
    std::pair<int, int> HitStart() {
        int fromPage, fromGlyph, toPage, toGlyph;
        search->GetGlyphRange(&fromPage, &fromGlyph, &toPage, &toGlyph);
        return {fromPage, fromGlyph};
    }
};

TEST_F(TextSearchTest, LeadingBlanksAskForWordStarts) {
    engine.SetPageText(1, L"concat cat");
    ASSERT_NE(nullptr, search->FindFirst(1, L" cat"));
    EXPECT_TRUE(search->matchWordStart);
    // In "concat cat" the "cat" at 3 is inside a word, so the first hit is the one at 7.
    EXPECT_EQ(std::make_pair(1, 7), HitStart());
    EXPECT_EQ(nullptr, search->FindNext());

    // two blanks: the first is dropped, the second is searched for
    MakeSearch();
    ASSERT_NE(nullptr, search->FindFirst(1, L"  cat"));
    EXPECT_FALSE(search->matchWordStart);
    // The blank kept in the search text is part of the hit, which therefore starts at 6 and not 7.
    EXPECT_EQ(std::make_pair(1, 6), HitStart());

    MakeSearch();
    ASSERT_NE(nullptr, search->FindFirst(1, L"cat"));
    EXPECT_EQ(std::make_pair(1, 3), HitStart());
}

TEST_F(TextSearchTest, PlainDashesAndQuotesFindTypographicOnes) {
    engine.SetPageText(1, L"a well\x2013" L"known fact\n");
    // The literal is split before "dash" because d and a are hex digits and would be read as part
    // of the \x2014 escape.
    engine.SetPageText(2, L"it\x2019s \x201C" L"quoted\x201D and em\x2014" L"dash");
    struct {
        const wchar_t* find;
        int page;
    } cases[] = {
        {L"well-known", 1},
        {L"it's", 2},
        {L"\"quoted\"", 2},
        {L"em-dash", 2},
    };
    for (auto& c : cases) {
        MakeSearch();
        ASSERT_NE(nullptr, search->FindFirst(1, c.find)) << c.find;
        EXPECT_EQ(c.page, search->GetSearchHitStartPageNo());
    }
}

TEST_F(TextSearchTest, WhitespaceBetweenWordsAndAfterPunctuation) {
    engine.SetPageText(1, L"the quick brown\nfox jumps; red,green\n");
    engine.SetPageText(2, L"red, green and end of a\n");
    engine.SetPageText(3, L"  phrase across pages");
    struct {
        const wchar_t* find;
        int startPage;
        int endPage;
    } cases[] = {
        {L"brown fox", 1, 1},            // over a line break
        {L"red, green", 1, 1},           // the page has no blank after the comma
        {L"red,green", 1, 1},
        {L"of a phrase across", 2, 3},   // over a page break
    };
    for (auto& c : cases) {
        MakeSearch();
        ASSERT_NE(nullptr, search->FindFirst(1, c.find)) << c.find;
        EXPECT_EQ(c.startPage, search->GetSearchHitStartPageNo()) << c.find;
        // The current page after a forward hit is the one where the hit ends, so it differs from
        // the start page when the hit crosses a page break.
        EXPECT_EQ(c.endPage, search->GetCurrentPageNo()) << c.find;
    }
    // "red, green" on page 2 is the second hit
    MakeSearch();
    search->FindFirst(1, L"red, green");
    ASSERT_NE(nullptr, search->FindNext());
    EXPECT_EQ(std::make_pair(2, 0), HitStart());
    // after a word character, a blank is not optional
    MakeSearch();
    EXPECT_EQ(nullptr, search->FindFirst(1, L"brownfox"));
}

TEST_F(TextSearchTest, BackwardCaseSensitiveSkipsOtherCases) {
    engine.SetPageText(1, L"Apple apple APPLE apple");
    search->SetSensitive(true);
    search->SetDirection(false);
    // Pages 4 to 2 are empty, so the backward search reaches page 1 and takes its last match
    // first: 18, then 6, passing over "APPLE" at 12.
    ASSERT_NE(nullptr, search->FindFirst(4, L"apple"));
    EXPECT_EQ(std::make_pair(1, 18), HitStart());
    ASSERT_NE(nullptr, search->FindNext());
    EXPECT_EQ(std::make_pair(1, 6), HitStart());
    EXPECT_EQ(nullptr, search->FindNext());
    EXPECT_EQ(0, search->GetCurrentPageNo());

    search->SetSensitive(false);
    search->SetDirection(true);
    ASSERT_NE(nullptr, search->FindFirst(1, L"APPLE"));
    EXPECT_EQ(std::make_pair(1, 0), HitStart());
}

TEST_F(TextSearchTest, NoWrapAroundAtTheLastPage) {
    engine.SetPageText(2, L"needle");
    ASSERT_NE(nullptr, search->FindFirst(1, L"needle"));
    EXPECT_EQ(L"needle", HitText());
    EXPECT_EQ(nullptr, search->FindNext());
    EXPECT_EQ(5, search->GetCurrentPageNo());
    EXPECT_EQ(nullptr, search->FindNext());
}

struct CancelAfter {
    int reportsLeft;
    int lastPageReported = 0;
};

// Called in two ways: with wasCancelled set it is asked whether to stop, otherwise it is told the
// page reached. Two reports bring reportsLeft from 2 to 0, and the next question is answered with
// yes.
static void CancelAfterReports(void* data, FindProgress* p) {
    auto* c = (CancelAfter*)data;
    if (p->wasCancelled) {
        *p->wasCancelled = c->reportsLeft <= 0;
        return;
    }
    c->reportsLeft--;
    c->lastPageReported = p->current;
    EXPECT_EQ(4, p->total);
}

TEST_F(TextSearchTest, ProgressCanCancel) {
    engine.SetPageText(4, L"needle");
    CancelAfter state{2};
    // The cast to void* drops the type, so the compiler won't notice if the callback's signature
    // no longer fits.
    search->progress.fn = (void*)CancelAfterReports;
    search->progress.userData = (uintptr_t)&state;
    EXPECT_EQ(nullptr, search->FindFirst(1, L"needle"));
    EXPECT_EQ(2, state.lastPageReported);
    // pages 3 and 4 were never looked at
    EXPECT_EQ(2, engine.extractCount);
}

// After a hit that ends on the next page, turning round must not move the
// search position outside the page text.
TEST_F(TextSearchTest, TurningRoundAfterHitAcrossPagesStaysInsideTheText) {
    engine.SetPageText(1, L"xx foo\n");
    engine.SetPageText(2, L"bar yy");
    ASSERT_NE(nullptr, search->FindFirst(1, L"foo bar"));
    EXPECT_EQ(2, search->GetCurrentPageNo());
    EXPECT_EQ(3, search->findIndex);
    search->SetDirection(false);
    // The hit ended at 3 on page 2. Going back by the seven characters of "foo bar" would give -4,
    // hence the limit at 0.
    EXPECT_EQ(0, search->findIndex);
    ASSERT_NE(nullptr, search->FindNext());
    EXPECT_EQ(std::make_pair(1, 3), HitStart());

    // and the other way: a backward hit near the page end, then forward
    search->SetDirection(true);
    EXPECT_GE(search->findIndex, 0);
    EXPECT_LE(search->findIndex, str::Leni(search->pageText));
    EXPECT_EQ(nullptr, search->FindNext());
}

TEST_F(TextSearchTest, ContinuesAfterAnExistingSelection) {
    engine.SetPageText(1, L"alpha beta alpha beta");
    TextSelection sel(&engine, cache);
    sel.StartAt(1, 0);
    sel.SelectUpTo(1, 10);
    // No FindFirst comes before this: both the text to look for and the place to go on from are
    // taken from the selection, glyphs 0 to 10.
    search->SetLastResult(&sel);
    ASSERT_NE(nullptr, search->FindNext());
    EXPECT_EQ(std::make_pair(1, 11), HitStart());
    EXPECT_EQ(L"alpha beta", HitText());
}
