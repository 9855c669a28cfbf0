// _uploadDebugReport hands each report to the reporter the program set; the
// base floor cannot call the reporter itself, which lives a floor above.
#include "base/BaseUtil.h"
#include "base/Log.h"

#include <atomic>

// reports may come from any thread, also while the reporter is being set
static std::atomic<DebugReporter> gDebugReporter{nullptr};

void SetDebugReporter(DebugReporter reporter) {
    gDebugReporter.store(reporter);
}

void _uploadDebugReport(const char* condition, bool isCrash, bool captureCallstack) {
    DebugReporter reporter = gDebugReporter.load();
    if (reporter) {
        reporter(condition, isCrash, captureCallstack);
        return;
    }
    // logged even when logging is otherwise quiet: a failed check matters
    logfAlways("_uploadDebugReport: %s\n", condition ? condition : "");
}
