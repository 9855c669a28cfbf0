/*
 * Decides once where the program keeps its data and caches the answer in gAppDataDir.
 * GetAppDataDirTemp gathers the system's facts into an AppDataDirEnv, lets ChooseAppDataDirTemp
 * pick a folder and stores it through SetAppDataDir. A successful SetAppDataDir before that first
 * use takes precedence and skips the choice. Portable mode is cached separately in gIsPortable,
 * and neither cache is guarded by a lock.
 */
#include "core/AppDataDir.h"

#include <shlobj.h>

#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/RegistryUtil.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"

// GetAppDataDirTemp returns this very pointer despite its suffix, so callers must not free it.
static char* gAppDataDir = nullptr;

char* GetBuildTagName(const char* prefix) {
    return str::Format("%s%s-%s-%s", prefix ? prefix : "", kCrashBuildKind, kCrashVersion, kCrashBits);
}

char* GetCrashInfoDirTemp() {
    char* name = GetBuildTagName(kCrashInfoDirPrefix);
    char* dir = PathInAppDataDir(name);
    str::Free(name);
    return dir;
}

// -1 not computed yet, else 0 or 1
static int gIsPortable = -1;

// exePath lies in folder or below it, comparing each folder upward from the
// executable as the same file (names, links and short names all agree)
static bool IsUnderFolder(const char* exePath, const char* folder) {
    // A Program Files folder that could not be found matches nothing, so it does not stop a copy
    // from being portable.
    if (str::IsEmpty(folder)) {
        return false;
    }
    char* dir = path::GetDirTemp(exePath);
    while (dir) {
        if (path::IsSame(dir, folder)) {
            return true;
        }
        char* parent = path::GetDirTemp(dir);
        // The walk ends when going up changes nothing, as at a drive root, or gives "." for a
        // relative path; without this test it could loop forever.
        if (str::Eq(parent, dir) || str::Eq(parent, ".")) {
            break;
        }
        dir = parent;
    }
    return false;
}

bool IsPortableExe(const AppDataDirEnv& env) {
    if (env.isInstalled) {
        return false;
    }
    return !IsUnderFolder(env.exePath, env.programFiles) && !IsUnderFolder(env.exePath, env.programFilesX86);
}

char* ChooseAppDataDirTemp(const AppDataDirEnv& env, bool* isPortable) {
    *isPortable = false;
    // Being portable is not enough: the executable's folder must also be writable. Otherwise the
    // choice falls through to local application data and isPortable stays false.
    if (IsPortableExe(env)) {
        char* exeDir = path::GetDirTemp(env.exePath);
        if (dir::IsWritable(exeDir)) {
            *isPortable = true;
            return exeDir;
        }
        logf("GetAppDataDirTemp: no write access to '%s'\n", exeDir);
    }
    const char* base = env.localAppData;
    if (!base) {
        LogLastError();
        ReportIf(!env.localAppData);
        // Without a local application-data folder, the temporary folder takes its place and still
        // gets the program's subfolder.
        base = GetTempDirTemp();
    }
    return path::JoinTemp(base, kAppDataFolderName);
}

// a drive root such as "C:\"
static bool IsDriveRoot(const char* path) {
    // The length is tested first, which keeps the two index accesses inside the string.
    return str::Len(path) == 3 && path[1] == ':' && path::IsSep(path[2]);
}

bool SetAppDataDir(const char* path) {
    // created first: only an existing folder normalises to its long name
    bool ok = path && (IsDriveRoot(path) || dir::CreateAll(path));
    char* dir = ok ? path::Normalize(path) : nullptr;
    ok = ok && dir;
    if (ReportIf(!ok)) {
        logf("SetAppDataDir: '%s' is not a usable folder, keeping '%s'\n", path ? path : "",
             gAppDataDir ? gAppDataDir : "(default)");
        return false;
    }
    str::ReplaceWithCopy(&gAppDataDir, dir);
    return true;
}

bool IsInstallLocationOf(const char* installLocation, const char* exePath) {
    if (str::IsEmpty(installLocation) || !exePath) {
        return false;
    }
    const char* installedExe = installLocation;
    // A location that is a folder is completed with the running executable's own file name:
    // "C:\Apps\T" and "D:\x\t.exe" compare "C:\Apps\T\t.exe" with the latter. A location ending in
    // ".exe" is compared as it stands.
    if (!str::EndsWithI(installLocation, ".exe")) {
        installedExe = path::JoinTemp(installLocation, path::GetBaseNameNoFree(exePath));
    }
    return path::IsSame(installedExe, exePath);
}

bool IsExeAtInstallLocation() {
    char* location = ReadRegStrTempMachineOrUserNoLog(kUninstallRegKey, "InstallLocation");
    return IsInstallLocationOf(location, GetExePathTemp());
}

static AppDataDirEnv SystemAppDataDirEnv() {
    AppDataDirEnv env;
    env.exePath = GetExePathTemp();
    env.programFiles = GetSpecialFolderTemp(CSIDL_PROGRAM_FILES);
    env.programFilesX86 = GetSpecialFolderTemp(CSIDL_PROGRAM_FILESX86);
    env.localAppData = GetSpecialFolderTemp(CSIDL_LOCAL_APPDATA, true);
    env.isInstalled = IsExeAtInstallLocation();
    return env;
}

char* GetAppDataDirTemp() {
    if (gAppDataDir) {
        return gAppDataDir;
    }
    bool isPortable = false;
    char* dir = ChooseAppDataDirTemp(SystemAppDataDirEnv(), &isPortable);
    logf("GetAppDataDirTemp(): '%s'%s\n", dir, isPortable ? " (portable)" : "(installed)");
    // Storing the folder even after a failure keeps the result non-null and saves repeating the
    // choice on later calls.
    if (!SetAppDataDir(dir)) {
        // nothing better exists: later writes there fail and are logged
        str::ReplaceWithCopy(&gAppDataDir, dir);
    }
    return gAppDataDir;
}

char* PathInAppDataDir(const char* name) {
    if (!name) {
        return nullptr;
    }
    return path::JoinTemp(GetAppDataDirTemp(), name);
}

// Looks only at where the executable is and whether it is installed. A portable copy in a
// read-only folder still counts as portable, although its data goes elsewhere.
bool IsRunningInPortableMode() {
    if (gIsPortable < 0) {
        gIsPortable = IsPortableExe(SystemAppDataDirEnv()) ? 1 : 0;
    }
    return gIsPortable == 1;
}

// Both caches are cleared together, so the next calls work out folder and mode afresh.
void ResetAppDataDirForTests() {
    str::FreePtr(&gAppDataDir);
    gIsPortable = -1;
}
