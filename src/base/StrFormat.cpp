// printf-style formatting into buffers and into newly allocated strings.
#include "base/Log.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"

namespace str {

// output that fits here needs no trial allocation
constexpr size_t kFormatStackBufSize = 512;

// The buffer is terminated here even when vsnprintf fails, except for a bufSize of 0, which leaves
// buf untouched.
bool BufFmtV(char* buf, size_t bufSize, const char* fmt, va_list args) {
    int count = vsnprintf(buf, bufSize, fmt, args);
    if (bufSize > 0) {
        buf[bufSize - 1] = 0;
    }
    // vsnprintf returns the length the whole output needs, so 10 chars for a 10-byte buffer give
    // false and leave the first 9. The sign is tested first because the cast would turn a negative
    // count into a huge size.
    return count >= 0 && (size_t)count < bufSize;
}

bool BufFmt(char* buf, size_t bufSize, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    bool ok = BufFmtV(buf, bufSize, fmt, args);
    va_end(args);
    return ok;
}

// Works on a copy of args: a va_list cannot be walked twice, and FormatVWith may need a second
// pass.
static int FormatOnce(VsnprintfFunc formatter, char* buf, size_t bufSize, const char* fmt, va_list args) {
    va_list argsCopy;
    va_copy(argsCopy, args);
    int count = formatter(buf, bufSize, fmt, argsCopy);
    va_end(argsCopy);
    return count;
}

// No output at all: an error text in its place would pass for real output.
static char* FormatFailed(const char* fmt, int count) {
    ReportIf(count == -1);
    logf("str::FormatV: formatting '%s' failed\n", fmt);
    return nullptr;
}

char* FormatVWith(VsnprintfFunc formatter, Allocator* a, const char* fmt, va_list args) {
    if (!fmt) {
        return nullptr;
    }
    char stackBuf[kFormatStackBufSize] = {};
    int count = FormatOnce(formatter, stackBuf, dimof(stackBuf), fmt, args);
    if (count < 0) {
        return FormatFailed(fmt, count);
    }
    // 511 chars still fit the 512 bytes; 512 leave no room for the zero and go on to the loop.
    if ((size_t)count < dimof(stackBuf)) {
        return Dup(a, stackBuf, (size_t)count);
    }
    // too long for the stack buffer: retry in a block of the size asked for
    for (;;) {
        // Room for the text, its zero and one spare byte: a count of 600 gives 602. If the
        // formatter then asks for more, the loop tries again with the new count.
        size_t bufSize = (size_t)count + 2;
        char* buf = (char*)Allocator::AllocZero(a, bufSize);
        if (!buf) {
            return nullptr;
        }
        count = FormatOnce(formatter, buf, bufSize, fmt, args);
        if (count >= 0 && (size_t)count < bufSize) {
            return buf;
        }
        // Freed before both the next try and the failure exit, so the caller owns a block on
        // success alone.
        Allocator::Free(a, buf);
        if (count < 0) {
            return FormatFailed(fmt, count);
        }
    }
}

static int CrtVsnprintf(char* buf, size_t bufSize, const char* fmt, va_list args) {
    return vsnprintf(buf, bufSize, fmt, args);
}

char* FormatV(Allocator* a, const char* fmt, va_list args) {
    return FormatVWith(CrtVsnprintf, a, fmt, args);
}

char* FormatV(const char* fmt, va_list args) {
    return FormatV(nullptr, fmt, args);
}

char* Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char* res = FormatV(nullptr, fmt, args);
    va_end(args);
    return res;
}

char* FormatTemp(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char* res = FormatV(GetTempAllocator(), fmt, args);
    va_end(args);
    return res;
}

} // namespace str
