// Shell shortcuts (.lnk files) and the shell's data object of a file.
// COM must be initialised on the calling thread unless noted.
#pragma once

#include "base/BaseUtil.h"

#include <objidl.h>

// the target of a shortcut, or null
char* ResolveLnkTemp(const char* lnkPath);
// the target path stored in a shortcut, as it is written there: never
// searched for nor updated when it is gone (ResolveLnkTemp may do both); null
// when the file is no shortcut or holds no path
char* ReadLnkTargetTemp(const char* lnkPath);
// A shortcut to exe (working in exe's folder, with exe's icon number
// iconIndex); args and description may be null. Initialises COM itself.
bool CreateShellLink(const char* lnkPath, const char* exe, const char* args, const char* description,
                     int iconIndex);
// the shell's IDataObject for the file (drag and drop, the clipboard), or null
IDataObject* GetDataObjectForFile(const char* path, HWND owner);
