// The common header of the base library: system headers, fixed-size integer
// names and the soft-assertion macros every other file builds on.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>

using u8 = uint8_t;
using i16 = int16_t;
using u16 = uint16_t;
using i32 = int32_t;
using u32 = uint32_t;
using i64 = int64_t;
using u64 = uint64_t;

#define dimof(array) (sizeof(array) / sizeof((array)[0]))

// Reporter of failed soft assertions; it logs the condition and returns, so
// the caller always goes on with its next statement.
void _uploadDebugReport(const char* condition, bool isCrash, bool captureCallstack);
// The program-wide reporter behind _uploadDebugReport, set once at start-up
// (the base floor knows nothing above it); until then a report is only logged.
using DebugReporter = void (*)(const char* condition, bool isCrash, bool captureCallstack);
void SetDebugReporter(DebugReporter reporter);

inline bool ReportIfCond(bool failed, const char* condition, bool captureCallstack) {
    if (failed) {
        _uploadDebugReport(condition, false, captureCallstack);
    }
    return failed;
}

// ReportIf(cond): when cond holds, report its source text and evaluate to true.
// It never stops the program: callers decide how to go on.
#define ReportIf(cond) ReportIfCond(!!(cond), #cond, true)
// The same without a call stack, for checks on hot paths.
#define ReportIfQuick(cond) ReportIfCond(!!(cond), #cond, false)
