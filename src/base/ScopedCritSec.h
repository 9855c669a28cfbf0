// Holds a critical section for one scope, so that every return leaves it.
#pragma once

#include "base/BaseUtil.h"

class ScopedCritSec {
  public:
    explicit ScopedCritSec(CRITICAL_SECTION* cs) : cs(cs) {
        EnterCriticalSection(cs);
    }
    ~ScopedCritSec() {
        LeaveCriticalSection(cs);
    }
    ScopedCritSec(const ScopedCritSec&) = delete;
    ScopedCritSec& operator=(const ScopedCritSec&) = delete;

  private:
    CRITICAL_SECTION* cs;
};
