#include "base/BaseUtil.h"
#include "base/Log.h"
#include "core/DebugReport.h"

#include <atomic>

// a static SRW lock needs no initialisation at start-up; reports may come
// from any thread
static SRWLOCK gReportLock = SRWLOCK_INIT;
static int gReportCount = 0;
static char gLastCondition[debugreport::kMaxConditionLen + 1];
static std::atomic<debugreport::CrashReporter> gCrashReporter{nullptr};

static void RememberReport(const char* condition) {
    AcquireSRWLockExclusive(&gReportLock);
    gReportCount++;
    // the text may be the caller's temporary memory: keep a copy
    strncpy_s(gLastCondition, sizeof(gLastCondition), condition ? condition : "", _TRUNCATE);
    ReleaseSRWLockExclusive(&gReportLock);
}

static void ReportDebug(const char* condition, bool isCrash, bool captureCallstack) {
    RememberReport(condition);
    // logged even when logging is otherwise quiet: a failed check matters
    if (condition) {
        logfAlways("_uploadDebugReport: %s\n", condition);
    } else {
        logAlways("_uploadDebugReport\n");
    }
    if (isCrash) {
        debugreport::CrashReporter submit = gCrashReporter.load();
        if (submit) {
            submit(condition, captureCallstack);
        }
        return;
    }
    if (IsDebuggerPresent()) {
        DebugBreak();
    }
    // soft assertions are never uploaded
    logAlways("_uploadDebugReport skipping because !shouldUpload\n");
}

namespace debugreport {

void Install() {
    SetDebugReporter(ReportDebug);
}

void SetCrashReporter(CrashReporter reporter) {
    gCrashReporter.store(reporter);
}

int ReportCount() {
    AcquireSRWLockShared(&gReportLock);
    int n = gReportCount;
    ReleaseSRWLockShared(&gReportLock);
    return n;
}

const char* LastCondition() {
    return gLastCondition;
}

void ResetForTests() {
    AcquireSRWLockExclusive(&gReportLock);
    gReportCount = 0;
    gLastCondition[0] = 0;
    ReleaseSRWLockExclusive(&gReportLock);
}

} // namespace debugreport
