#include "app/update/SelfUpdate.h"

#include "core/Translations.h"
#include "base/File.h"
#include "base/Launch.h"
#include "base/Log.h"
#include "base/TempAllocator.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/SysInfo.h"
#include "base/LazyDlls.h"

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

// the product name of the file's version resource, in its first language
static char* ProductNameTemp(const char* path) {
    WCHAR* pathW = ToWStrTemp(path);
    DWORD ignored = 0;
    DWORD size = lazydll::GetFileVersionInfoSizeW(pathW, &ignored);
    if (size == 0) {
        return nullptr;
    }
    char* buf = (char*)Allocator::AllocZero(GetTempAllocator(), size);
    if (!buf || !lazydll::GetFileVersionInfoW(pathW, 0, size, buf)) {
        return nullptr;
    }
    WORD* langs = nullptr;
    UINT langsSize = 0;
    if (!lazydll::VerQueryValueW(buf, L"\\VarFileInfo\\Translation", (void**)&langs, &langsSize) || langsSize < 4) {
        return nullptr;
    }
    WCHAR key[64];
    swprintf(key, dimof(key), L"\\StringFileInfo\\%04x%04x\\ProductName", langs[0], langs[1]);
    WCHAR* name = nullptr;
    UINT nameLen = 0;
    if (!lazydll::VerQueryValueW(buf, key, (void**)&name, &nameLen) || nameLen == 0) {
        return nullptr;
    }
    return ToUtf8Temp(name);
}

bool IsTessaryExecutable(const char* path) {
    return str::Eq(ProductNameTemp(path), "Tessary");
}

bool UpdateSelfTo(const char* target, int sleepMs) {
    if (ReportIf(!target)) {
        return false;
    }
    if (!file::Exists(target)) {
        log("UpdateSelfTo: failed because destination doesn't exist\n");
        return false;
    }
    // whoever starts us names the file: only our own program is replaced
    if (!IsTessaryExecutable(target)) {
        logf("UpdateSelfTo: '%s' is not Tessary, not replaced\n", target);
        return false;
    }
    logf("UpdateSelfTo: '%s', sleep for %d ms\n", target, sleepMs);
    if (sleepMs > 0) {
        Sleep((DWORD)sleepMs);
    }
    const char* self = GetExePathTemp();
    // the old program stays beside the new one until the new one started:
    // a new one that does not start is replaced by the old one again
    char* backup = str::JoinTemp(target, ".tessary-old", nullptr);
    file::Remove(backup);
    if (!file::Copy(backup, target, false)) {
        log("UpdateSelfTo: cannot keep the old program\n");
        return false;
    }
    if (!ReplaceFileWithRetries(self, target, kReplaceRetries, kReplaceRetryDelayMs)) {
        file::Remove(backup);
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
    if (!LaunchExe(target, args)) {
        log("UpdateSelfTo: the new program did not start, the old one is put back\n");
        ReplaceFileWithRetries(backup, target, kReplaceRetries, kReplaceRetryDelayMs);
        file::Remove(backup);
        StrVec none;
        LaunchExe(target, none);
        return false;
    }
    file::Remove(backup);
    return true;
}
