/*
 * Finds out through a named file mapping whether this process is the first instance, and hands a
 * later start's documents to the running one as command strings. FindRunningInstance either claims
 * the mapping or looks for a frame window of the process whose id it holds.
 * SendOpenCmdsToRunningInstance then has BuildOpenCmds write the commands and SendDdeCommand
 * deliver them, by WM_COPYDATA when there is a window and by DDE otherwise. The one shared state
 * is gInstanceMapping: the open handle keeps the name in existence, so the first instance holds it
 * until CloseRunningInstanceMarker.
 */
#include "app/dde/SingleInstance.h"

#include "base/DdeClient.h"
#include "base/Log.h"
#include "base/MurmurHash.h"
#include "base/Path.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "core/AppDataDir.h"
#include "app/dde/DdeServer.h"
#include "app/startup/Flags.h"
#include "app/startup/ModeSeams.h"

namespace {

// a second start looks this often for the first instance's window, which
// may still be on its way
constexpr int kFindInstanceTries = 4;
constexpr DWORD kFindInstanceRetryMs = 100;
constexpr const WCHAR* kFrameWindowClass = L"TESSARY_FRAME";
// how long a WM_COPYDATA waits for the receiver to run the commands
constexpr UINT kCopyDataTimeoutMs = kDdeExecuteTimeoutMs;

// kept for the whole run by the first instance
HANDLE gInstanceMapping = nullptr;

struct FindFrameOfProcess {
    DWORD pid = 0;
    HWND found = nullptr;
};

BOOL CALLBACK FindFrameOfProcessProc(HWND hwnd, LPARAM lp) {
    auto* find = (FindFrameOfProcess*)lp;
    WCHAR cls[64] = {};
    GetClassNameW(hwnd, cls, dimof(cls));
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // Both tests are needed: a process can own other top-level windows, and a frame of the same
    // class can belong to an instance with another data folder.
    if (pid == find->pid && str::Eq(cls, kFrameWindowClass)) {
        find->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// one attempt; *retry when another attempt may find the window
HWND TryFindRunningInstance(bool* retry) {
    *retry = true;
    WCHAR* name = ToWStrTemp(GetInstanceMappingNameTemp());
    // One call creates the mapping or opens the existing one, so two starts at the same moment
    // cannot both take themselves for the first.
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), name);
    if (!h) {
        return nullptr;
    }
    // Read before the next API call can overwrite it: only the last error tells an opened mapping
    // from a new one.
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    auto* pid = (DWORD*)MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(DWORD));
    if (!pid) {
        CloseHandle(h);
        return nullptr;
    }
    if (!existed) {
        *pid = GetCurrentProcessId();
        // Only the view goes; the handle stays open in gInstanceMapping, and with it the name and
        // the stored id.
        UnmapViewOfFile(pid);
        gInstanceMapping = h;
        *retry = false;
        return nullptr;
    }
    FindFrameOfProcess find;
    find.pid = *pid;
    UnmapViewOfFile(pid);
    // A second start must not keep the mapping alive, or the name would outlast the first
    // instance.
    CloseHandle(h);
    EnumWindows(FindFrameOfProcessProc, (LPARAM)&find);
    if (find.found) {
        // Windows restricts which process may bring its window to the front; this start passes its
        // own permission on to the running instance.
        AllowSetForegroundWindow(find.pid);
        *retry = false;
    }
    return find.found;
}

// text may go between the quotes of a command argument
bool IsQuotable(const char* s) {
    return s && !strchr(s, '"');
}

} // namespace

char* GetInstanceMappingNameTemp() {
    // The data folder is part of the key, so one executable run with two data folders has two
    // independent first instances. Hashing also keeps backslashes out of the name, which Windows
    // does not allow there.
    char* key = str::JoinTemp(GetExePathTemp(), "|", GetAppDataDirTemp());
    return str::FormatTemp("Tessary-%08x", MurmurHashStrI(key));
}

// Null means either that this process is now the first instance, or that no window turned up in 4
// attempts with 3 pauses of 100 ms. Each attempt opens the mapping afresh, so if the other
// instance ends meanwhile, this one can take its place.
HWND FindRunningInstance() {
    for (int i = 0; i < kFindInstanceTries; i++) {
        if (i > 0) {
            Sleep(kFindInstanceRetryMs);
        }
        bool retry = false;
        HWND hwnd = TryFindRunningInstance(&retry);
        if (!retry) {
            return hwnd;
        }
    }
    log("FindRunningInstance: no window of the running instance found\n");
    return nullptr;
}

void CloseRunningInstanceMarker() {
    if (gInstanceMapping) {
        CloseHandle(gInstanceMapping);
        gInstanceMapping = nullptr;
    }
}

bool SendDdeCommand(const char* cmd, HWND hwnd) {
    WCHAR* ws = ToWStrTemp(cmd);
    if (!ws) {
        return false;
    }
    if (hwnd) {
        COPYDATASTRUCT cds = {};
        cds.dwData = kCopyDataCommandTag;
        // The size is in bytes and includes the terminator, which CommandFromCopyData insists on:
        // two characters make (2 + 1) * 2 = 6 bytes.
        cds.cbData = (DWORD)((str::Len(ws) + 1) * sizeof(WCHAR));
        cds.lpData = ws;
        // Starts at 0 so that a send that fails reads as not taken.
        DWORD_PTR res = 0;
        LRESULT delivered =
            SendMessageTimeoutW(hwnd, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_ABORTIFHUNG, kCopyDataTimeoutMs, &res);
        if (res != 0) {
            return true;
        }
        // A busy instance still runs the commands once it gets to them: sent
        // again by DDE (or opened here) they would run twice. They count as
        // taken.
        if (!delivered && GetLastError() == ERROR_TIMEOUT) {
            log("SendDdeCommand: the running instance did not answer in time\n");
            return true;
        }
    }
    // Reached without a window, after an answer of 0, or when the send failed for a reason other
    // than the timeout.
    return DDEExecute(kDdeServerName, kDdeTopicName, ws);
}

char* BuildOpenCmds(const char* path, const Flags& flags, bool isFirst) {
    char* fullPath = path::NormalizeGivenPath(path);
    if (!IsQuotable(fullPath)) {
        logf("BuildOpenCmds: '%s' cannot be sent\n", path);
        return nullptr;
    }
    const char* p = fullPath;
    Str cmd;
    // Page 5 of C:\a.pdf with no other option gives [Open("C:\a.pdf", 0, 1,
    // 0)][GotoPage("C:\a.pdf", 5)].
    cmd.AppendFmt("[Open(\"%s\", %d, 1, 0)]", p, flags.inNewWindow ? 2 : 0);
    if (isFirst && flags.destName) {
        if (IsQuotable(flags.destName)) {
            cmd.AppendFmt("[GotoNamedDest(\"%s\", \"%s\")]", p, flags.destName);
        } else {
            log("BuildOpenCmds: a destination name with '\"' is not sent\n");
        }
    } else if (isFirst && flags.pageNumber > 0) {
        cmd.AppendFmt("[GotoPage(\"%s\", %d)]", p, flags.pageNumber);
    }
    // -1 in both coordinates means no scroll position; if just one is set, the other is sent as
    // -1.
    bool hasScroll = flags.startScroll.x != -1 || flags.startScroll.y != -1;
    if (isFirst && (flags.startView != DisplayMode::Automatic || flags.startZoom != kInvalidZoom || hasScroll)) {
        cmd.AppendFmt("[SetView(\"%s\", \"%s\", %.2f, %d, %d)]", p, DisplayModeToString(flags.startView),
                      flags.startZoom, flags.startScroll.x, flags.startScroll.y);
    }
    if (flags.forwardSearchOrigin && flags.forwardSearchLine) {
        char* src = path::Normalize(flags.forwardSearchOrigin);
        if (IsQuotable(src)) {
            cmd.AppendFmt("[ForwardSearch(\"%s\", \"%s\", %d, 0, 0, 1)]", p, src, flags.forwardSearchLine);
        } else {
            log("BuildOpenCmds: a source path with '\"' is not sent\n");
        }
    }
    if (flags.search) {
        if (IsQuotable(flags.search)) {
            cmd.AppendFmt("[Search(\"%s\",\"%s\")]", p, flags.search);
        } else {
            log("BuildOpenCmds: a search text with '\"' is not sent\n");
        }
    }
    // The copy outlives the local Str; the caller frees it.
    return str::Dup(cmd.Get());
}

bool SendOpenCmdsToRunningInstance(HWND hwnd, const char* path, const Flags& flags, bool isFirst) {
    char* cmd = BuildOpenCmds(path, flags, isFirst);
    if (!cmd) {
        // nothing another process could be told: not a failure of the send
        return true;
    }
    logf("SendOpenCmdsToRunningInstance: '%s'\n", cmd);
    // Without a window SendDdeCommand goes straight to DDE.
    bool ok = SendDdeCommand(cmd, flags.reuseDdeInstance ? nullptr : hwnd);
    if (!ok) {
        logf("SendOpenCmdsToRunningInstance: not taken for '%s'\n", path);
    }
    str::Free(cmd);
    return ok;
}
