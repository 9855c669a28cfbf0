// Shell shortcuts (.lnk files) and the shell's data object of a file.
// COM must be initialised on the calling thread unless noted.
#pragma once

#include "base/BaseUtil.h"

#include <objidl.h>

// the target of a shortcut, or null
char* ResolveLnkTemp(const char* lnkPath);
// A shortcut to exe (working in exe's folder, with exe's icon number
// iconIndex); args and description may be null. Initialises COM itself.
bool CreateShellLink(const char* lnkPath, const char* exe, const char* args, const char* description,
                     int iconIndex);
// the shell's IDataObject for the file (drag and drop, the clipboard), or null
IDataObject* GetDataObjectForFile(const char* path, HWND owner);
