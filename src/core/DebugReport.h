// The soft-assertion reporter (_uploadDebugReport, declared in
// base/BaseUtil.h): it logs the failed condition and returns, so the caller
// goes on. A crash report (isCrash) is handed to the crash handler. A soft
// assertion never writes files or uses the network, and logs only the
// condition text: never settings values such as passwords or document keys.
#pragma once

namespace debugreport {

// makes this the reporter of _uploadDebugReport (program entry, tests)
void Install();
// set by the crash handler; null: a crash report is only logged
using CrashReporter = void (*)(const char* condition, bool captureCallstack);
void SetCrashReporter(CrashReporter reporter);

// Lets tests see which soft assertions fired.

// the longest condition text kept by LastCondition()
constexpr int kMaxConditionLen = 255;

// reports since the start or the last ResetForTests()
int ReportCount();
// a copy of the last reported condition ("" when none, or null was reported)
const char* LastCondition();
void ResetForTests();

} // namespace debugreport
