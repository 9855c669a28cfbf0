/*
 * Checks the simple forms of debug reporting, permissions, translations and preferences that the
 * tests link with. Reports go into a shared counter and a shared last condition, so each report
 * test resets them before it starts.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/BaseUtil.h"
#include "app/DebugReport.h"
#include "app/GlobalPrefs.h"
#include "app/Permissions.h"
#include "app/Translations.h"

TEST(DebugReport, CountsReportsAndKeepsACopyOfTheLast) {
    debugreport::ResetForTests();
    char cond[] = "idx >= len";
    _uploadDebugReport(cond, false, true);
    cond[0] = 'X'; // the reporter kept its own copy
    EXPECT_EQ(debugreport::ReportCount(), 1);
    EXPECT_STREQ(debugreport::LastCondition(), "idx >= len");

    // A null condition still counts as a report, and it replaces the earlier text with an empty
    // one.
    _uploadDebugReport(nullptr, false, false);
    EXPECT_EQ(debugreport::ReportCount(), 2);
    EXPECT_STREQ(debugreport::LastCondition(), "");

    std::string longText(1000, 'c');
    _uploadDebugReport(longText.c_str(), false, true);
    EXPECT_EQ(strlen(debugreport::LastCondition()), (size_t)debugreport::kMaxConditionLen);
}

TEST(DebugReport, ReportIfPassesConditionTextAndGoesOn) {
    debugreport::ResetForTests();
    int idx = 3;
    int len = 2;
    // 3 >= 2 holds and is reported, while 3 < 0 is not, so the count stays at 1. The macros return
    // the condition's value.
    EXPECT_TRUE(ReportIf(idx >= len));
    EXPECT_STREQ(debugreport::LastCondition(), "idx >= len");
    EXPECT_FALSE(ReportIfQuick(idx < 0));
    EXPECT_EQ(debugreport::ReportCount(), 1);
}

TEST(StandIns, PermissionsTranslationsAndPrefDefaults) {
    EXPECT_TRUE(HasPermission(Perm::DiskAccess | Perm::SavePreferences | Perm::FullscreenAccess));
    EXPECT_TRUE(HasPermission(0));
    EXPECT_FALSE(HasPermission(128)); // no such permission

    const char* s = "Open";
    // This compares pointers: the very string passed in comes back, not a copy.
    EXPECT_EQ(GetTranslation(s), s);

    GlobalPrefs defaults;
    EXPECT_EQ(defaults.RenderQuality, 1);
    EXPECT_EQ(defaults.EBookUI.FontSize, 0.f);
    EXPECT_FALSE(defaults.EBookUI.IgnoreDocumentCSS);
    EXPECT_EQ(defaults.EBookUI.CustomCSS, nullptr);
    EXPECT_FALSE(defaults.HomePageSortByFrequentlyRead);
    EXPECT_TRUE(defaults.RememberOpenedFiles);
    ASSERT_NE(gGlobalPrefs, nullptr);
    EXPECT_EQ(gGlobalPrefs->RenderQuality, 1);
}
