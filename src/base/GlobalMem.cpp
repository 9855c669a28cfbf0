/*
 * Copies texts and bytes into and out of movable system memory and reads global atom names. Each
 * block is locked just for the copy and unlocked before the function returns, so results never
 * point into it.
 */
#include "base/GlobalMem.h"

#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"

char* StrFromGlobalMemTemp(HGLOBAL mem, bool wide) {
    void* p = GlobalLock(mem);
    if (!p) {
        logf("StrFromGlobalMemTemp: GlobalLock failed, error %u\n", (unsigned)GetLastError());
        return nullptr;
    }
    // the sender decides what the block holds: a text without its zero ends
    // at the block's end
    size_t cb = GlobalSize(mem);
    char* res;
    if (wide) {
        // Whole units only: a block of 7 bytes is searched for at most 3.
        size_t cch = wcsnlen((const WCHAR*)p, cb / sizeof(WCHAR));
        res = ToUtf8Temp((const WCHAR*)p, cch);
    } else {
        res = str::DupTemp((const char*)p, strnlen((const char*)p, cb));
    }
    GlobalUnlock(mem);
    return res;
}

HGLOBAL AllocGlobalCopy(const void* data, size_t size, UINT flags) {
    HGLOBAL h = GlobalAlloc(flags, size);
    if (!h) {
        logf("AllocGlobalCopy: GlobalAlloc of %d bytes failed\n", (int)size);
        return nullptr;
    }
    void* p = GlobalLock(h);
    if (!p) {
        logf("AllocGlobalCopy: GlobalLock failed, error %u\n", (unsigned)GetLastError());
        // The caller gets null and could not free the block itself.
        GlobalFree(h);
        return nullptr;
    }
    memcpy(p, data, size);
    GlobalUnlock(h);
    return h;
}

HGLOBAL AllocGlobalCopyOfStr(const char* s, UINT flags) {
    if (!s) {
        return nullptr;
    }
    // The length is in bytes, so "abc" takes 4 with its zero.
    return AllocGlobalCopy(s, str::Len(s) + 1, flags);
}

char* GetAtomNameTemp(ATOM atom) {
    WCHAR buf[kMaxAtomNameLen];
    UINT n = GlobalGetAtomNameW(atom, buf, dimof(buf));
    if (n == 0) {
        return nullptr;
    }
    // n does not count the terminating zero.
    return ToUtf8Temp(buf, n);
}
