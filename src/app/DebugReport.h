// The soft-assertion reporter (_uploadDebugReport, declared in
// base/BaseUtil.h). For now it logs the condition and goes on; uploading
// crash information comes with the crash handler.
#pragma once

// Lets tests see which soft assertions fired.
namespace debugreport {

// the longest condition text kept by LastCondition()
constexpr int kMaxConditionLen = 255;

// reports since the start or the last ResetForTests()
int ReportCount();
// a copy of the last reported condition ("" when none, or null was reported)
const char* LastCondition();
void ResetForTests();

} // namespace debugreport
