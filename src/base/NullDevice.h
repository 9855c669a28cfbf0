// Telling the null device apart from the other character devices.
#pragma once

#include <windows.h>

// True when h is the null device ("NUL", or /dev/null under Wine): what is
// written there reaches nobody, and each flushed write still costs a system
// call.
bool IsNullDevice(HANDLE h);
