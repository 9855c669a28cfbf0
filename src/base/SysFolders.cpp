// The folder and environment part of the system information in SysInfo.h.
#include "base/SysInfo.h"

#include <shlobj.h>
#include <winspool.h>

#include "base/StrConv.h"
#include "base/TempAllocator.h"
#include "base/LazyDlls.h"

// characters read for an environment variable before asking for its length
constexpr DWORD kEnvVarFirstCch = 256;
// GetDefaultPrinterW's buffer, in characters
constexpr DWORD kPrinterNameCch = 512;
// GetModuleFileNameW's buffer, in characters
constexpr DWORD kExePathCch = MAX_PATH + 1;

char* GetSpecialFolderTemp(int csidl, bool createIfMissing) {
    if (createIfMissing) {
        csidl |= CSIDL_FLAG_CREATE;
    }
    WCHAR path[MAX_PATH] = {};
    HRESULT hr = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    if (FAILED(hr)) {
        return nullptr;
    }
    return ToUtf8Temp(path);
}

char* GetTempDirTemp() {
    WCHAR dir[MAX_PATH] = {};
    DWORD cch = GetTempPathW(dimof(dir), dir);
    if (cch == 0) {
        return nullptr;
    }
    // a result as large as the buffer is the size it would need
    if (ReportIf(cch >= dimof(dir))) {
        return nullptr;
    }
    return ToUtf8Temp(dir);
}

char* GetExePathTemp() {
    WCHAR path[kExePathCch] = {};
    GetModuleFileNameW(nullptr, path, kExePathCch);
    return ToUtf8Temp(path);
}

void ChangeCurrDirToDocuments() {
    char* dir = GetSpecialFolderTemp(CSIDL_PERSONAL, false);
    if (dir) {
        SetCurrentDirectoryW(ToWStrTemp(dir));
    }
}

char* GetEnvVariableTemp(const char* name) {
    const WCHAR* nameW = ToWStrTemp(name);
    if (!nameW) {
        return nullptr;
    }
    WCHAR buf[kEnvVarFirstCch] = {};
    DWORD res = GetEnvironmentVariableW(nameW, buf, kEnvVarFirstCch);
    if (res == 0) {
        return nullptr;
    }
    if (res < kEnvVarFirstCch) {
        return ToUtf8Temp(buf);
    }
    // res is the needed size; the value may grow between the two calls
    DWORD cchBufSize = res + 4;
    WCHAR* bigBuf = (WCHAR*)Allocator::AllocZero(GetTempAllocator(), (size_t)cchBufSize * sizeof(WCHAR));
    if (!bigBuf) {
        return nullptr;
    }
    res = GetEnvironmentVariableW(nameW, bigBuf, cchBufSize);
    if (ReportIf(res == 0 || res > cchBufSize)) {
        return nullptr;
    }
    return ToUtf8Temp(bigBuf);
}

char* GetDefaultPrinterNameTemp() {
    WCHAR buf[kPrinterNameCch] = {};
    DWORD cch = kPrinterNameCch;
    if (!lazydll::GetDefaultPrinterW(buf, &cch)) {
        return nullptr;
    }
    return ToUtf8Temp(buf);
}
