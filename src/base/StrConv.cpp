#include "base/StrConv.h"
#include "base/TempAllocator.h"

#include <limits.h>

WCHAR* ToWStr(const char* s, size_t cb, Allocator* a) {
    if (!s) {
        return nullptr;
    }
    if (cb == str::kLenToZero) {
        cb = str::Len(s);
    }
    // MultiByteToWideChar counts in int
    if (cb > (size_t)INT_MAX) {
        return nullptr;
    }
    if (cb == 0) {
        return (WCHAR*)Allocator::AllocZero(a, sizeof(WCHAR));
    }
    int cchNeeded = MultiByteToWideChar(CP_UTF8, 0, s, (int)cb, nullptr, 0);
    WCHAR* res = (WCHAR*)Allocator::AllocZero(a, ((size_t)cchNeeded + 1) * sizeof(WCHAR));
    if (!res) {
        return nullptr;
    }
    int cchConverted = MultiByteToWideChar(CP_UTF8, 0, s, (int)cb, res, cchNeeded);
    ReportIf(cchConverted != cchNeeded);
    return res;
}

WCHAR* ToWStrTemp(const char* s, size_t cb) {
    if (!s) {
        ReportIf((int)cb > 0);
        return nullptr;
    }
    return ToWStr(s, cb, GetTempAllocator());
}
