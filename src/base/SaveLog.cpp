#include "base/SaveLog.h"

#include "base/File.h"
#include "base/Log.h"

bool WriteCurrentLogToFile(const char* path) {
    // held while writing, so that no line is appended or the log reset meanwhile
    EnterCriticalSection(&gLogCS);
    bool ok = false;
    if (!gLogBuf) {
        // nothing to save
    } else if (!dir::CreateForFile(path)) {
        logf("WriteCurrentLogToFile: dir::CreateForFile('%s') failed\n", path);
    } else {
        ok = file::WriteFile(path, gLogBuf->AsByteSlice());
        if (!ok) {
            logf("WriteCurrentLogToFile: file::WriteFile('%s') failed\n", path);
        }
    }
    LeaveCriticalSection(&gLogCS);
    return ok;
}
