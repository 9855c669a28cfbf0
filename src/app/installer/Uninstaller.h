// The viewer's executable as the uninstaller of an installed copy
// ("-uninstall"): it copies itself into a fresh temporary folder, runs from
// there, and removes the registry entries, the shortcuts and the files the
// installer wrote, silently or after the user confirms in a small window.
#pragma once

#include "base/BaseUtil.h"

struct Flags;

// the exit code of the process
int RunUninstaller(Flags& flags);

// the prefix of the fresh folder the temporary copy runs from
constexpr const char* kUninstallerDirPrefix = "Tessary-Uninstaller-";
constexpr const char* kUninstallerExeName = "Tessary-Uninstaller.exe";
constexpr const char* kSelfDeleteScriptName = "tessary-self-del.bat";
// inside the copy's folder: installed files still in use, moved out of the
// installation to be deleted with the copy
constexpr const char* kHeldFilesDirName = "held";

// the folder the temporary copy's own folder goes below: the user's
// temporary folder
char* GetUninstallerTempBaseTemp();
// the running executable is a temporary copy made by the uninstaller
bool IsRunningAsUninstallerCopy(const char* exePath, const char* tempBase);
// The self-delete script, run in the temporary copy's folder dirName (a
// name of letters, digits and '-'): waits until the executable and the held
// files can be deleted, then removes the folder with itself from the folder
// above. It holds no path; null for a folder name it cannot hold safely.
char* BuildSelfDeleteScriptTemp(const char* dirName);
// writes the script beside the temporary copy exePath and starts it; false
// when it could not be written or started
bool StartSelfDelete(const char* exePath);
