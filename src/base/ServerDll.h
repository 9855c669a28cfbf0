// Registering and unregistering the COM servers inside a DLL (the shell
// preview and search extensions) by calling the DLL's own exports.
#pragma once

#include "base/BaseUtil.h"

// DllInstall(install, cmdLine) when cmdLine is given and the DLL exports it,
// else DllRegisterServer or DllUnregisterServer; true when that succeeds
bool RegisterOrUnregisterServerDLL(const char* dllPath, bool install, const char* cmdLine = nullptr);
bool RegisterServerDLL(const char* dllPath, const char* cmdLine = nullptr);
// a missing DLL counts as unregistered
bool UnRegisterServerDLL(const char* dllPath, const char* cmdLine = nullptr);
