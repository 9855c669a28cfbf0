// Taking apart, joining, comparing and normalising Windows paths. Paths are
// UTF-8; names ending in W work on UTF-16. Both \ and / separate; joins
// insert \. Results ending in Temp (and those of Normalize, NormalizeW,
// NormalizeGivenPath, ShortPath, GetTempFilePath, GetPathInExeDir) live in
// the thread's temporary allocator; Join and JoinW return C-heap strings;
// FindExt and GetBaseNameNoFree point into their argument.
#pragma once

#include "base/Allocator.h"

namespace path {

enum class Type {
    None = 0,
    File = 1,
    Dir = 2,
};

bool IsSep(char c);
bool IsSep(WCHAR c);

// the '.' that starts the extension of the last component, or null
const char* FindExt(const char* path);
// the extension with its dot, "" when there is none
char* GetExtTemp(const char* path);
char* GetPathNoExtTemp(const char* path);
// the last component
const char* GetBaseNameNoFree(const char* path);
const WCHAR* GetBaseNameNoFreeW(const WCHAR* path);
// the folder part: "." for a bare name, the root of "C:\x" or "\x", the
// whole path of "\\server"; else everything before the last separator
char* GetDirTemp(const char* path);
WCHAR* GetDirTempW(const WCHAR* path);

// a joined with b (then c): one leading separator of each part is dropped
// and one \ inserted where needed
char* JoinTemp(const char* a, const char* b, const char* c = nullptr);
char* JoinAlloc(Allocator* allocator, const char* a, const char* b);
char* Join(const char* a, const char* b);
WCHAR* JoinTempW(const WCHAR* a, const WCHAR* b, const WCHAR* c = nullptr);
WCHAR* JoinW(const WCHAR* a, const WCHAR* b, const WCHAR* c = nullptr);

bool IsDirectory(const char* path);
Type GetType(const char* path);
bool IsAbsolute(const char* path);
bool IsNetworkPath(const char* path);
// by drive letter: removable, CD-ROM or no root directory
bool IsOnRemovableMedia(const char* path);
bool IsOnFixedDrive(const char* path);
// change notifications are reliable only on these file systems
bool IsOnNtfsOrRefsVolume(const char* path);
// the last component matches one of the ';'-separated wildcard patterns
// ('*' and '?', case-insensitive)
bool MatchFilter(const char* path, const char* filter);
// both name the same file: by file identity when both can be opened, else
// by normalised path
bool IsSame(const char* a, const char* b);

// the full, long form when it fits MAX_PATH; else a short form or the
// "\\?\" long-path form
WCHAR* NormalizeW(const WCHAR* path);
char* Normalize(const char* path);
WCHAR* ShortPath(const WCHAR* path);
// A document's path as a user or another program gave it (command line, an
// Open command, a drop), in the one form the history and the tabs know the
// file by: full and long, a "file:" URL read as the path it names; the
// "\\?\" prefix only past MAX_PATH, where no folder takes its short name.
char* NormalizeGivenPath(const char* path);
char* GetPathInExeDir(const char* name);
// the final path of an existing file (links resolved), else the input
char* GetFinalPathTemp(const char* path);
// the temporary folder; with a prefix, a new empty unique file in it
char* GetTempFilePath(const char* prefix = nullptr);

} // namespace path

// the executable's folder
char* GetExeDirTemp();
