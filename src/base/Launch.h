// Starting other programs and documents: shell verbs, plain process creation,
// starting without elevation through Explorer, showing a file in its folder.
// Paths and arguments are UTF-8.
#pragma once

#include "base/StrVec.h"

// ShellExecuteExW of path with the verb (null: the default) and parameters
// (may be null); logs a failure with its arguments. False for an empty path.
bool LaunchFile(const char* path, const char* params = nullptr, const char* verb = nullptr, bool hide = false);
bool OpenFileOrUrl(const char* pathOrUrl);
bool LaunchFileElevated(const char* path, const char* params);

// CreateProcessW of a complete command line; the process handle (the caller
// closes it), null on failure
HANDLE LaunchProcess(const char* cmdLine, const char* currDir = nullptr, DWORD flags = 0);

// "exe" followed by each argument quoted so that the program's
// CommandLineToArgvW gives back exactly args
char* BuildCmdLineTemp(const char* exe, const StrVec& args);
// starts exe with args; the process handle (the caller closes it) or null
HANDLE LaunchExeGetProcess(const char* exe, const StrVec& args);
// the same without keeping the process; true when it started
bool LaunchExe(const char* exe, const StrVec& args);

// Starts exe through Explorer, so that it runs with the user's normal rights
// even when we are elevated; directly when there is no Explorer.
void RunNonElevated(const char* exe);
// opens the file's (or folder's) folder in Explorer with it selected; a
// drive's root is opened
void SelectFileInExplorer(const char* path);
// path without a final separator (a drive's root keeps its own)
char* ExplorerItemPathTemp(const char* path);
// the command line that makes explorer show path selected in its folder
char* ExplorerSelectCmdLineTemp(const char* explorer, const char* path);
void AddToRecentDocs(const char* path);
