// Writes, as a test program starts its run, the tests this run will run:
// those of its filter and shard, one "Suite.Name" a line, into the file
// TESSARY_TEST_PLAN names. The runner (tools/wine-test.sh) compares the
// list with the XML report written after the last test, so a program that
// ends early (a test that exits the process, a crash turned into exit
// code 0) fails its entry. Writing it here saves a second Wine process per
// entry that only listed the tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

class TestPlanWriter : public testing::EmptyTestEventListener {
public:
    explicit TestPlanWriter(std::wstring path) : path_(std::move(path)) {}

    // Called once the filter and the shard have chosen the tests.
    void OnTestProgramStart(const testing::UnitTest& unit) override {
        FILE* f = _wfopen(path_.c_str(), L"wb");
        if (!f) {
            // No plan fails the entry: the runner says so.
            fprintf(stderr, "TestPlanWriter: cannot write the test plan\n");
            return;
        }
        fputs("# tests this run runs\n", f);
        for (int i = 0; i < unit.total_test_suite_count(); i++) {
            const testing::TestSuite* suite = unit.GetTestSuite(i);
            for (int j = 0; j < suite->total_test_count(); j++) {
                const testing::TestInfo* test = suite->GetTestInfo(j);
                if (test->should_run()) {
                    fprintf(f, "%s.%s\n", test->test_suite_name(), test->name());
                }
            }
        }
        fclose(f);
    }

private:
    std::wstring path_;
};

// the file named by TESSARY_TEST_PLAN, or empty
std::wstring PlanPath() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"TESSARY_TEST_PLAN", buf, ARRAYSIZE(buf));
    if (n == 0 || n >= ARRAYSIZE(buf)) {
        return {};
    }
    return std::wstring(buf, n);
}

// Registered before main(): every test program's main is GoogleTest's own.
// The listener list takes ownership.
[[maybe_unused]] const bool kRegistered = [] {
    std::wstring path = PlanPath();
    // only this program writes the plan, not the programs its tests start
    SetEnvironmentVariableW(L"TESSARY_TEST_PLAN", nullptr);
    if (!path.empty()) {
        testing::UnitTest::GetInstance()->listeners().Append(new TestPlanWriter(path));
    }
    return true;
}();

}  // namespace
