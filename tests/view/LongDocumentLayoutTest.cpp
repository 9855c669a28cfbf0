// A long PDF opened as the viewer opens it: laid out from the first page's
// box until the rest of the document is read, then from every page's own
// box, with the place shown kept.
#include <gtest/gtest.h>

#include "FakeEngine.h"
#include "PdfMaker.h"
#include "engines/EngineCreate.h"
#include "engines/EngineMupdf.h"
#include "view/DisplayModel.h"

namespace {

constexpr int kPages = 200;

EngineBase* OpenAsTheViewerDoes(const std::string& path) {
    EngineMupdfSetOpenRestLater(true);
    EngineBase* engine = CreateEngineFromFile(path.c_str(), nullptr);
    EngineMupdfSetOpenRestLater(false);
    return engine;
}

} // namespace

TEST(LongDocumentLayout, TakesTheReadBoxesWhereTheUserIs) {
    std::string path = TempPdfPath("tessary-mixed-sizes.pdf");
    ASSERT_TRUE(WritePdf(path.c_str(), MakeMixedSizesPdf(kPages)));
    EngineBase* engine = OpenAsTheViewerDoes(path);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->PageCount(), kPages);
    ASSERT_TRUE(engine->restOfDocumentPending);
    EXPECT_TRUE(engine->outlinePending);
    // no outline made of a part of the items
    EXPECT_EQ(engine->GetToc(), nullptr);

    RecordingCallback cb;
    auto* dm = new DisplayModel(engine, &cb);
    dm->SetInitialViewSettings(DisplayMode::Continuous, 1, Size(800, 600), 96);
    dm->SetZoomVirtual(100.f, nullptr);
    // the user is well inside the document, partly down page 150
    dm->SetScrollState(ScrollState{10, 200, 150});
    ScrollState before = dm->GetScrollState();
    ASSERT_EQ(before.page, 150);

    EngineMupdfReadRestOfDocument(engine);
    EXPECT_FALSE(engine->restOfDocumentPending);
    SmallArray<int> changed;
    dm->TakeReadPageBoxes(changed);

    int differing = 0;
    for (int p = 1; p <= kPages; p++) {
        auto [dx, dy] = MixedPageSize(p);
        RectF box = dm->GetPageInfo(p)->page;
        EXPECT_EQ(box.dx, dx) << "page " << p;
        EXPECT_EQ(box.dy, dy) << "page " << p;
        differing += MixedPageSize(p) != MixedPageSize(1);
    }
    EXPECT_EQ(changed.Isize(), differing);
    // laid out again from the real boxes: one page below the other, each as
    // tall as its box at 100 %, the canvas ending with the last
    float zoom = dm->GetZoomReal(1);
    for (int p = 2; p <= kPages; p++) {
        const PageInfo* prev = dm->GetPageInfo(p - 1);
        const PageInfo* pi = dm->GetPageInfo(p);
        EXPECT_GE(pi->pos.y, prev->pos.y + prev->pos.dy) << "page " << p;
        EXPECT_NEAR(pi->pos.dy, pi->page.dy * zoom, 1.f) << "page " << p;
    }
    const PageInfo* last = dm->GetPageInfo(kPages);
    EXPECT_GE(dm->GetCanvasSize().dy, last->pos.y + last->pos.dy);
    // the same spot of the same page is shown
    dm->RecalcVisibleParts();
    ScrollState after = dm->GetScrollState();
    EXPECT_EQ(after.page, 150);
    EXPECT_NEAR(after.x, before.x, 1.0);
    EXPECT_NEAR(after.y, before.y, 1.0);
    // and the outline is there, leading to the last page
    TocTree* toc = engine->GetToc();
    ASSERT_NE(toc, nullptr);
    ASSERT_NE(toc->root->child, nullptr);
    EXPECT_EQ(toc->root->child->pageNo, kPages);

    delete dm;
    DeleteFileA(path.c_str());
}

// The same document opened whole (as printing and the tools open it) has
// every box and the outline at once.
TEST(LongDocumentLayout, OtherOpensReadTheDocumentWhole) {
    std::string path = TempPdfPath("tessary-mixed-sizes-whole.pdf");
    ASSERT_TRUE(WritePdf(path.c_str(), MakeMixedSizesPdf(kPages)));
    EngineBase* engine = CreateEngineFromFile(path.c_str(), nullptr);
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->restOfDocumentPending);
    for (int p : {2, 15, kPages}) {
        EXPECT_EQ(engine->PageMediabox(p).dy, MixedPageSize(p).second) << "page " << p;
    }
    EXPECT_NE(engine->GetToc(), nullptr);
    SafeEngineRelease(&engine);
    DeleteFileA(path.c_str());
}

// A page tree the walk does not read (a page without its type, which MuPDF
// still takes for a page) is read by MuPDF's own lookups: the boxes come
// out the same.
TEST(LongDocumentLayout, ATreeTheWalkCannotReadGivesTheSameBoxes) {
    std::string pdf = MakeMixedSizesPdf(kPages);
    ASSERT_TRUE(BlankPageType(pdf, 50));
    std::string path = TempPdfPath("tessary-mixed-sizes-untyped.pdf");
    ASSERT_TRUE(WritePdf(path.c_str(), pdf));
    EngineBase* engine = OpenAsTheViewerDoes(path);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->restOfDocumentPending);
    EngineMupdfReadRestOfDocument(engine);
    EXPECT_FALSE(engine->restOfDocumentPending);
    for (int p = 1; p <= kPages; p++) {
        EXPECT_EQ(engine->PageMediabox(p).dy, MixedPageSize(p).second) << "page " << p;
    }
    SafeEngineRelease(&engine);
    DeleteFileA(path.c_str());
}
