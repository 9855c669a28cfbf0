// The stress test: frame windows open file after file and render pages in
// a shuffled order while the view, the window size, the text selection and
// the search change at random, and report their timings. Runs on the UI
// thread, driven by a timer of its frame; the frame owns its StressTest.
#pragma once

#include "app/devtools/StressTestFiles.h"
#include "app/devtools/StressTestPlan.h"
#include "base/StrVec.h"

struct Flags;
struct MainWindow;

// What a run did, for the code that started it to read when it has ended.
struct StressTestTally {
    StrVec filesOpened;
    // pages whose bitmap reached the render cache, and pages given up on
    int pagesRendered = 0;
    int pagesTimedOut = 0;
    // the run went through its files and showed its summary
    bool completed = false;
};

// a page counts as done after this long even without a bitmap
constexpr int kStressPageTimeoutMs = 3000;
// the limit in force: kStressPageTimeoutMs, longer in tests that must see
// every page rendered even on a busy machine
extern int gStressPageTimeoutMs;
// a page slower than this is slow; a file with more than kStressMaxSlowPages
// slow pages is left for the next one
constexpr int kStressSlowPageMs = 700;
constexpr int kStressMaxSlowPages = 2;
constexpr UINT kStressTimerPeriodMs = 10;
// the text every search of a stress test looks for
constexpr const char* kStressSearchText = "!z_yt";
// the exit code of a run that found nothing to test (with exit-when-done)
constexpr int kStressTestFailedExitCode = 1;

class StressTest {
  public:
    MainWindow* win = nullptr;
    // the file or folder under test (owned)
    char* path = nullptr;
    HWND hwndFrame = nullptr;
    // the frame's timer, an id no other frame timer uses
    UINT_PTR timerId = 0;
    bool exitWhenDone = false;
    // 100 ns units of the system time
    i64 startTime = 0;
    // shared, one reference held
    TestFileProvider* provider = nullptr;
    int cycles = 1;
    int maxFiles = 0;
    int filesCount = 0;
    int fileIndex = 0;
    // null: every page (drawn at random) and every file
    SmallArray<BenchPageRange>* pageRanges = nullptr; // owned
    SmallArray<BenchPageRange>* fileRanges = nullptr; // owned
    SmallArray<int> pagesToRender;
    int currentPage = 0;
    int searchPage = 0;
    i64 renderStart = 0;
    int slowCount = 0;
    bool loadedToc = false;
    StressRandom rnd;
    StressTestTally* tally = nullptr; // not owned, may be null

    StressTest(MainWindow* win, bool exitWhenDone, u32 seed, StressTestTally* tally);
    ~StressTest();
    StressTest(const StressTest&) = delete;
    StressTest& operator=(const StressTest&) = delete;

    // takes over one reference of provider and starts the timer
    void Start(TestFileProvider* provider, int cycles);
    // false when no file is left (the caller ends the test)
    bool OpenFile();
    // false when the test has ended: this object is gone
    bool GoToNextPage();
    // ends the test: the window forgets and closes it, this object is freed
    void Finished(bool success);
    // ends a test that had nothing to test: reported, the window stays,
    // and with exit-when-done the run ends with a failure
    void FailedWithoutFiles(const char* msg);
    // false for a timer that is not this test's
    bool OnTimer(UINT_PTR timerIdGot);

  private:
    bool StartFile(const char* path);
    void StartSearch();
    void ChangeViewAtRandom();
    void ResizeAtRandom();
    void SelectTextAtRandom();
    void RequestDocumentInfo();
    i64 SecsSinceStart() const;
};

// Starts the stress test of flags (path, filter, ranges, cycles, windows)
// in win and the further windows it makes. seed drives every random choice.
void StartStressTest(MainWindow* win, const Flags& flags, u32 seed, StressTestTally* tally);
// The frame's WM_TIMER while win->stressTest is set; false when the timer
// is not the stress test's.
bool OnStressTestTimer(MainWindow* win, UINT_PTR timerId);
// tells the run's output, log and window that it cannot test anything;
// with exitWhenDone the program then ends with a failure
void ReportStressTestFailure(MainWindow* win, bool exitWhenDone, const char* msg);
