#include "base/Launch.h"

#include <shellapi.h>
#include <shlobj.h>

#include "base/CmdLineArgsIter.h"
#include "base/File.h"
#include "base/InputBounds.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/SysInfo.h"
#include "base/Url.h"

// The shell copies what it is asked to open into buffers of its own, not all
// of them checked: a web address, a path and the command line they make
// together are bounded first.
static bool IsShellArgInBounds(const char* path, const char* params) {
    bool isUrl = url::IsAbsolute(path) && !(str::Len(path) > 1 && path[1] == ':');
    bool pathOk = isUrl ? IsUrlInBounds(path) : IsPathInBounds(path, kMaxShortPathCch);
    return pathOk && Utf16Len(path) + Utf16Len(params) + 3 < kMaxCmdLineCch;
}

bool LaunchFile(const char* path, const char* params, const char* verb, bool hide) {
    if (str::IsEmpty(path)) {
        return false;
    }
    if (!IsShellArgInBounds(path, params)) {
        logf("LaunchFile: %d characters and %d of parameters are too long, not launched\n", (int)Utf16Len(path),
             (int)Utf16Len(params));
        return false;
    }
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof(sei);
    sei.fMask = SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = ToWStrTemp(verb);
    sei.lpFile = ToWStrTemp(path);
    sei.lpParameters = ToWStrTemp(params);
    sei.nShow = hide ? SW_HIDE : SW_SHOWNORMAL;
    if (ShellExecuteExW(&sei)) {
        logf("LaunchFileShell: launched '%s'\n", path);
        return true;
    }
    DWORD err = GetLastError();
    logf("LaunchFile: ShellExecuteExW path: '%s' params: '%s' verb: '%s'\n", path, params ? params : "(null)",
         verb ? verb : "(null)");
    LogLastError(err);
    return false;
}

bool OpenFileOrUrl(const char* pathOrUrl) {
    return LaunchFile(pathOrUrl, nullptr, "open", false);
}

bool LaunchFileElevated(const char* path, const char* params) {
    return LaunchFile(path, params, "runas", false);
}

// CreateProcessW may write into the command line, so it gets its own copy
static HANDLE CreateProcessWith(const WCHAR* appName, const char* cmdLine, const char* currDir, DWORD flags) {
    if (!IsCmdLineInBounds(cmdLine) || !IsPathInBounds(currDir, kMaxShortPathCch)) {
        logf("CreateProcessWith: a command line of %d characters is too long\n", (int)Utf16Len(cmdLine));
        return nullptr;
    }
    WCHAR* cmdLineW = str::DupTemp(ToWStrTemp(cmdLine));
    if (!cmdLineW) {
        return nullptr;
    }
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(appName, cmdLineW, nullptr, nullptr, FALSE, flags, nullptr, ToWStrTemp(currDir), &si, &pi)) {
        return nullptr;
    }
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

HANDLE LaunchProcess(const char* cmdLine, const char* currDir, DWORD flags) {
    return CreateProcessWith(nullptr, cmdLine, currDir, flags);
}

char* BuildCmdLineTemp(const char* exe, const StrVec& args) {
    // a path cannot contain a quote, so plain quotes suffice for the program
    Str cmd;
    cmd.Append("\"");
    cmd.Append(exe);
    cmd.Append("\"");
    for (const char* arg : args) {
        const char* plain = arg ? arg : "";
        const char* quoted = QuoteCmdLineArg(plain);
        cmd.Append(" ");
        cmd.Append(quoted);
        if (quoted != plain) {
            str::Free(quoted);
        }
    }
    return str::DupTemp(cmd.Get());
}

HANDLE LaunchExeGetProcess(const char* exe, const StrVec& args) {
    return CreateProcessWith(ToWStrTemp(exe), BuildCmdLineTemp(exe, args), nullptr, 0);
}

bool LaunchExe(const char* exe, const StrVec& args) {
    HANDLE h = LaunchProcess(BuildCmdLineTemp(exe, args));
    bool ok = h != nullptr;
    SafeCloseHandle(&h);
    return ok;
}

// Explorer in the Windows folder, or null when it is not there
static char* ExplorerPathTemp() {
    WCHAR winDir[MAX_PATH];
    UINT n = GetWindowsDirectoryW(winDir, dimof(winDir));
    if (n == 0 || n >= dimof(winDir)) {
        return nullptr;
    }
    char* explorer = path::JoinTemp(ToUtf8Temp(winDir), "explorer.exe");
    return file::Exists(explorer) ? explorer : nullptr;
}

void RunNonElevated(const char* exe) {
    if (!file::Exists(exe)) {
        logf("RunNonElevated: file '%s' doesn't exist\n", exe);
        return;
    }
    logf("RunNonElevated: '%s'\n", exe);
    // Explorer runs unelevated, and so does what it starts
    const char* cmdLine = exe;
    if (char* explorer = ExplorerPathTemp()) {
        StrVec args;
        args.Append(exe);
        cmdLine = BuildCmdLineTemp(explorer, args);
    }
    HANDLE h = LaunchProcess(cmdLine);
    SafeCloseHandle(&h);
}

// "C:\\" or "C:" (a drive's root, which lies in no folder)
static bool IsDriveRoot(const char* path) {
    size_t n = str::Len(path);
    return (n == 2 || n == 3) && path[1] == ':' && (n == 2 || path[2] == '\\');
}

char* ExplorerItemPathTemp(const char* path) {
    char* item = str::DupTemp(path);
    size_t n = str::Len(item);
    // a folder named with a final separator is the same folder
    while (n > 1 && (item[n - 1] == '\\' || item[n - 1] == '/') && !IsDriveRoot(item)) {
        item[--n] = 0;
    }
    return item;
}

char* ExplorerSelectCmdLineTemp(const char* explorer, const char* path) {
    // Explorer reads its own command line: a backslash right before the
    // closing quote would escape it, so the item never ends in one
    return str::FormatTemp("\"%s\" /select,\"%s\"", explorer, ExplorerItemPathTemp(path));
}

// the item's folder is a drive's root ("C:\\windows")
static bool LiesInDriveRoot(const char* item) {
    const char* sep = str::FindCharLast(item, '\\');
    return sep && sep - item == 2 && item[1] == ':';
}

void SelectFileInExplorer(const char* path) {
    if (str::IsEmpty(path)) {
        return;
    }
    char* item = ExplorerItemPathTemp(path);
    if (IsDriveRoot(item)) {
        // a drive lies in no folder to select it in: it is opened
        LaunchFile(item, nullptr, "open");
        return;
    }
    // The shell's own way, except for an item in a drive's root: some
    // shells (Wine's) start Explorer on that root quoted as "C:\", whose
    // backslash escapes the quote. Explorer is told itself then.
    if (!LiesInDriveRoot(item)) {
        PIDLIST_ABSOLUTE pidl = ILCreateFromPathW(ToWStrTemp(item));
        if (pidl) {
            SHOpenFolderAndSelectItems(pidl, 0, nullptr, 0);
            ILFree(pidl);
            return;
        }
    }
    if (char* explorer = ExplorerPathTemp()) {
        HANDLE h = LaunchProcess(ExplorerSelectCmdLineTemp(explorer, item));
        SafeCloseHandle(&h);
    }
}

void AddToRecentDocs(const char* path) {
    SHAddToRecentDocs(SHARD_PATHW, ToWStrTemp(path));
}
