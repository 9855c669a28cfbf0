// The test programs' watchdog (TestWatchdog.cpp) names the running test when
// the program hangs or crashes. A test that walks a table of cases says which
// case it is in, so that the name says that too.
#pragma once

// Any thread; the text is copied (and cut at 511 bytes).
void WatchdogCase(const char* what);

// One case of a table of cases, on the test's thread: names it for the
// watchdog, and bounds the waits made while it lives (CaseWaitLeftMs), so
// that a case whose waits fail costs its bound, not each wait's own
// allowance, and the table reaches its later cases within the test's limit.
// Cases nest: the inner bound holds while it lives.
class TableCase {
  public:
    TableCase(const char* name, unsigned long boundMs);
    ~TableCase();
    TableCase(const TableCase&) = delete;
    TableCase& operator=(const TableCase&) = delete;
    // the bound has passed: the case's waits give up at once
    bool Expired() const;

  private:
    unsigned long long deadlineMs;
    unsigned long long outerDeadlineMs;
};

// what a wait of at most ms may take in the running case (ms outside one)
unsigned long CaseWaitLeftMs(unsigned long ms);
// the test's limit less a minute of set-up, shared by n cases
unsigned long CaseBoundForEachOf(int n);
