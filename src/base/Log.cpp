// For now lines go to the debugger output and to stderr only.
#include "base/Log.h"

void logf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char* s = str::FormatV(fmt, args);
    va_end(args);
    if (!s) {
        return;
    }
    OutputDebugStringA(s);
    fputs(s, stderr);
    fflush(stderr);
    str::Free(s);
}
