// Starting a stress test: one window on a file or a folder, or several
// windows sharing the documents of one folder.
#include "app/devtools/StressTest.h"

#include "ui/frame/StressTesting.h"
#include "app/devtools/ToolOutput.h"
#include "core/GlobalPrefs.h"
#include "app/startup/Flags.h"
#include "app/startup/ModeSeams.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "ui/frame/Frame.h"

// null (every page, every file) for no text or one that is not a range list
static SmallArray<BenchPageRange>* ParseRanges(const char* text) {
    auto* ranges = new SmallArray<BenchPageRange>();
    // The caller owns the list returned; a list that fails to parse is freed here, so a null
    // result leaves nothing to clean up.
    if (!ParseToolPageRanges(text, *ranges)) {
        delete ranges;
        return nullptr;
    }
    return ranges;
}

static void DeleteStressTest(StressTest* test) {
    delete test;
}

static StressTest* NewStressTest(MainWindow* win, const Flags& flags, u32 seed, StressTestTally* tally) {
    if (win->stressTest) {
        logf("StartStressTest: a stress test already runs in the window, it is replaced\n");
        delete win->stressTest;
    }
    auto* st = new StressTest(win, flags.exitWhenDone, seed, tally);
    // The test owns its path, so it gets a copy and not the string of the flags.
    st->path = str::Dup(flags.stressTestPath);
    win->stressTest = st;
    return st;
}

// Every window takes the next file of one folder walk as it gets to it.
static void StartInWindows(MainWindow* first, const Flags& flags, u32 seed, StressTestTally* tally) {
    SmallArray<MainWindow*> wins;
    wins.Append(first);
    // Counting starts at 1 because the first window is already there: a count of 3 makes two more,
    // a count of 1 none.
    for (int i = 1; i < flags.stressTestWindowCount; i++) {
        MainWindow* win = CreateAndShowMainWindow();
        if (!win) {
            logf("StartStressTest: window %d of %d could not be made\n", i + 1, flags.stressTestWindowCount);
            // Neither the provider nor any test exists yet, so one failed window means no test
            // starts at all; the windows already made stay open.
            return;
        }
        wins.Append(win);
    }
    PrintProgress("Scanning for files in directory %s\n", flags.stressTestPath);
    auto* provider = new DirFileProvider(flags.stressTestPath, flags.stressTestFilter,
                                         flags.stressTestMaxFilesToScan, flags.stressTestRandom, seed);
    for (size_t i = 0; i < wins.Size(); i++) {
        if (i > 0) {
            // A new provider counts one reference, which the first window's Start takes over. Each
            // further window needs one of its own, so three windows take 1 + 2.
            provider->AddRef();
        }
        // Each window gets its own seed, so with seed 7 three windows draw from 7, 8 and 9 and
        // don't all follow the same random sequence.
        StressTest* st = NewStressTest(wins[i], flags, seed + (u32)i, tally);
        st->maxFiles = flags.stressTestMaxFiles;
        st->Start(provider, flags.stressTestCycles);
    }
}

void StartStressTest(MainWindow* win, const Flags& flags, u32 seed, StressTestTally* tally) {
    if (ReportIf(!win)) {
        return;
    }
    SetStressTesting(true);
    // The hooks are set before any test starts its timer, so that the frame can pass the ticks on.
    gStressTestHooks.onTimer = OnStressTestTimer;
    gStressTestHooks.destroy = DeleteStressTest;
    if (gGlobalPrefs) {
        // help files as pages the test can render, and one document per window
        gGlobalPrefs->ChmUI.UseFixedPageUI = true;
        gGlobalPrefs->UseTabs = false;
    }
    // ES_CONTINUOUS makes the request last beyond this call: display and system stay awake through
    // a long run without user input.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    // A random run goes this way even with a single window; the path is then taken as a folder and
    // the ranges are not read.
    if (flags.stressTestWindowCount > 1 || flags.stressTestRandom) {
        StartInWindows(win, flags, seed, tally);
        return;
    }
    const char* path = flags.stressTestPath;
    TestFileProvider* provider = nullptr;
    SmallArray<BenchPageRange>* pageRanges = nullptr;
    SmallArray<BenchPageRange>* fileRanges = nullptr;
    if (path && file::Exists(path)) {
        provider = new FileListProvider(path);
        // The same range text selects pages when the path is a file, but files when it is a
        // folder.
        pageRanges = ParseRanges(flags.stressTestRanges);
    } else if (path && dir::Exists(path)) {
        // The 0 sets no limit on the files handed out, and false keeps them in the order of the
        // walk.
        provider = new DirFileProvider(path, flags.stressTestFilter, 0, false, seed);
        fileRanges = ParseRanges(flags.stressTestRanges);
    } else {
        char* msg = str::Format("Path '%s' doesn't exist", path ? path : "");
        ReportStressTestFailure(win, flags.exitWhenDone, msg);
        str::Free(msg);
        return;
    }
    StressTest* st = NewStressTest(win, flags, seed, tally);
    // The test owns both lists from here on. At most one is set, and they must be in place before
    // Start.
    st->pageRanges = pageRanges;
    st->fileRanges = fileRanges;
    st->Start(provider, flags.stressTestCycles);
}
