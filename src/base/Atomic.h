// Atomic operations on 32-bit integers: reference counts, stop flags of worker
// threads and gAllowAllocFailure. Each is one locked instruction with a full
// barrier (sequentially consistent).
#pragma once

#include "base/BaseUtil.h"

static_assert(sizeof(int) == sizeof(LONG), "atomics act on 32-bit ints");

inline volatile LONG* AsAtomicLong(int* p) {
    return reinterpret_cast<volatile LONG*>(p);
}

// stores v, returns the previous value
inline int AtomicIntExchange(int* p, int v) {
    return (int)InterlockedExchange(AsAtomicLong(p), (LONG)v);
}

// these return the new value
inline int AtomicIntInc(int* p) {
    return (int)InterlockedIncrement(AsAtomicLong(p));
}

inline int AtomicIntDec(int* p) {
    return (int)InterlockedDecrement(AsAtomicLong(p));
}

inline int AtomicIntAdd(int* p, int n) {
    return (int)InterlockedExchangeAdd(AsAtomicLong(p), (LONG)n) + n;
}

inline int AtomicIntSub(int* p, int n) {
    return (int)InterlockedExchangeAdd(AsAtomicLong(p), -(LONG)n) - n;
}

// a compare-exchange of 0 with 0 reads the value with a full barrier
inline int AtomicIntGet(int* p) {
    return (int)InterlockedCompareExchange(AsAtomicLong(p), 0, 0);
}

inline bool AtomicBoolGet(int* p) {
    return AtomicIntGet(p) != 0;
}

// stores 0 or 1, returns whether the previous value was non-zero
inline bool AtomicBoolSet(int* p, bool v) {
    return AtomicIntExchange(p, v ? 1 : 0) != 0;
}

inline int AtomicRefCountAdd(int* p) {
    return AtomicIntInc(p);
}

// the caller deletes the object when this returns 0
inline int AtomicRefCountDec(int* p) {
    return AtomicIntDec(p);
}
