// The view over the real PDF engine and generated documents.
#include <gtest/gtest.h>

#include "PdfMaker.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "engines/Annotation.h"
#include "base/StrUtil.h"
#include "engines/EngineMupdf.h"
#include "view/DisplayModel.h"
#include "FakeEngine.h"

// Runs one hit through search, text extraction, scrolling, coordinate conversion and region
// lookup. The searched phrase is split over the two lines of page 3, so a search that matched line
// by line would find nothing.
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
    // The view settings come before the zoom: fit-width is worked out from the 800 pixel wide view
    // port set here.
    dm->SetInitialViewSettings(DisplayMode::Continuous, 1, Size(800, 600), 96);
    dm->SetZoomVirtual(kZoomFitWidth, nullptr);
    EXPECT_EQ(1, dm->CurrentPageNo());

    // a phrase over a line break
    TextSel* hit = dm->textSearch->FindFirst(1, L"needle in the haystack");
    ASSERT_NE(nullptr, hit);
    EXPECT_EQ(3, dm->textSearch->GetSearchHitStartPageNo());
    // The separator stands in for the line break, so the pieces "needle in" and "the haystack"
    // come back as one phrase. The caller frees the string.
    WCHAR* text = dm->textSearch->ExtractText(" ");
    EXPECT_STREQ(L"needle in the haystack", text);
    str::Free(text);

    EXPECT_TRUE(dm->ShowSelectionResult(hit));
    EXPECT_TRUE(dm->PageVisible(3));
    // A rectangle equals its intersection with the view port when it lies wholly inside it, so a
    // hit that is half scrolled out fails here although page 3 counts as visible.
    Rect onScreen = dm->CvtToScreen(3, RectF::FromRect(hit->rects[0]));
    EXPECT_TRUE(Rect(0, 0, 800, 600).Intersect(onScreen) == onScreen);

    // the hit's first rectangle as a region holds its text
    char* region = dm->GetTextInRegion(3, RectF::FromRect(hit->rects[0]));
    ASSERT_NE(nullptr, region);
    // A hit over two lines has more than one rectangle. The first covers the part on the upper
    // line, so "haystack" can't be expected in this region.
    EXPECT_TRUE(str::Contains(region, "needle")) << region;
    str::Free(region);

    // The model owns the engine and deletes it too, which ends the use of the PDF before its file
    // is deleted.
    delete dm;
    DeleteFileA(path.c_str());
}

// A square annotation over a text annotation on page 1: the lookup by screen
// point, its kind filter, and the disk-access policy that hides annotations.
TEST(ViewEndToEnd, AnnotationUnderAScreenPoint) {
    std::string annots = "/Annots [<< /Type /Annot /Subtype /Square /Rect [100 500 300 700] >> "
                         "<< /Type /Annot /Subtype /Text /Rect [400 100 420 120] >>]";
    std::string path = TempPdfPath("tessary-view-annots.pdf");
    ASSERT_TRUE(WriteTextPdf(path.c_str(), {{"Annotated page"}}, annots));
    auto* engine = new EngineMupdf();
    ASSERT_TRUE(engine->Load(path.c_str(), nullptr));
    RecordingCallback cb;
    auto* dm = new DisplayModel(engine, &cb);
    // At 72 DPI and zoom 100 one page unit is one pixel, so the 792 unit high page fits into the
    // 1000 pixel high view and both annotations can be hit without scrolling.
    dm->SetInitialViewSettings(DisplayMode::SinglePage, 1, Size(800, 1000), 72);
    dm->SetZoomVirtual(100.f, nullptr);

    ResetPoliciesForTests();
    InitializePoliciesFromFile(false, "C:\\no\\such\\policies.ini");
    // PDF y grows upwards: the square spans 92 .. 292 from the top of the page
    Point inSquare = dm->CvtToScreen(1, PointF(200, 192));
    // The centre of the text annotation: x is halfway between 400 and 420, and y 100 .. 120 from
    // the bottom is 672 .. 692 from the top.
    Point inText = dm->CvtToScreen(1, PointF(410, 682));
    Point outside = dm->CvtToScreen(1, PointF(50, 50));
    Annotation* a = dm->GetAnnotationAtPos(inSquare, nullptr);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(PDF_ANNOT_SQUARE, a->type);
    Annotation* t = dm->GetAnnotationAtPos(inText, nullptr);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(PDF_ANNOT_TEXT, t->type);
    EXPECT_EQ(nullptr, dm->GetAnnotationAtPos(outside, nullptr));
    EXPECT_EQ(nullptr, dm->GetAnnotationAtPos(Point(-5, -5), nullptr));

    SmallArray<AnnotationType> textOnly;
    textOnly.Append(PDF_ANNOT_TEXT);
    // Getting the same pointer as before shows that repeated lookups give the same annotation
    // object, not a new one for each call.
    EXPECT_EQ(t, dm->GetAnnotationAtPos(inText, &textOnly));
    EXPECT_EQ(nullptr, dm->GetAnnotationAtPos(inSquare, &textOnly));

    // The two lookups below found an annotation a moment ago, so the changed policy alone explains
    // the null results. Policies are shared by the whole process and are reset afterwards for the
    // tests that follow.
    RestrictPolicies(Perm::DiskAccess);
    EXPECT_EQ(nullptr, dm->GetAnnotationAtPos(inSquare, nullptr));
    EXPECT_EQ(nullptr, dm->GetAnnotationAtPos(inText, &textOnly));
    ResetPoliciesForTests();

    delete dm;
    DeleteFileA(path.c_str());
}
