/*
 * Measures, frees and compares text spans, taking a null pointer as length 0.
 */
#include "base/StrSpan.h"

static int LenOrZero(const char* s) {
    return s ? (int)strlen(s) : 0;
}

StrSpan::StrSpan(const char* s) : d(s), len(LenOrZero(s)) {
}

StrSpan::StrSpan(const char* s, int n) : d(s), len(n < 0 ? LenOrZero(s) : n) {
}

void StrSpan::Free() {
    free((void*)d);
    d = nullptr;
    len = 0;
}

bool StrSpanEq(const StrSpan& d1, const StrSpan& d2) {
    if (d1.len != d2.len) {
        return false;
    }
    // Empty spans are equal whatever their pointers, so null pointers matter only past this test.
    if (d1.len == 0) {
        return true;
    }
    if (ReportIf(!d1.d || !d2.d)) {
        return false;
    }
    return memcmp(d1.d, d2.d, (size_t)d1.len) == 0;
}
