// High-resolution time stamps: raw QueryPerformanceCounter values.
#pragma once

#include "base/BaseUtil.h"

i64 TimeStampNow();
// milliseconds since start; log it with "%.2f ms"
double ElapsedMs(i64 start);
