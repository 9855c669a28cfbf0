// Finding the processes that hold an installation, and ending our own
// executable's processes. Nothing else is ever ended: another program that
// holds a file of the installation is listed and the user closes it.
#include "app/installer/InstallerCommon.h"

#include <tlhelp32.h>

#include "core/Translations.h"
#include "app/installer/InstallerRegistry.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"

// how long a process may take to end after TerminateProcess
constexpr DWORD kKillWaitMs = 10000;

struct ReadableName {
    const char* exe;
    const char* shown;
};
static const ReadableName kReadableNames[] = {
    {"Tessary.exe", "Tessary"},
    {"plugin-container.exe", "Mozilla Firefox"},
    {"chrome.exe", "Google Chrome"},
    {"prevhost.exe", "Windows Explorer"},
    {"dllhost.exe", "Windows Explorer"},
};

const char* ReadableProcessName(const char* name) {
    const char* base = path::GetBaseNameNoFree(name);
    for (const ReadableName& r : kReadableNames) {
        if (str::EqI(base, r.exe)) {
            return r.shown;
        }
    }
    return base;
}

// The readable name of every entry; two entries of the same name stay two,
// told apart by their process ids.
char* JoinProcessNamesTemp(const StrVec& list) {
    Str s;
    int n = list.Size();
    for (int i = 0; i < n; i++) {
        if (i > 0) {
            s.Append(i == n - 1 ? " and " : ", ");
        }
        const char* entry = list.At(i);
        const char* paren = str::FindCharLast(entry, '(');
        char* exe = str::DupTemp(entry, paren && paren > entry ? (size_t)(paren - entry - 1) : str::Len(entry));
        s.Append(ReadableProcessName(exe));
        if (paren) {
            s.Append(" ");
            s.Append(paren);
        }
    }
    return str::DupTemp(s.Get());
}

// one of the process's modules is one of the files
static bool ProcessHasModule(DWORD pid, const char** files, int nFiles) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid);
    if (snap == INVALID_HANDLE_VALUE) {
        return false;
    }
    MODULEENTRY32W me{};
    me.dwSize = sizeof(me);
    bool found = false;
    for (BOOL ok = Module32FirstW(snap, &me); ok && !found; ok = Module32NextW(snap, &me)) {
        char* modPath = ToUtf8Temp(me.szExePath);
        for (int i = 0; i < nFiles && !found; i++) {
            found = str::EqI(modPath, files[i]) || path::IsSame(modPath, files[i]);
        }
    }
    CloseHandle(snap);
    return found;
}

static DWORD gIgnoredProcessId = 0;

void SetProcessToIgnore(DWORD pid) {
    gIgnoredProcessId = pid;
}

// calls fn(pid, exeName) for every other process holding one of the files
template <typename Fn>
static bool ForProcessesWithModules(const char** files, int nFiles, Fn fn) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD self = GetCurrentProcessId();
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof(pe);
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
        if (pe.th32ProcessID == 0 || pe.th32ProcessID == self || pe.th32ProcessID == gIgnoredProcessId) {
            continue;
        }
        if (ProcessHasModule(pe.th32ProcessID, files, nFiles)) {
            fn(pe.th32ProcessID, ToUtf8Temp(pe.szExeFile));
        }
    }
    CloseHandle(snap);
    return true;
}

void ProcessesUsingInstallation(const char* installDir, StrVec& out) {
    log("ProcessesUsingInstallation()\n");
    if (str::IsEmpty(installDir)) {
        return;
    }
    const char* files[3] = {
        path::JoinTemp(installDir, kInstalledExeName),
        path::JoinTemp(installDir, kLibmupdfName),
        path::JoinTemp(installDir, kBrowserPluginDllName),
    };
    ForProcessesWithModules(files, 3, [&out](DWORD pid, const char* exe) {
        out.Append(str::FormatTemp("%s (%d)", exe, (int)pid));
    });
}

// Longest image path read back from a process; a longer one is not ours.
constexpr DWORD kMaxImagePathChars = 1024;

// The image the opened process runs is exePath.
static bool ProcessImageIs(HANDLE h, const char* exePath) {
    WCHAR buf[kMaxImagePathChars];
    DWORD cch = dimof(buf);
    if (!QueryFullProcessImageNameW(h, 0, buf, &cch)) {
        logf("ProcessImageIs: no image path (%d)\n", (int)GetLastError());
        return false;
    }
    char* image = ToUtf8Temp(buf, cch);
    if (str::EqI(image, exePath) || path::IsSame(image, exePath)) {
        return true;
    }
    logf("ProcessImageIs: the process runs '%s'\n", image);
    return false;
}

bool EndProcessRunningExe(DWORD pid, const char* exePath, bool wait) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!h) {
        return false;
    }
    // The id came from a list taken a moment ago: the process may have ended
    // since and its id gone to another program. The handle pins the process,
    // so what it runs is checked on the handle itself before it is ended.
    bool ok = ProcessImageIs(h, exePath) && TerminateProcess(h, 0);
    if (ok && wait) {
        WaitForSingleObject(h, kKillWaitMs);
    }
    CloseHandle(h);
    return ok;
}

unsigned KillProcessesWithModule(const char* modulePath, bool waitUntilTerminated) {
    logf("KillProcessesWithModule: '%s'\n", modulePath);
    unsigned killed = 0;
    const char* files[1] = {modulePath};
    // every process ended is named in the log: when a program goes away
    // during an installation, the log tells whether we ended it
    bool listed = ForProcessesWithModules(files, 1, [&](DWORD pid, const char* exe) {
        logf("KillProcWithIdAndModule() processId=%d, modulePath=%s\n", (int)pid, modulePath);
        if (EndProcessRunningExe(pid, modulePath, waitUntilTerminated)) {
            killed++;
            logf("  killed process with id %d\n", (int)pid);
        } else {
            logf("KillProcessesWithModule: could not end %s (%d)\n", exe, (int)pid);
        }
    });
    if (!listed) {
        return (unsigned)-1;
    }
    if (killed > 0) {
        HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
        if (tray) {
            UpdateWindow(tray);
        }
        UpdateWindow(GetDesktopWindow());
    }
    return killed;
}

static StrVec gProcessesHoldingInstallation;

bool CheckInstallUninstallPossible(HWND hwnd, bool silent) {
    logf("CheckInstallUninstallPossible(silent=%d)\n", silent);
    gProcessesHoldingInstallation.Reset();
    char* dir = GetExistingInstallationDir();
    ProcessesUsingInstallation(dir, gProcessesHoldingInstallation);
    str::Free(dir);
    bool possible = gProcessesHoldingInstallation.Size() == 0;
    if (possible) {
        SetDefaultMsg();
    } else {
        char* names = JoinProcessNamesTemp(gProcessesHoldingInstallation);
        SetMsg(str::FormatTemp(GetTranslation("Please close %s to proceed!"), names), kColorMsgFailed);
        if (!silent) {
            MessageBeep(MB_ICONWARNING);
        }
    }
    if (hwnd) {
        HwndRepaintNow(hwnd);
    }
    return possible;
}
