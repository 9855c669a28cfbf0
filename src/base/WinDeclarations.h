// Windows declarations that the MinGW-w64 headers lack. Declarations only:
// the functions are reached through run-time bound pointers, never linked.
#pragma once

#include "base/BaseUtil.h"

#include <objidl.h>

#if defined(__MINGW32__)
// kernel32, Windows 10 1607 and later
extern "C" __declspec(dllimport) HRESULT WINAPI SetThreadDescription(HANDLE hThread, PCWSTR lpThreadDescription);
#endif

// MLang's code-page detector: the class id of CMultiLanguage, which the
// MinGW-w64 mlang.h does not define
// {275C23E2-3747-11D0-9FEA-00AA003F8646}
constexpr GUID kClsidCMultiLanguage = {0x275C23E2, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
// {DCCFC164-2B38-11D2-B7EC-00C04F8F5D9A}, declared by mlang.h but in no MinGW-w64 library
constexpr GUID kIidIMultiLanguage2 = {0xDCCFC164, 0x2B38, 0x11D2, {0xB7, 0xEC, 0x00, 0xC0, 0x4F, 0x8F, 0x5D, 0x9A}};
