// A page gets its record (over a kilobyte) when it is first used: a long
// document opened and read at a few pages holds a few records, not one for
// each of its pages.
#include <gtest/gtest.h>

#include "../view/PdfMaker.h"
#include "engines/EngineCreate.h"
#include "engines/EngineMupdf.h"

namespace {

int PageRecordCount(EngineMupdf* engine) {
    int n = 0;
    for (FzPageInfo* pi : engine->pages) {
        n += pi ? 1 : 0;
    }
    return n;
}

} // namespace

TEST(PageRecords, OnlyPagesUsedHaveOne) {
    std::string path = TempPdfPath("tessary-page-records.pdf");
    ASSERT_TRUE(WritePdf(path.c_str(), MakeMixedSizesPdf(200)));
    EngineBase* engine = CreateEngineFromFile(path.c_str(), nullptr);
    ASSERT_NE(engine, nullptr);
    auto* mupdf = static_cast<EngineMupdf*>(engine);
    // every box is known without a record
    EXPECT_EQ(engine->PageMediabox(200).dy, MixedPageSize(200).second);
    EXPECT_EQ(PageRecordCount(mupdf), 0);
    EXPECT_TRUE(engine->BenchLoadPage(3));
    EXPECT_TRUE(engine->BenchLoadPage(150));
    EXPECT_EQ(PageRecordCount(mupdf), 2);
    SafeEngineRelease(&engine);
    DeleteFileA(path.c_str());
}
