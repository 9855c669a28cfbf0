/* A COM-server stand-in for the registration tests: each export records its
   call in the environment variable TESSARY_TEST_SERVER of the process. */
#include <windows.h>

static const WCHAR* kVar = L"TESSARY_TEST_SERVER";

__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) {
    SetEnvironmentVariableW(kVar, L"registered");
    return S_OK;
}

__declspec(dllexport) HRESULT __stdcall DllUnregisterServer(void) {
    SetEnvironmentVariableW(kVar, L"unregistered");
    return S_OK;
}

__declspec(dllexport) HRESULT __stdcall DllInstall(BOOL install, LPCWSTR cmdLine) {
    SetEnvironmentVariableW(kVar, install ? cmdLine : L"uninstalled");
    return S_OK;
}
