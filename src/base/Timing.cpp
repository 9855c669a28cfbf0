/*
 * Turns performance counter ticks into milliseconds: at 10,000,000 ticks a second, 25,000 ticks
 * give 2.5.
 */
#include "base/Timing.h"

i64 TimeStampNow() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (i64)t.QuadPart;
}

static double CounterFrequency() {
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    return (double)freq.QuadPart;
}

double ElapsedMs(i64 start) {
    double elapsed = (double)(TimeStampNow() - start);
    return elapsed / CounterFrequency() * 1000.0;
}
