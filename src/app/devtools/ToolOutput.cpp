#include "app/devtools/ToolOutput.h"

#include "base/Log.h"
#include "base/StrUtil.h"

#include <stdarg.h>
#include <stdio.h>

void PrintProgress(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vprintf(fmt, args);
    va_end(args);
    fflush(stdout);
}

void PrintAndLog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char* s = str::FormatV(fmt, args);
    va_end(args);
    if (!s) {
        return;
    }
    // a log that already goes to the standard output must not say it twice
    if (!gLogToStdout) {
        fputs(s, stdout);
        fflush(stdout);
    }
    log(s);
    str::Free(s);
}
