#include "app/update/SelfUpdate.h"

#include "core/Translations.h"
#include "base/File.h"
#include "base/Launch.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/SysInfo.h"

bool ReplaceFileWithRetries(const char* source, const char* target, int retries, DWORD delayMs) {
    // the copy goes beside the target first, so the move below is a rename
    // on one volume and the target is never left half written
    char* tmp = str::Join(target, ".tessary-update-tmp");
    bool ok = file::Copy(tmp, source, false);
    if (!ok) {
        logf("ReplaceFileWithRetries: cannot copy '%s' to '%s'\n", source, tmp);
        str::Free(tmp);
        return false;
    }
    WCHAR* wTmp = ToWStrTemp(tmp);
    WCHAR* wTarget = ToWStrTemp(target);
    ok = false;
    for (int i = 0; i <= retries && !ok; i++) {
        if (i > 0) {
            // the old program may still be exiting and hold its executable
            Sleep(delayMs);
        }
        ok = MoveFileExW(wTmp, wTarget, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!ok) {
        logf("ReplaceFileWithRetries: '%s' still in use after %d tries (error %d)\n", target, retries + 1,
             (int)GetLastError());
        file::Remove(tmp);
    }
    str::Free(tmp);
    return ok;
}

bool UpdateSelfTo(const char* target, int sleepMs) {
    if (ReportIf(!target)) {
        return false;
    }
    if (!file::Exists(target)) {
        log("UpdateSelfTo: failed because destination doesn't exist\n");
        return false;
    }
    logf("UpdateSelfTo: '%s', sleep for %d ms\n", target, sleepMs);
    if (sleepMs > 0) {
        Sleep((DWORD)sleepMs);
    }
    const char* self = GetExePathTemp();
    if (!ReplaceFileWithRetries(self, target, kReplaceRetries, kReplaceRetryDelayMs)) {
        log("UpdateSelfTo: failed to copy self to file\n");
        const char* msg = GetTranslation("The update could not be installed: the program file is in use or "
                                         "cannot be written. The previous version is started again.");
        MessageBoxW(nullptr, ToWStrTemp(msg), ToWStrTemp(GetTranslation("Tessary Update")),
                    MB_OK | MB_ICONWARNING | MessageBoxRtlFlags());
        StrVec none;
        LaunchExe(target, none);
        return false;
    }
    log("UpdateSelfTo: copied self to file\n");
    StrVec args;
    args.Append("-sleep-ms");
    args.Append("500");
    args.Append("-delete-file");
    args.Append(self);
    LaunchExe(target, args);
    return true;
}
