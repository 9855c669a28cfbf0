// A view of 8-bit text: a pointer with an int length. It owns nothing unless
// the function that made it says so (then StrSpan::Free releases it).
#pragma once

#include "base/BaseUtil.h"

struct StrSpan {
    const char* d = nullptr;
    int len = 0;

    StrSpan() = default;
    // len 0 for a null s
    StrSpan(const char* s);
    // a negative len means: up to the terminating zero
    StrSpan(const char* s, int n);

    void Free();
};

bool StrSpanEq(const StrSpan& d1, const StrSpan& d2);
