#include "base/ServerDll.h"

#include <ole2.h>

#include "base/DynamicFunctions.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrConv.h"

using DllInstallFn = HRESULT(STDAPICALLTYPE*)(BOOL install, LPCWSTR cmdLine);
using DllRegisterFn = HRESULT(STDAPICALLTYPE*)();

// calls the DLL's registration export; false when it is missing or fails
static bool CallRegistration(HMODULE dll, bool install, const char* cmdLine) {
    if (cmdLine) {
        auto dllInstall = (DllInstallFn)(void*)GetProcAddress(dll, "DllInstall");
        if (dllInstall) {
            return SUCCEEDED(dllInstall(install, ToWStrTemp(cmdLine)));
        }
    }
    const char* name = install ? "DllRegisterServer" : "DllUnregisterServer";
    auto fn = (DllRegisterFn)(void*)GetProcAddress(dll, name);
    return fn && SUCCEEDED(fn());
}

bool RegisterOrUnregisterServerDLL(const char* dllPath, bool install, const char* cmdLine) {
    if (FAILED(OleInitialize(nullptr))) {
        return false;
    }
    // the DLL's own dependencies are found beside it
    if (DynSetDllDirectoryW) {
        DynSetDllDirectoryW(ToWStrTemp(path::GetDirTemp(dllPath)));
    }
    bool ok = false;
    // the wide call: the path is UTF-8, which the ANSI call would misread
    HMODULE dll = LoadLibraryW(ToWStrTemp(dllPath));
    if (dll) {
        ok = CallRegistration(dll, install, cmdLine);
        FreeLibrary(dll);
    }
    if (DynSetDllDirectoryW) {
        DynSetDllDirectoryW(L"");
    }
    OleUninitialize();
    return ok;
}

bool RegisterServerDLL(const char* dllPath, const char* cmdLine) {
    return RegisterOrUnregisterServerDLL(dllPath, true, cmdLine);
}

bool UnRegisterServerDLL(const char* dllPath, const char* cmdLine) {
    if (!file::Exists(dllPath)) {
        return true;
    }
    return RegisterOrUnregisterServerDLL(dllPath, false, cmdLine);
}
