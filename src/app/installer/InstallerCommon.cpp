#include "app/installer/InstallerCommon.h"

#include <shlobj.h>

#include "core/AppDataDir.h"
#include "core/Translations.h"
#include "app/installer/InstallDirCheck.h"
#include "app/installer/InstallerPayload.h"
#include "app/installer/InstallerRegistry.h"
#include "app/startup/Flags.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/RegistryUtil.h"
#include "base/ShellLink.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"

// Messages are written by the UI thread and, for the first failure, by the
// worker while the UI thread only paints; the failure is read after the
// worker has posted its end.
struct InstallerMessages {
    char* msg = nullptr;
    u32 msgColor = 0xff000000;
    char* firstFailure = nullptr;
    const char* defaultMsg = nullptr;
    const char* failureShown = nullptr;
};
static InstallerMessages gMsgs;

static char* gCachedInstallDir = nullptr;

bool (*gIsProcessElevated)() = &IsRunningElevated;

// "InstallLocation" may name the executable itself
static char* InstallLocationDirTemp(char* location) {
    if (location && str::EndsWithI(location, ".exe")) {
        return path::GetDirTemp(location);
    }
    return location;
}

// the uninstall entry's "InstallLocation" under root, or null
static char* ReadRootInstallLocationTemp(HKEY root) {
    return ReadRegStrTemp(root, GetRegPathUninstTemp(kRegAppName), "InstallLocation");
}

bool IsMachineInstallationRecorded() {
    return ReadRootInstallLocationTemp(HKEY_LOCAL_MACHINE) != nullptr;
}

// The recorded folder as the uninstall entry names it, or null. The machine's
// entry is read whether or not this process is elevated: an installation
// for all users must be seen by a normal run too, which then asks for
// elevation to replace or remove it.
static char* ReadInstallLocationTemp() {
    char* dir = ReadRootInstallLocationTemp(HKEY_LOCAL_MACHINE);
    if (!dir) {
        dir = ReadRootInstallLocationTemp(HKEY_CURRENT_USER);
    }
    return InstallLocationDirTemp(dir);
}

bool IsRecordedInstallationRefused() {
    char* dir = ReadInstallLocationTemp();
    return !str::IsEmpty(dir) && dir::Exists(dir) && CheckExistingInstallDir(dir) != InstallDirVerdict::Ok;
}

char* GetExistingInstallationDir() {
    if (!gCachedInstallDir) {
        log("GetExistingInstallationDir()\n");
        char* dir = ReadInstallLocationTemp();
        if (str::IsEmpty(dir) || !dir::Exists(dir)) {
            return nullptr;
        }
        InstallDirVerdict v = CheckExistingInstallDir(dir);
        if (v != InstallDirVerdict::Ok) {
            logf("GetExistingInstallationDir: '%s' refused: %s\n", dir, InstallDirVerdictName(v));
            return nullptr;
        }
        gCachedInstallDir = str::Dup(dir);
    }
    return str::Dup(gCachedInstallDir);
}

void GetRecordedInstalledFileNames(StrVec& names) {
    char* key = GetRegPathUninstTemp(kRegAppName);
    // the list of the entry that names the installation folder
    HKEY root = IsMachineInstallationRecorded() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    char* list = ReadRegStrTemp(root, key, kRegInstalledFilesValue);
    StrVec parts;
    parts.Split(list ? list : "", "|", true);
    for (int i = 0; i < parts.Size(); i++) {
        const char* name = parts.At(i);
        // names only, never a path out of the folder
        if (IsPlainFileName(name) && !names.Contains(name)) {
            names.Append(name);
        }
    }
}

void ResetExistingInstallationDir() {
    str::FreePtr(&gCachedInstallDir);
}

char* GetExistingInstallationFilePath(const char* name) {
    char* dir = GetExistingInstallationDir();
    if (!dir) {
        return nullptr;
    }
    char* res = path::JoinTemp(dir, name);
    str::Free(dir);
    return res;
}

char* GetInstallationFilePath(const char* dir, const char* name) {
    char* res = path::JoinTemp(dir, name);
    logf("GetInstallationFilePath(%s) = > %s\n", name, res);
    return res;
}

void GetPreviousInstallInfo(PreviousInstall* info) {
    info->dir = GetExistingInstallationDir();
    if (!info->dir) {
        info->typ = 0;
        log("GetPreviousInstallInfo: not installed\n");
        return;
    }
    info->searchFilterInstalled = IsSearchFilterInstalled();
    info->previewInstalled = IsPreviewInstalled();
    bool inMachine = IsMachineInstallationRecorded();
    bool inUser = ReadRootInstallLocationTemp(HKEY_CURRENT_USER) != nullptr;
    info->typ = inMachine ? (inUser ? 3 : 2) : 1;
    info->needsElevation = inMachine;
    logf("GetPreviousInstallInfo: dir '%s', search filter: %d, preview: %d, typ: %d, needsElevation: %d\n", info->dir,
         info->searchFilterInstalled, info->previewInstalled, info->typ, info->needsElevation);
}

void FreePreviousInstall(PreviousInstall* info) {
    str::FreePtr(&info->dir);
    *info = PreviousInstall{};
}

char* GetShortcutPath(int csidl) {
    char* dir = GetSpecialFolderTemp(csidl, false);
    if (!dir) {
        return nullptr;
    }
    return path::JoinTemp(dir, str::JoinTemp(kRegAppName, ".lnk", nullptr));
}

// The shortcut is ours: its target lies directly in the installation
// folder, or it is our executable and gone (an installation whose folder was
// removed by hand leaves such shortcuts). It is read as written, never
// resolved: resolving searches for a moved target and rewrites the file.
static bool IsOurShortcut(const char* lnkPath, const char* installDir) {
    char* target = ReadLnkTargetTemp(lnkPath);
    if (str::IsEmpty(target)) {
        return false;
    }
    if (!str::IsEmpty(installDir)) {
        char* targetDir = path::GetDirTemp(target);
        if (path::IsSame(targetDir, installDir) || str::EqI(targetDir, installDir)) {
            return true;
        }
    }
    return str::EqI(path::GetBaseNameNoFree(target), kInstalledExeName) && !file::Exists(target);
}

void RemoveShortcutFile(int csidl, const char* installDir) {
    char* path = GetShortcutPath(csidl);
    if (!path || !file::Exists(path)) {
        return;
    }
    if (!IsOurShortcut(path, installDir)) {
        logf("RemoveShortcutFile: '%s' does not lead into '%s', kept\n", path, installDir ? installDir : "");
        return;
    }
    file::Remove(path);
    logf("RemoveShortcutFile: deleted '%s'\n", path);
}

void RemoveShortcuts(const char* installDir) {
    // Resolving a shortcut needs COM on this thread, which may be the
    // uninstaller's worker: without it every shortcut would look foreign
    // and be kept.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    static const int kFolders[] = {CSIDL_COMMON_DESKTOPDIRECTORY,
                                   CSIDL_COMMON_STARTMENU,
                                   CSIDL_DESKTOP,
                                   CSIDL_STARTMENU,
                                   CSIDL_COMMON_PROGRAMS,
                                   CSIDL_PROGRAMS,
                                   CSIDL_DESKTOP};
    for (int csidl : kFolders) {
        RemoveShortcutFile(csidl, installDir);
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
}

void GetShortcutFolders(bool allUsers, int* csidl1, int* csidl2) {
    *csidl1 = allUsers ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOP;
    *csidl2 = allUsers ? CSIDL_COMMON_STARTMENU : CSIDL_STARTMENU;
}

char* GetInstallerLogPath() {
    const char* name = "tessary-install-log.txt";
    char* dir = GetTempDirTemp();
    return dir ? path::Join(dir, name) : str::Dup(name);
}

int GetInstallerWindowDx() {
    return kInstallerWindowDx;
}

// Optional components: their libraries are files of the installation folder.

void UninstallBrowserPlugin() {
    log("UninstallBrowserPlugin()\n");
    // This build carries no plug-in, and no library named by the registry is
    // ever loaded: a stale registration is only dropped.
    char* dir = GetExistingInstallationDir();
    if (!dir) {
        return;
    }
    char* dllPath = path::JoinTemp(dir, kBrowserPluginDllName);
    str::Free(dir);
    if (file::Exists(dllPath)) {
        log("  plug-in library left for the file removal\n");
    }
}

bool RegisterSearchFilter(bool allUsers, const char* dir) {
    char* dllPath = GetInstallationFilePath(dir, kSearchFilterDllName);
    logf("RegisterSearchFilter() dllPath=%s\n", dllPath);
    bool ok = InstallSearchFilter(dllPath, allUsers);
    if (ok) {
        log("  did register\n");
    } else {
        log("  failed to register\n");
        NotifyFailed(GetTranslation("Couldn't install PDF search filter"));
    }
    return ok;
}

bool UnRegisterSearchFilter() {
    char* dllPath = GetExistingInstallationFilePath(kSearchFilterDllName);
    logf("UnRegisterSearchFilter() dllPath=%s\n", dllPath ? dllPath : "");
    bool ok = UninstallSearchFilter();
    if (ok) {
        log("  did unregister\n");
    } else {
        log("  failed to unregister\n");
        NotifyFailed(GetTranslation("Couldn't uninstall Tessary search filter"));
    }
    return ok;
}

bool RegisterPreviewer(bool allUsers, const char* dir) {
    char* dllPath = GetInstallationFilePath(dir, kPreviewDllName);
    logf("RegisterPreviewer() dllPath=%s\n", dllPath);
    bool ok = InstallPreviewDll(dllPath, allUsers);
    if (ok) {
        log("  did register\n");
    } else {
        log("  failed to register\n");
        NotifyFailed(GetTranslation("Couldn't install PDF previewer"));
    }
    return ok;
}

bool UnRegisterPreviewer() {
    char* dllPath = GetExistingInstallationFilePath(kPreviewDllName);
    logf("UnRegisterPreviewer() dllPath=%s\n", dllPath ? dllPath : "");
    bool ok = UninstallPreviewDll();
    if (ok) {
        log("  did unregister\n");
    } else {
        log(" failed to unregister\n");
        NotifyFailed(GetTranslation("Couldn't uninstall PDF previewer"));
    }
    return ok;
}

// Messages

void NotifyFailed(const char* msg) {
    if (!gMsgs.firstFailure) {
        gMsgs.firstFailure = str::Dup(msg);
    }
    logf("NotifyFailed: %s\n", msg);
}

void SetMsg(const char* msg, u32 color) {
    ReplaceStrCopy(&gMsgs.msg, msg);
    gMsgs.msgColor = color;
}

void SetDefaultMsgText(const char* msg) {
    gMsgs.defaultMsg = msg;
}

void SetDefaultMsg() {
    SetMsg(gMsgs.defaultMsg, kColorMsgWelcome);
}

void ShowFirstFailure() {
    gMsgs.failureShown = gMsgs.firstFailure;
}

const char* GetFirstFailure() {
    return gMsgs.firstFailure;
}

const char* GetCurrentMsg(u32* color) {
    *color = gMsgs.msgColor;
    return gMsgs.msg;
}

const char* GetFailureMsgShown() {
    return gMsgs.failureShown;
}

void ResetInstallerMessages() {
    str::FreePtr(&gMsgs.msg);
    str::FreePtr(&gMsgs.firstFailure);
    gMsgs = InstallerMessages{};
}
