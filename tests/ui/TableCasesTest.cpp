// The cases of a table run each on its own (tests/TableCases.h): a case
// that fails gives up within its bound, however long its waits would have
// waited, its fatal failure ends that case only, and the cases after it run.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <windows.h>

#include <string>
#include <vector>

#include "../TableCases.h"
#include "UiTestUtil.h"

TEST(TableCases, AFailingCaseCostsItsBoundAndTheTableGoesOn) {
    constexpr unsigned long kBoundMs = 500;
    std::vector<std::string> ran;
    testing::TestPartResultArray failures;
    DWORD start = GetTickCount();
    {
        testing::ScopedFakeTestPartResultReporter catcher(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        RunTableCase("never", kBoundMs, [&] {
            ran.push_back("never");
            // each of these would wait kUiWaitMs on its own
            EXPECT_TRUE(PumpUntil([] { return false; }));
            ASSERT_TRUE(PumpUntil([] { return false; }));
            ran.push_back("past its fatal failure");
        });
        RunTableCase("at once", kBoundMs, [&] {
            ran.push_back("at once");
            EXPECT_TRUE(PumpUntil([] { return true; }));
        });
        // a wait outside any case has its own allowance again
        bool posted = false;
        PostMessageW(nullptr, WM_NULL, 0, 0);
        EXPECT_TRUE(PumpUntil([&] { return posted = true; }));
        ran.push_back(posted ? "outside" : "");
    }
    DWORD tookMs = GetTickCount() - start;
    EXPECT_EQ((std::vector<std::string>{"never", "at once", "outside"}), ran);
    // the two failed waits, and the case's bound named
    ASSERT_EQ(3, failures.size());
    for (int i = 0; i < failures.size(); i++) {
        EXPECT_NE(std::string::npos, std::string(failures.GetTestPartResult(i).message()).find("never"))
            << failures.GetTestPartResult(i).message();
    }
    EXPECT_NE(std::string::npos, std::string(failures.GetTestPartResult(2).message()).find("ran past its bound"));
    EXPECT_LT(tookMs, kUiWaitMs / 4) << "the failing case's waits took their own allowance";
}
