// printf-style logging of diagnostic lines. Lines usually start with the
// reporting function's name and end with "\n".
#pragma once

#include "base/StrUtil.h"

void logf(const char* fmt, ...) PRINTF_LIKE(1, 2);
