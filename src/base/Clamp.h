// Clamping numbers into a range.
#pragma once

#include "base/BaseUtil.h"

// v limited to [min(a, b), max(a, b)]: the bounds may come in either order
template <typename T>
T ClampToEitherOrder(T v, T a, T b) {
    T lo = std::min(a, b);
    T hi = std::max(a, b);
    if (v < lo) {
        return lo;
    }
    if (v > hi) {
        return hi;
    }
    return v;
}

inline int Clamp(int v, int a, int b) {
    return ClampToEitherOrder(v, a, b);
}

inline u32 Clamp(u32 v, u32 a, u32 b) {
    return ClampToEitherOrder(v, a, b);
}

inline float Clamp(float v, float a, float b) {
    return ClampToEitherOrder(v, a, b);
}

// *v raised to lo, then lowered to hi (bounds not reordered: hi wins)
inline int ClampInPlace(int* v, int lo, int hi) {
    if (*v < lo) {
        *v = lo;
    }
    if (*v > hi) {
        *v = hi;
    }
    return *v;
}
