#include "base/InputBounds.h"

// UTF-16 units the character starting at c takes: none for a UTF-8
// continuation byte, two for the lead byte of a character beyond the basic
// plane; a UTF-16 unit is one
static size_t Units(char c) {
    u8 b = (u8)c;
    if ((b & 0xC0) == 0x80) {
        return 0;
    }
    return b >= 0xF0 ? 2 : 1;
}

static size_t Units(WCHAR) {
    return 1;
}

template <typename T>
static size_t LenInUnits(const T* s) {
    size_t n = 0;
    for (; s && *s; s++) {
        n += Units(*s);
    }
    return n;
}

size_t Utf16Len(const char* s) {
    return LenInUnits(s);
}

bool IsUrlInBounds(const char* url) {
    return LenInUnits(url) <= kMaxShellNameCch;
}

template <typename T>
static bool PathInBounds(const T* path, size_t maxCch) {
    size_t whole = 0;
    size_t part = 0;
    for (const T* s = path; s && *s; s++) {
        size_t n = Units(*s);
        whole += n;
        part = (*s == '\\' || *s == '/') ? 0 : part + n;
        if (part > kMaxPathPartCch || whole >= maxCch) {
            return false;
        }
    }
    return true;
}

bool IsPathInBounds(const char* path, size_t maxCch) {
    return PathInBounds(path, maxCch);
}

bool IsPathInBoundsW(const WCHAR* path, size_t maxCch) {
    return PathInBounds(path, maxCch);
}

bool IsCmdLineInBounds(const char* cmdLine) {
    return LenInUnits(cmdLine) < kMaxCmdLineCch;
}
