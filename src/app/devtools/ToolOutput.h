// Progress lines of the developer tools on the standard output, flushed at
// once so that a harness reading the pipe sees them as they happen.
#pragma once

#include "base/StrUtil.h"

void PrintProgress(const char* fmt, ...) PRINTF_LIKE(1, 2);
// the same line also goes to the log (and so to the log file of "-log")
void PrintAndLog(const char* fmt, ...) PRINTF_LIKE(1, 2);
