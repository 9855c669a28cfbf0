#include "app/installer/Uninstaller.h"

#include <sddl.h>

#include "core/Languages.h"
#include "core/Translations.h"
#include "app/installer/InstalledFilesRemoval.h"
#include "app/installer/InstallerCommon.h"
#include "app/installer/InstallerFrame.h"
#include "app/installer/InstallerPayload.h"
#include "app/installer/InstallerRegistry.h"
#include "app/startup/Flags.h"
#include "base/CmdLineArgsIter.h"
#include "base/Dpi.h"
#include "base/File.h"
#include "base/Launch.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "base/Threading.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/ButtonCtrl.h"

constexpr UINT kMsgUninstallationFinished = WM_APP + 1;
// the self-delete script's tries, about two seconds apart
constexpr int kSelfDeleteAttempts = 60;
// full control for the system and administrators, nothing for anyone else,
// inherited by what is made inside
constexpr const WCHAR* kElevatedCopyDirSddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

struct UninstallerState {
    bool searchFilterRegistered = false;
    bool previewRegistered = false;
    bool success = false;
    HWND hwnd = nullptr;
    ButtonCtrl* btnUninstall = nullptr;
    ButtonCtrl* btnClose = nullptr;
    HANDLE thread = nullptr;
    bool workerRunning = false;
    // the files to remove, read before anything is removed
    StrVec installedFiles;
};
static UninstallerState gUninst;

char* GetUninstallerTempBaseTemp() {
    return GetTempDirTemp();
}

// The folder without the separator GetTempPath ends it in: a copy that did
// not know itself would start another copy, and that one the next.
static char* WithoutTrailingSepTemp(const char* dir) {
    char* res = str::DupTemp(dir);
    size_t n = str::Len(res);
    while (n > 3 && path::IsSep(res[n - 1])) {
        res[--n] = 0;
    }
    return res;
}

bool IsRunningAsUninstallerCopy(const char* exePath, const char* tempBase) {
    if (!exePath || !tempBase || !str::EqI(path::GetBaseNameNoFree(exePath), kUninstallerExeName)) {
        return false;
    }
    char* dir = path::GetDirTemp(exePath);
    if (!str::StartsWithI(path::GetBaseNameNoFree(dir), kUninstallerDirPrefix)) {
        return false;
    }
    return path::IsSame(path::GetDirTemp(dir), WithoutTrailingSepTemp(tempBase));
}

// cmd parses every line of a script before it runs it: a path put into a
// line, quoted or not, can split it ('&'), escape ('^'), expand ('%') or
// group ('('), and some command processors do so even inside quotes. So the
// script names no path: it runs in the copy's folder and uses only names we
// made ourselves, which hold letters, digits and '-' alone.
static bool IsScriptSafeName(const char* name) {
    if (str::IsEmpty(name)) {
        return false;
    }
    for (const char* c = name; *c; c++) {
        if (!str::IsAlNum(*c) && *c != '-' && *c != '.') {
            return false;
        }
    }
    return true;
}

char* BuildSelfDeleteScriptTemp(const char* dirName) {
    if (!IsScriptSafeName(dirName) || !IsScriptSafeName(kUninstallerExeName) || !IsScriptSafeName(kHeldFilesDirName)) {
        return nullptr;
    }
    // it runs in the folder above the copy's: its own names are relative
    char* exe = str::JoinTemp(dirName, "\\", kUninstallerExeName);
    char* held = str::JoinTemp(dirName, "\\", kHeldFilesDirName);
    Str s;
    s.Append("@echo off\r\n");
    s.Append("set n=0\r\n");
    s.Append(":retry\r\n");
    // "timeout" needs a console; ping waits about a second everywhere
    s.Append("timeout /t 2 /nobreak >nul 2>&1 || ping -n 3 127.0.0.1 >nul 2>&1\r\n");
    s.AppendFmt("del /f /q %s >nul 2>&1\r\n", exe);
    s.AppendFmt("if exist %s rmdir /s /q %s >nul 2>&1\r\n", held, held);
    s.Append("set /a n+=1\r\n");
    s.AppendFmt("if exist %s if %%n%% lss %d goto retry\r\n", exe, kSelfDeleteAttempts);
    s.AppendFmt("if exist %s if %%n%% lss %d goto retry\r\n", held, kSelfDeleteAttempts);
    // The folder is ours alone (made fresh under a unique name). A second
    // command processor removes it with this script once this one has let
    // go of the file.
    s.AppendFmt("start \"\" /b cmd /c \"ping -n 3 127.0.0.1 >nul 2>&1 & rmdir /s /q %s\"\r\n", dirName);
    return str::DupTemp(s.Get());
}

bool StartSelfDelete(const char* exePath) {
    char* dir = path::GetDirTemp(exePath);
    char* script = BuildSelfDeleteScriptTemp(path::GetBaseNameNoFree(dir));
    if (!script || !str::EqI(path::GetBaseNameNoFree(exePath), kUninstallerExeName)) {
        logf("StartSelfDelete: '%s' is not our temporary copy\n", exePath);
        return false;
    }
    char* scriptPath = path::JoinTemp(dir, kSelfDeleteScriptName);
    if (!file::WriteFile(scriptPath, ByteSlice((u8*)script, str::Len(script)))) {
        logf("Failed to write '%s'\n", scriptPath);
        return false;
    }
    logf("Created self-delete batch script '%s'\n", scriptPath);
    // the folder is given to the system as the current folder, never to cmd
    // as text
    char* cmdLine = str::FormatTemp("cmd.exe /C %s\\%s", path::GetBaseNameNoFree(dir), kSelfDeleteScriptName);
    HANDLE h = LaunchProcess(cmdLine, path::GetDirTemp(dir), CREATE_NO_WINDOW);
    bool ok = h != nullptr;
    SafeCloseHandle(&h);
    return ok;
}

// A fresh folder of a unique name below base, or null. An elevated copy runs
// from the user's temporary folder, which programs of the user without
// elevation can write to: its folder is made writable for administrators
// and the system alone, so that nothing can be put beside the copy (a
// library it would load) between its creation and its start.
static char* CreateFreshUninstallerDirTemp(const char* base, bool elevated) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (elevated && !ConvertStringSecurityDescriptorToSecurityDescriptorW(kElevatedCopyDirSddl, SDDL_REVISION_1,
                                                                          &sd, nullptr)) {
        log("CreateFreshUninstallerDirTemp: no access list for the elevated copy\n");
        return nullptr;
    }
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
    char* res = nullptr;
    for (int attempt = 0; attempt < 16 && !res; attempt++) {
        u32 n = GetTickCount() ^ (GetCurrentProcessId() << 16) ^ (u32)(attempt * 7919);
        char* dir = path::JoinTemp(base, str::FormatTemp("%s%08x", kUninstallerDirPrefix, n));
        // CreateDirectory fails for an existing folder: a folder someone
        // prepared in advance is never used
        if (CreateDirectoryW(ToWStrTemp(dir), sd ? &sa : nullptr)) {
            res = dir;
        }
    }
    if (sd) {
        LocalFree(sd);
    }
    return res;
}

static void AppendUninstallArgs(StrVec& args) {
    args.Append("-uninstall");
    if (gCli->silent) {
        args.Append("-silent");
    }
    if (gCli->log) {
        args.Append("-log");
    }
    if (gCli->allUsers) {
        args.Append("-all-users");
    }
}

// Returns true when this process should go on with the uninstallation,
// false when it handed over; *exitCode is then the process's exit code.
static bool RelaunchMaybeElevatedFromTempDirectory(int* exitCode) {
    log("RelaunchMaybeElevatedFromTempDirectory()\n");
    char* exePath = GetExePathTemp();
    bool elevated = gIsProcessElevated();
    StrVec args;
    AppendUninstallArgs(args);
    if (gCli->allUsers && !elevated) {
        // the elevated copy is made by the elevated process itself, never
        // run from a folder the user can write to
        char* params = str::DupTemp(BuildCmdLineTemp(exePath, args) + str::Len(exePath) + 3);
        logf("LaunchElevated('%s', '%s')\n", exePath, params);
        bool ok = LaunchFileElevated(exePath, params);
        logf(ok ? "LaunchElevated() launched '%s' '%s' ok!\n" : "LaunchElevated() failed to launch '%s' '%s'\n",
             exePath, params);
        *exitCode = ok ? 0 : 1;
        return false;
    }
    char* base = GetUninstallerTempBaseTemp();
    if (IsRunningAsUninstallerCopy(exePath, base)) {
        log("  already running from temp dir\n");
        return true;
    }
    char* dir = base ? CreateFreshUninstallerDirTemp(base, elevated) : nullptr;
    char* copyPath = dir ? path::JoinTemp(dir, kUninstallerExeName) : nullptr;
    logf("  copying installer '%s' to '%s'\n", exePath, copyPath ? copyPath : "");
    if (!copyPath || !file::Copy(copyPath, exePath, true)) {
        log("  failed to copy installer\n");
        if (dir) {
            RemoveDirectoryW(ToWStrTemp(dir));
        }
        return true;
    }
    char* cmdLine = BuildCmdLineTemp(copyPath, args);
    logf("LaunchProcessWithCmdLine('%s' '%s')\n", copyPath, cmdLine);
    HANDLE h = LaunchExeGetProcess(copyPath, args);
    if (!h) {
        logf("LaunchProcessWithCmdLine() failed to launch '%s' '%s'\n", copyPath, cmdLine);
        LogLastError();
        file::Remove(copyPath);
        RemoveDirectoryW(ToWStrTemp(dir));
        *exitCode = 1;
        return false;
    }
    logf("LaunchProcessWithCmdLine() launched '%s' '%s' ok!\n", copyPath, cmdLine);
    *exitCode = 0;
    if (gCli->silent) {
        // a script waits for the answer of the silent uninstallation
        WaitForSingleObject(h, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(h, &code);
        *exitCode = (int)code;
    }
    CloseHandle(h);
    return false;
}

// The installed executable that started this copy waits for it (silent) or
// is about to exit: it is no process holding the installation.
static void IgnoreParentUninstaller() {
    if (!gCli->installDir) {
        return;
    }
    DWORD parentId = 0;
    char* parentExe = GetParentProcessExePathTemp(&parentId);
    if (parentExe && parentId && path::IsSame(parentExe, path::JoinTemp(gCli->installDir, kInstalledExeName))) {
        SetProcessToIgnore(parentId);
    }
}

static void InitSelfDelete() {
    log("InitSelfDelete()\n");
    char* exePath = GetExePathTemp();
    // only the temporary copy deletes itself, never an installed executable
    if (!IsRunningAsUninstallerCopy(exePath, GetUninstallerTempBaseTemp())) {
        log("  not running as the temporary copy\n");
        return;
    }
    StartSelfDelete(exePath);
}

// Ends our own viewer running from the installation (never this process);
// then nothing else may hold the installation.
static bool FreeInstallationSilently(const char* installDir) {
    char* installedExe = installDir ? path::JoinTemp(installDir, kInstalledExeName) : nullptr;
    if (installedExe && !path::IsSame(installedExe, GetExePathTemp())) {
        KillProcessesWithModule(installedExe, true);
    }
    return CheckInstallUninstallPossible(nullptr, true);
}

static void UninstallerThread() {
    log("UninstallerThread started\n");
    char* installDir = gCli->installDir;
    if (!RemoveUninstallerRegistryInfo(HKEY_LOCAL_MACHINE) & !RemoveUninstallerRegistryInfo(HKEY_CURRENT_USER)) {
        log("RemoveUninstallerRegistryInfo failed\n");
        NotifyFailed(GetTranslation("Failed to delete uninstaller registry keys"));
    }
    gUninst.searchFilterRegistered = false;
    gUninst.previewRegistered = false;
    UninstallBrowserPlugin();
    RemoveInstallRegistryKeys(HKEY_LOCAL_MACHINE);
    RemoveInstallRegistryKeys(HKEY_CURRENT_USER);
    RemoveShortcuts(installDir);
    if (!installDir) {
        log("RemoveInstalledFiles(): dir is empty\n");
    } else {
        StrVec remaining;
        // files still held (the installed executable that started this copy
        // waits for it) move into the copy's folder and go with it
        char* exePath = GetExePathTemp();
        char* heldDir = nullptr;
        if (IsRunningAsUninstallerCopy(exePath, GetUninstallerTempBaseTemp())) {
            heldDir = path::JoinTemp(path::GetDirTemp(exePath), kHeldFilesDirName);
        }
        if (!RemoveInstalledFiles(installDir, gUninst.installedFiles, remaining, heldDir) && remaining.Size() > 0) {
            logf("UninstallerThread: %d entries remain in '%s'\n", remaining.Size(), installDir);
        }
    }
    gUninst.success = true;
    log("UninstallerThread finished\n");
    if (!gCli->silent && gUninst.hwnd) {
        PostMessageW(gUninst.hwnd, kMsgUninstallationFinished, 0, 0);
    }
}

static void UninstallerThreadFn(void*) {
    UninstallerThread();
}

static void CloseFrame() {
    if (gUninst.hwnd) {
        SendMessageW(gUninst.hwnd, WM_CLOSE, 0, 0);
    }
}

static void StartUninstallation() {
    if (gUninst.workerRunning || !CheckInstallUninstallPossible(gUninst.hwnd, false)) {
        return;
    }
    EnableWindow(gUninst.btnUninstall->hwnd, FALSE);
    SetMsg(GetTranslation("Uninstallation in progress..."), kColorMsgInProgress);
    InvalidateFrame();
    gUninst.workerRunning = true;
    ThreadFunc fn;
    fn.fn = (void*)&UninstallerThreadFn;
    fn.userData = 0;
    gUninst.thread = StartThread(fn);
    if (!gUninst.thread) {
        gUninst.workerRunning = false;
        NotifyFailed("StartThread failed");
    }
}

static void OnUninstallationFinished() {
    delete gUninst.btnUninstall;
    gUninst.btnUninstall = nullptr;
    gUninst.btnClose = CreateDefaultButton(gUninst.hwnd, GetTranslation("Close"), IsCurrLangRtl());
    gUninst.btnClose->onClicked = MkFnCallback(&CloseFrame);
    u32 color = GetFirstFailure() ? kColorMsgFailed : kColorMsgInstallationSuccess;
    SetMsg(GetTranslation("Tessary has been uninstalled."), color);
    ShowFirstFailure();
    InvalidateFrame();
    if (gUninst.thread) {
        WaitForSingleObject(gUninst.thread, INFINITE);
        SafeCloseHandle(&gUninst.thread);
    }
    gUninst.workerRunning = false;
}

static LRESULT CALLBACK WndProcUninstallerFrame(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT res = 0;
    // the worker is never left running behind a closed window
    if (msg == WM_CLOSE && gUninst.workerRunning) {
        return 0;
    }
    if (HandleFrameMessage(hwnd, msg, wp, lp, false, &CloseFrame, &res)) {
        return res;
    }
    if (msg == kMsgUninstallationFinished) {
        OnUninstallationFinished();
        if (gUninst.btnClose) {
            HwndSetFocus(gUninst.btnClose->hwnd);
        }
        SetForegroundWindow(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

static bool CreateUninstallerWindow() {
    char* title = str::FormatTemp(GetTranslation("Tessary %s Uninstaller"), kInstallerVersion);
    gUninst.hwnd = CreateInstallerFrameWindow(WndProcUninstallerFrame, title, 0);
    if (!gUninst.hwnd) {
        return false;
    }
    gUninst.btnUninstall = CreateDefaultButton(gUninst.hwnd, GetTranslation("Uninstall Tessary"), IsCurrLangRtl());
    gUninst.btnUninstall->onClicked = MkFnCallback(&StartUninstallation);
    return true;
}

static bool UninstallButtonEnabled() {
    return gUninst.btnUninstall && IsWindowEnabled(gUninst.btnUninstall->hwnd);
}

static void ShowInstallationNotFound() {
    log("Uninstaller: no installation to remove\n");
    if (gCli->silent) {
        return;
    }
    MessageBoxW(nullptr, ToWStrTemp(GetTranslation("Tessary installation not found.")),
                ToWStrTemp(GetTranslation("Uninstallation failed")), MB_ICONWARNING | MB_OK | MessageBoxRtlFlags());
}

static int RunUninstallerWindow() {
    if (!CreateUninstallerWindow()) {
        return 1;
    }
    SetDefaultMsg();
    CenterDialog(gUninst.hwnd);
    ShowWindow(gUninst.hwnd, SW_SHOW);
    SetForegroundWindow(gUninst.hwnd);
    int res = RunFrameMessageLoop(gUninst.hwnd, &UninstallButtonEnabled);
    if (gUninst.thread) {
        WaitForSingleObject(gUninst.thread, INFINITE);
        SafeCloseHandle(&gUninst.thread);
    }
    // the window was closed before the removal: the shell components the
    // user had stay registered (with no installation folder there is no
    // library to register)
    if (gUninst.searchFilterRegistered && gCli->installDir) {
        RegisterSearchFilter(gCli->allUsers, gCli->installDir);
    }
    if (gUninst.previewRegistered && gCli->installDir) {
        RegisterPreviewer(gCli->allUsers, gCli->installDir);
    }
    return res;
}

int RunUninstaller(Flags& flags) {
    if (!gCli) {
        gCli = &flags;
    }
    SetCurrentLangByCode(GetDefaultLangCode());
    char* logPath = nullptr;
    if (flags.log) {
        logPath = GetInstallerLogPath();
        SetLogFilePath(logPath, false);
        log("------------- Starting Tessary uninstallation\n");
    }
    str::FreePtr(&flags.installDir);
    flags.installDir = GetExistingInstallationDir();
    char* exePath = GetExePathTemp();
    logf("Running uninstaller '%s' with args '%s' for '%s'\n", exePath, ToUtf8Temp(GetCommandLineW()),
         flags.installDir ? flags.installDir : "");
    if (!file::Exists(exePath)) {
        log("Uninstaller executable doesn't exist\n");
        ShowInstallationNotFound();
        return 1;
    }
    if (flags.showHelp) {
        const char* usage =
            "uninstall.exe [/s][/d <path>]\n    \n    /s\tuninstalls %s silently (without user interaction).\n    "
            "/d\tchanges the directory from where %s will be uninstalled.";
        MessageBoxW(nullptr, ToWStrTemp(str::FormatTemp(usage, kRegAppName, kRegAppName)),
                    ToWStrTemp(str::JoinTemp(kRegAppName, " Uninstaller Usage", nullptr)), MB_ICONINFORMATION);
        return 0;
    }
    // A recorded folder that is not safely ours: nothing is removed. With no
    // folder recorded, or one that is gone, what the installation registered
    // is still removed (registry entries, shortcuts), and no file.
    if (!flags.installDir && IsRecordedInstallationRefused()) {
        ShowInstallationNotFound();
        return 1;
    }
    if (!flags.installDir) {
        log("Uninstaller: no installation folder, removing the registry entries and shortcuts\n");
    }
    // the entries and files of an installation for all users are removed
    // only by an elevated process: the copy asks for it
    if (!flags.allUsers && IsMachineInstallationRecorded()) {
        log("Uninstaller: the installation is for all users\n");
        flags.allUsers = true;
    }
    int exitCode = 0;
    if (!RelaunchMaybeElevatedFromTempDirectory(&exitCode)) {
        return exitCode;
    }
    IgnoreParentUninstaller();
    GetInstalledFileNames(gUninst.installedFiles);
    GetRecordedInstalledFileNames(gUninst.installedFiles);
    gUninst.searchFilterRegistered = IsSearchFilterInstalled();
    gUninst.previewRegistered = IsPreviewInstalled();
    if (gUninst.searchFilterRegistered) {
        log("Search filter is installed\n");
    }
    if (gUninst.previewRegistered) {
        log("Previewer is installed\n");
    }
    SetDefaultMsgText(GetTranslation("Are you sure you want to uninstall Tessary?"));
    // A silent run ends with its answer and nothing more: no window, no
    // registration again, no self-delete (its temporary copy stays).
    if (flags.silent) {
        if (!FreeInstallationSilently(flags.installDir)) {
            logf("Uninstaller: the installation is in use, nothing removed\n");
            return 1;
        }
    }
    if (gUninst.searchFilterRegistered) {
        UnRegisterSearchFilter();
    }
    if (gUninst.previewRegistered) {
        UnRegisterPreviewer();
    }
    if (flags.silent) {
        UninstallerThread();
        str::Free(logPath);
        return gUninst.success ? 0 : 1;
    }
    int res = RunUninstallerWindow();
    InitSelfDelete();
    if (logPath && file::Exists(logPath)) {
        LaunchFile(logPath);
    }
    str::Free(logPath);
    return res;
}
