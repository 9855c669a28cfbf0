// The view over the real PDF engine and generated documents.
#include <gtest/gtest.h>

#include "PdfMaker.h"
#include "app/GlobalPrefs.h"
#include "base/StrUtil.h"
#include "engines/EngineMupdf.h"
#include "view/DisplayModel.h"
#include "FakeEngine.h"

TEST(ViewEndToEnd, SearchSelectAndShowInAGeneratedPdf) {
    std::vector<PdfPageLines> pages = {
        {"The first page has plain words."},
        {"Second page, nothing here."},
        {"Third page: find the needle in", "the haystack, then stop."},
    };
    std::string path = TempPdfPath("tessary-view-e2e.pdf");
    ASSERT_TRUE(WriteTextPdf(path.c_str(), pages));
    auto* engine = new EngineMupdf();
    ASSERT_TRUE(engine->Load(path.c_str(), nullptr));
    ASSERT_EQ(3, engine->PageCount());

    RecordingCallback cb;
    auto* dm = new DisplayModel(engine, &cb);
    dm->SetInitialViewSettings(DisplayMode::Continuous, 1, Size(800, 600), 96);
    dm->SetZoomVirtual(kZoomFitWidth, nullptr);
    EXPECT_EQ(1, dm->CurrentPageNo());

    // a phrase over a line break
    TextSel* hit = dm->textSearch->FindFirst(1, L"needle in the haystack");
    ASSERT_NE(nullptr, hit);
    EXPECT_EQ(3, dm->textSearch->GetSearchHitStartPageNo());
    WCHAR* text = dm->textSearch->ExtractText(" ");
    EXPECT_STREQ(L"needle in the haystack", text);
    str::Free(text);

    EXPECT_TRUE(dm->ShowSelectionResult(hit));
    EXPECT_TRUE(dm->PageVisible(3));
    Rect onScreen = dm->CvtToScreen(3, RectF::FromRect(hit->rects[0]));
    EXPECT_TRUE(Rect(0, 0, 800, 600).Intersect(onScreen) == onScreen);

    // the hit's first rectangle as a region holds its text
    char* region = dm->GetTextInRegion(3, RectF::FromRect(hit->rects[0]));
    ASSERT_NE(nullptr, region);
    EXPECT_TRUE(str::Contains(region, "needle")) << region;
    str::Free(region);

    delete dm;
    DeleteFileA(path.c_str());
}
