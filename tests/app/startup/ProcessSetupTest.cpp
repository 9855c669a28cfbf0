// The process set-up of the program's entry, run in this test program as the
// entry runs it.
#include <gtest/gtest.h>

#include "../../base/ReportWatch.h"
#include "app/startup/ProcessSetup.h"
#include "toolkit/TextRenderFontCache.h"

// The set-up starts the GDI+ font cache with the main thread's measuring
// graphics, so that fonts can be had from the first window on; the end of a
// run without the message loop (the render tool's) frees it before GDI+.
TEST(ProcessSetup, FontCacheLivesFromSetUpToShutdown) {
    ReportWatch reports;
    InitProcess();
    EXPECT_EQ(GraphicsForMeasureCount(), 1);
    CachedFont* font = GetCachedFont(L"Arial", 12.0f, 0);
    ASSERT_TRUE(font);
    EXPECT_EQ(GetCachedFont(L"Arial", 12.0f, 0), font);
    EXPECT_TRUE(font->GetHFont());
    EXPECT_EQ(reports.Count(), 0) << reports.Last();

    ShutdownGdiplusAndOle();
    EXPECT_EQ(GraphicsForMeasureCount(), 0);
    EXPECT_EQ(CachedGdiplusFontsCount(), 0);
    EXPECT_EQ(reports.Count(), 0) << reports.Last();
}
