// Where the helper programs built for the launch tests are: beside the
// test program itself.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring HelperProgramPath(const wchar_t* name) {
    WCHAR exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe, n);
    dir.resize(dir.find_last_of(L"\\/") + 1);
    return dir + name;
}
