/*
 * Checks what happens when a ReportIf condition holds or _uploadDebugReport is called directly:
 * the report is logged, counted and its condition text kept, and the program goes on. The
 * reporter, its counter and the log are shared by the whole process. Tests that check the count
 * therefore call Install and ResetForTests first, and those that check the log compare only what
 * was added after a remembered size.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/BaseUtil.h"
#include "base/Log.h"
#include "core/DebugReport.h"

TEST(DebugReport, CountsReportsAndKeepsACopyOfTheLast) {
    debugreport::Install();
    debugreport::ResetForTests();
    char cond[] = "idx >= len";
    _uploadDebugReport(cond, false, true);
    cond[0] = 'X'; // the reporter kept its own copy
    EXPECT_EQ(debugreport::ReportCount(), 1);
    EXPECT_STREQ(debugreport::LastCondition(), "idx >= len");

    _uploadDebugReport(nullptr, false, false);
    EXPECT_EQ(debugreport::ReportCount(), 2);
    // A report without a condition still counts and replaces the previous text with an empty one.
    EXPECT_STREQ(debugreport::LastCondition(), "");

    std::string longText(1000, 'c');
    _uploadDebugReport(longText.c_str(), false, true);
    // Longer text is cut to the limit, not refused.
    EXPECT_EQ(strlen(debugreport::LastCondition()), (size_t)debugreport::kMaxConditionLen);
}

TEST(DebugReport, ReportIfPassesConditionTextAndGoesOn) {
    debugreport::Install();
    debugreport::ResetForTests();
    int idx = 3;
    int len = 2;
    // The macro returns the value of its condition, so it can guard a branch: 3 >= 2 is true and
    // reported. The false condition below leaves the count at 1.
    EXPECT_TRUE(ReportIf(idx >= len));
    EXPECT_STREQ(debugreport::LastCondition(), "idx >= len");
    EXPECT_FALSE(ReportIfQuick(idx < 0));
    EXPECT_EQ(debugreport::ReportCount(), 1);
}

// the lines the reporter added to the in-memory log
static std::string LogAfter(size_t start) {
    EnterCriticalSection(&gLogCS);
    // The text is copied while the lock is held, because another thread's log call could move the
    // buffer. A missing or shorter log gives an empty string.
    std::string res = gLogBuf && gLogBuf->Size() >= start ? gLogBuf->Get() + start : "";
    LeaveCriticalSection(&gLogCS);
    return res;
}

static size_t LogSize() {
    EnterCriticalSection(&gLogCS);
    size_t n = gLogBuf ? gLogBuf->Size() : 0;
    LeaveCriticalSection(&gLogCS);
    return n;
}

TEST(DebugReport, LogsExactlyTwoLinesAndReturns) {
    debugreport::Install();
    log("DebugReportTest: start\n"); // makes sure the in-memory log exists
    // Taken after the line above was logged, so only the reporter's own lines are compared.
    size_t start = LogSize();
    _uploadDebugReport("pageCount < 0", false, true);
    EXPECT_EQ(LogAfter(start),
              "_uploadDebugReport: pageCount < 0\n_uploadDebugReport skipping because !shouldUpload\n");
    start = LogSize();
    _uploadDebugReport(nullptr, false, true);
    EXPECT_EQ(LogAfter(start), "_uploadDebugReport\n_uploadDebugReport skipping because !shouldUpload\n");
}

// Before the program sets its reporter (and in programs that never do), a
// report is logged and nothing else happens.
TEST(DebugReport, WithoutTheReporterAReportIsOnlyLogged) {
    debugreport::Install();
    debugreport::ResetForTests();
    SetDebugReporter(nullptr);
    log("DebugReportTest: start\n");
    size_t start = LogSize();
    _uploadDebugReport("n > kMax", false, true);
    EXPECT_EQ(LogAfter(start), "_uploadDebugReport: n > kMax\n");
    EXPECT_EQ(debugreport::ReportCount(), 0);

    // Puts the reporter back, which also keeps the tests that run later from going without one.
    debugreport::Install();
    _uploadDebugReport("n > kMax", false, true);
    EXPECT_EQ(debugreport::ReportCount(), 1);
}
