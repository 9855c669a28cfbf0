// Where the program keeps its data (settings, thumbnails, crash files):
// next to the executable when it runs as a portable copy from a writable
// folder, otherwise in the "Tessary" folder of the user's local application
// data. The -appdata option sets it for one run.
#pragma once

#include "base/BaseUtil.h"
#include "core/TessaryVersion.h"

// the data folder's name inside the local application-data folder
constexpr const char* kAppDataFolderName = "Tessary";

// the data folder, computed on first use; never null
char* GetAppDataDirTemp();
// the data folder joined with name (thread's temporary allocator); null for
// a null name
char* PathInAppDataDir(const char* name);
// Makes path the data folder. It must be a drive root ("X:\") or a folder
// that exists or can be created; otherwise the current (or default) folder
// stays and false is returned.
bool SetAppDataDir(const char* path);

// the log file of -log, in the data folder
constexpr const char* kLogFileName = "tessary-log.txt";

constexpr const char* kCrashInfoDirPrefix = "crashinfo-";
constexpr const char* kCrashBuildKind = "rel";
constexpr const char* kCrashVersion = kTessaryVersion;
constexpr const char* kCrashBits = "64";
// prefix + "rel-1.2-64": names what belongs to this build kind, version and
// processor width (the crash-information folder). Heap; the caller frees.
char* GetBuildTagName(const char* prefix);
// the folder of crash files, symbols and the extracted manual, inside the
// data folder (temporary)
char* GetCrashInfoDirTemp();

// not the installed copy, and not under a Program Files folder
bool IsRunningInPortableMode();
// the uninstall entry's "InstallLocation" (a folder, or the executable
// itself) names the running executable
bool IsExeAtInstallLocation();
// the same for an executable and the value of an uninstall entry
bool IsInstallLocationOf(const char* installLocation, const char* exePath);

// the uninstall entry of an installed copy
constexpr const char* kUninstallRegKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary";

// What the data folder's choice depends on; filled from the system by
// GetAppDataDirTemp, or by tests.
struct AppDataDirEnv {
    const char* exePath = nullptr;
    // the Program Files folders (64-bit and 32-bit), may be null
    const char* programFiles = nullptr;
    const char* programFilesX86 = nullptr;
    // the local application-data folder; null when it cannot be found
    const char* localAppData = nullptr;
    // the executable is the installed copy
    bool isInstalled = false;
};
bool IsPortableExe(const AppDataDirEnv& env);
// the data folder for env (thread's temporary allocator), and whether it
// is the executable's own folder
char* ChooseAppDataDirTemp(const AppDataDirEnv& env, bool* isPortable);
// forgets the chosen folder (tests)
void ResetAppDataDirForTests();
