// Names the test a test program was in when it hung or crashed, and ends
// the program at once with that name in its output.
//
// Without it a hung test is ended only by the runner's limit for the whole
// entry, and the output says "ran past N s" of a shard of a hundred tests;
// a crash waits for Wine's debugger. Here a thread of its own watches the
// running test: past kTestLimitS (TESSARY_TEST_CASE_LIMIT) it prints
//   [  HUNG    ] Suite.Name (case: ...) ran past 600 s
// and ends the program; an exception nobody handles prints
//   [ CRASHED  ] Suite.Name (case: ...): exception 0xc0000005 at 0x...
// and ends it with the exception code. The case is what the test said it
// was doing last (WatchdogCase in TestWatchdog.h), for tests that walk a
// table of cases.
#include "TestWatchdog.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A test runs 1-200 s on a busy machine; this guards against a hang only,
// and stays well inside the runner's limit for a whole entry.
constexpr unsigned kTestLimitS = 600;
constexpr size_t kNameMax = 512;

// what the test program is doing, written by the test's thread and read by
// the watchdog's and by the exception filter (which may run on any thread)
CRITICAL_SECTION gLock;
char gTestName[kNameMax];
char gCaseName[kNameMax];
std::atomic<ULONGLONG> gTestStartMs{0};
unsigned gLimitS = kTestLimitS;
// GetTickCount64() past which the running case's waits give up, 0: no case
ULONGLONG gCaseDeadlineMs = 0;
// the set-up a test makes around its table of cases
constexpr unsigned kSetUpAllowanceS = 60;

void CopyBounded(char* dst, const char* src) {
    strncpy(dst, src ? src : "", kNameMax - 1);
    dst[kNameMax - 1] = 0;
}

// "Suite.Name" or "Suite.Name (case: ...)", into buf
void DescribeRunningTest(char* buf, size_t size) {
    EnterCriticalSection(&gLock);
    if (!gTestName[0]) {
        snprintf(buf, size, "(between tests)");
    } else if (gCaseName[0]) {
        snprintf(buf, size, "%s (case: %s)", gTestName, gCaseName);
    } else {
        snprintf(buf, size, "%s", gTestName);
    }
    LeaveCriticalSection(&gLock);
}

// the runner reads the program's output only once it ended: flush it all
[[noreturn]] void EndProgram(UINT code) {
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
    char test[kNameMax * 2 + 16];
    DescribeRunningTest(test, sizeof(test));
    DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    void* at = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionAddress : nullptr;
    fprintf(stdout, "\n[ CRASHED  ] %s: exception 0x%08lx at %p\n", test, (unsigned long)code, at);
    EndProgram(code ? code : 1);
}

DWORD WINAPI WatchRunningTest(void*) {
    for (;;) {
        Sleep(1000);
        ULONGLONG start = gTestStartMs.load();
        if (start == 0 || GetTickCount64() - start < gLimitS * 1000ull) {
            continue;
        }
        char test[kNameMax * 2 + 16];
        DescribeRunningTest(test, sizeof(test));
        fprintf(stdout, "\n[  HUNG    ] %s ran past %u s: ended by the test watchdog\n", test, gLimitS);
        EndProgram(3);
    }
}

class TestWatchdog : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo& test) override {
        char name[kNameMax];
        snprintf(name, sizeof(name), "%s.%s", test.test_suite_name(), test.name());
        EnterCriticalSection(&gLock);
        CopyBounded(gTestName, name);
        gCaseName[0] = 0;
        LeaveCriticalSection(&gLock);
        gTestStartMs = GetTickCount64();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        gTestStartMs = 0;
        EnterCriticalSection(&gLock);
        gTestName[0] = 0;
        gCaseName[0] = 0;
        LeaveCriticalSection(&gLock);
    }
};

unsigned LimitFromEnvironment() {
    const char* s = getenv("TESSARY_TEST_CASE_LIMIT");
    int n = s ? atoi(s) : 0;
    return n > 0 ? (unsigned)n : kTestLimitS;
}

// Registered before main(), as every test program's main is GoogleTest's.
// The listener list takes ownership; the thread lives as long as the program.
[[maybe_unused]] const bool kInstalled = [] {
    InitializeCriticalSection(&gLock);
    gLimitS = LimitFromEnvironment();
    SetUnhandledExceptionFilter(OnUnhandledException);
    testing::UnitTest::GetInstance()->listeners().Append(new TestWatchdog());
    HANDLE thread = CreateThread(nullptr, 0, WatchRunningTest, nullptr, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
    }
    return true;
}();

} // namespace

void WatchdogCase(const char* what) {
    EnterCriticalSection(&gLock);
    CopyBounded(gCaseName, what);
    LeaveCriticalSection(&gLock);
}

TableCase::TableCase(const char* name, unsigned long boundMs)
    : deadlineMs(GetTickCount64() + boundMs), outerDeadlineMs(gCaseDeadlineMs) {
    WatchdogCase(name);
    if (outerDeadlineMs != 0 && outerDeadlineMs < deadlineMs) {
        deadlineMs = outerDeadlineMs;
    }
    gCaseDeadlineMs = deadlineMs;
}

TableCase::~TableCase() {
    gCaseDeadlineMs = outerDeadlineMs;
    WatchdogCase(nullptr);
}

bool TableCase::Expired() const {
    return GetTickCount64() >= deadlineMs;
}

unsigned long CaseWaitLeftMs(unsigned long ms) {
    if (gCaseDeadlineMs == 0) {
        return ms;
    }
    ULONGLONG now = GetTickCount64();
    ULONGLONG left = gCaseDeadlineMs > now ? gCaseDeadlineMs - now : 0;
    return left < ms ? (unsigned long)left : ms;
}

unsigned long CaseBoundForEachOf(int n) {
    unsigned s = gLimitS > 2 * kSetUpAllowanceS ? gLimitS - kSetUpAllowanceS : gLimitS / 2;
    return (unsigned long)s * 1000 / (unsigned long)(n > 0 ? n : 1);
}
