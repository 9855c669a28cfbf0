// The lines logged while a test step runs: remember the in-memory log's end,
// run the step, read what came after.
#pragma once

#include <string>

#include "base/Log.h"

struct LogCapture {
    size_t start = 0;
    LogCapture() {
        // the in-memory log exists only from its first line on
        log("LogCapture: start\n");
        EnterCriticalSection(&gLogCS);
        start = gLogBuf ? gLogBuf->len : 0;
        LeaveCriticalSection(&gLogCS);
    }
    std::string Text() const {
        EnterCriticalSection(&gLogCS);
        std::string s;
        if (gLogBuf && gLogBuf->len >= start) {
            s.assign(gLogBuf->Get() + start, gLogBuf->len - start);
        }
        LeaveCriticalSection(&gLogCS);
        return s;
    }
    bool Has(const std::string& s) const {
        return Text().find(s) != std::string::npos;
    }
};
