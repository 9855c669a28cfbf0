// Lengths past which a string from outside the program (a document, another
// program, the command line, a file on disk) is refused before it reaches a
// system call. Some system functions copy their arguments into buffers of a
// fixed size without checking, so the check must come first and be ours.
// Lengths are counted in UTF-16 code units, as the system counts them.
#pragma once

#include "base/BaseUtil.h"

// The longest address or file name handed to the shell's open. The shell
// first looks the name up under "...\CurrentVersion\App Paths\" by joining
// it to that 52-unit key in a fixed key buffer of 1024 units, unchecked; a
// longer name runs over the buffer and the stack under it (Wine's shell32
// dies from 996 units on, far below the 2083 of a browser's address).
constexpr size_t kMaxShellNameCch = 1024 - 52 - 1;
// the longest name of one file or folder
constexpr size_t kMaxPathPartCch = 255;
// the longest path a call that takes long paths accepts, terminator included
constexpr size_t kMaxLongPathCch = 32767;
// the longest path of the calls that do not, terminator included
constexpr size_t kMaxShortPathCch = MAX_PATH;
// the longest command line CreateProcessW accepts, terminator included
constexpr size_t kMaxCmdLineCch = 32767;

// the length of UTF-8 text once converted to UTF-16
size_t Utf16Len(const char* s);

// at most kMaxShellNameCch: an address the shell can be asked to open
bool IsUrlInBounds(const char* url);
// shorter than maxCch (which counts the terminator) and no part longer
// than kMaxPathPartCch; null is in bounds
bool IsPathInBounds(const char* path, size_t maxCch = kMaxLongPathCch);
bool IsPathInBoundsW(const WCHAR* path, size_t maxCch = kMaxLongPathCch);
// shorter than kMaxCmdLineCch
bool IsCmdLineInBounds(const char* cmdLine);
