#include "base/FileWatcher.h"

#include "base/Atomic.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/SmallArray.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrVec.h"
#include "base/SysInfo.h"
#include "base/TempAllocator.h"
#include "base/Threading.h"

// the notification buffer of one folder
constexpr DWORD kNotifyBufferSize = 16384;

struct WatchedDir;

// an OVERLAPPED with the way back to its folder's record
struct OverlappedEx {
    OVERLAPPED overlapped;
    WatchedDir* data;
};

struct FileState {
    FILETIME time;
    i64 size;
};

struct WatchedFile {
    WatchedFile* next;
    WatchedDir* watchedDir; // null when polled
    char* filePath;
    FileChangedFunc onFileChangedCb;
    bool isManualCheck;
    // polled files; and a file whose folder was not armed yet when it was
    // subscribed, until the folder is
    FileState fileState;
    // subscribed before its folder's first read was armed: the folder's
    // arming compares the file with fileState, so that a change made
    // meanwhile is reported (no notification covers it)
    bool checkWhenArmed;
    bool ignore;
    // tells a subscription from a later one at the same address
    int id;
};

struct WatchedDir {
    WatchedDir* next;
    char* dirPath;
    HANDLE hDir;
    bool logStart;
    // the first read is armed: changes from now on are notified
    bool armed;
    OverlappedEx overlapped;
    alignas(DWORD) char buf[kNotifyBufferSize];
};

// Lock order: gFileWatcherCallbackMutex, then gFileWatcherMutex.
// gFileWatcherMutex guards the lists, every record in them and gThreadHandle.
// gFileWatcherCallbackMutex is held while callbacks run, so an unsubscriber
// on another thread waits until its callback is done; callbacks themselves
// run without gFileWatcherMutex and may subscribe and unsubscribe.
static CRITICAL_SECTION gFileWatcherMutex;
static CRITICAL_SECTION gFileWatcherCallbackMutex;
static WatchedFile* gWatchedFiles = nullptr;
static WatchedDir* gWatchedDirs = nullptr;
static HANDLE gThreadHandle = nullptr;
static HANDLE gThreadControlHandle = nullptr;
static int gFileWatcherExit = 0;
static int gNextWatchedFileId = 0;
static bool gForcePolling = false;

using FileIds = SmallArray<int>;

// Both from one look at the file, without opening it: two opens could
// straddle another program's delete or rename-over and give a state the file
// never had (reported as a change), and an open handle would make that
// program's delete or rename fail meanwhile. Zero when the file is missing.
static FileState ReadFileTimeAndSize(const char* path) {
    FileState st{};
    WIN32_FILE_ATTRIBUTE_DATA attrs{};
    if (!GetFileAttributesExW(ToWStrTemp(path), GetFileExInfoStandard, &attrs)) {
        return st;
    }
    st.time = attrs.ftLastWriteTime;
    st.size = ((i64)attrs.nFileSizeHigh << 32) | attrs.nFileSizeLow;
    return st;
}

static bool IsMissingState(const FileState& st) {
    return st.size == 0 && st.time.dwLowDateTime == 0 && st.time.dwHighDateTime == 0;
}

// Calls the callbacks of the subscriptions with these ids that still exist
// and are not ignored. Each is looked up again: an earlier callback may
// have unsubscribed it.
static void RunCallbacks(const FileIds& ids) {
    EnterCriticalSection(&gFileWatcherCallbackMutex);
    for (int id : ids) {
        FileChangedFunc fn;
        EnterCriticalSection(&gFileWatcherMutex);
        for (WatchedFile* wf = gWatchedFiles; wf; wf = wf->next) {
            if (wf->id != id) {
                continue;
            }
            if (wf->ignore) {
                logf("NotifyAboutFile: ignoring '%s'\n", wf->filePath);
            } else {
                fn = wf->onFileChangedCb;
            }
            break;
        }
        LeaveCriticalSection(&gFileWatcherMutex);
        fn.Call();
    }
    LeaveCriticalSection(&gFileWatcherCallbackMutex);
}

static void CALLBACK NotifyAboutFile(DWORD error, DWORD bytes, OVERLAPPED* overlapped);

static bool IsSameState(const FileState& a, const FileState& b) {
    return CompareFileTime(&a.time, &b.time) == 0 && a.size == b.size;
}

// At the folder's first arming: the files subscribed before it that changed
// since their subscription (a file that went away is not reported, as
// nothing notifies of a delete).
static void CollectChangedBeforeArmed(WatchedDir* wd, FileIds& ids) {
    wd->armed = true;
    for (WatchedFile* wf = gWatchedFiles; wf; wf = wf->next) {
        if (wf->watchedDir != wd || !wf->checkWhenArmed) {
            continue;
        }
        wf->checkWhenArmed = false;
        FileState st = ReadFileTimeAndSize(wf->filePath);
        if (!IsSameState(st, wf->fileState) && !IsMissingState(st)) {
            logf("FileWatcher: '%s' changed before its folder was watched\n", wf->filePath);
            ids.Append(wf->id);
        }
    }
}

static void CALLBACK StartMonitoringDirForChangesAPC(ULONG_PTR arg) {
    WatchedDir* wd = (WatchedDir*)arg;
    wd->overlapped = {};
    wd->overlapped.data = wd;
    if (wd->logStart) {
        logf("StartMonitoringDirForChangesAPC() %s\n", wd->dirPath);
    }
    DWORD filter = FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME;
    if (!ReadDirectoryChangesW(wd->hDir, wd->buf, kNotifyBufferSize, FALSE, filter, nullptr,
                               &wd->overlapped.overlapped, NotifyAboutFile)) {
        logf("StartMonitoringDirForChangesAPC: ReadDirectoryChangesW failed for '%s'\n", wd->dirPath);
        LogLastError();
    }
    // armed before the files are looked at: a change from here on is
    // notified, one before it is seen by the look (one in between by both)
    FileIds ids;
    EnterCriticalSection(&gFileWatcherMutex);
    if (!wd->armed) {
        CollectChangedBeforeArmed(wd, ids);
    }
    LeaveCriticalSection(&gFileWatcherMutex);
    RunCallbacks(ids);
}

static void StartMonitoringDirForChanges(WatchedDir* wd) {
    QueueUserAPC(StartMonitoringDirForChangesAPC, gThreadHandle, (ULONG_PTR)wd);
}

static void CALLBACK StopMonitoringDirAPC(ULONG_PTR arg) {
    WatchedDir* wd = (WatchedDir*)arg;
    // the aborted read completes with ERROR_OPERATION_ABORTED and frees wd
    if (!CancelIo(wd->hDir)) {
        LogLastError();
    }
    SafeCloseHandle(&wd->hDir);
}

static void CALLBACK SignalExitMonitoringThread(ULONG_PTR) {
    logf("SignalExitMonitoringThread\n");
    AtomicBoolSet(&gFileWatcherExit, true);
}

// the names (UTF-8) of files added, modified or renamed to, each once
static void CollectChangedNames(const WatchedDir* wd, DWORD bytes, StrVec& names) {
    const char* p = wd->buf;
    const char* end = wd->buf + std::min(bytes, kNotifyBufferSize);
    for (;;) {
        auto info = (const FILE_NOTIFY_INFORMATION*)p;
        if ((const char*)info->FileName > end) {
            break;
        }
        DWORD action = info->Action;
        if (action == FILE_ACTION_ADDED || action == FILE_ACTION_MODIFIED || action == FILE_ACTION_RENAMED_NEW_NAME) {
            char* name = ToUtf8Temp(info->FileName, info->FileNameLength / sizeof(WCHAR));
            names.AppendIfNotExists(name);
        }
        if (info->NextEntryOffset == 0) {
            break;
        }
        p += info->NextEntryOffset;
    }
}

// the subscriptions of wd whose file name is one of names
static void CollectMatchingFiles(const WatchedDir* wd, const StrVec& names, FileIds& ids) {
    for (const char* name : names) {
        int nMatches = 0;
        for (WatchedFile* wf = gWatchedFiles; wf; wf = wf->next) {
            if (wf->watchedDir != wd || !str::EqI(path::GetBaseNameNoFree(wf->filePath), name)) {
                continue;
            }
            logf("NotifyAboutFile(): i=%d '%s' '%s'\n", nMatches++, wf->filePath, name);
            ids.Append(wf->id);
        }
    }
}

// The completion routine of ReadDirectoryChangesW, run on the watcher
// thread during its alertable wait.
static void CALLBACK NotifyAboutFile(DWORD error, DWORD bytes, OVERLAPPED* overlapped) {
    FileIds ids;
    EnterCriticalSection(&gFileWatcherMutex);
    WatchedDir* wd = ((OverlappedEx*)overlapped)->data;
    ReportIf(wd != wd->overlapped.data);
    if (error == ERROR_OPERATION_ABORTED) {
        // the folder's last subscriber left
        str::Free(wd->dirPath);
        free(wd);
        LeaveCriticalSection(&gFileWatcherMutex);
        return;
    }
    wd->logStart = false;
    if (bytes > 0) {
        StrVec names;
        CollectChangedNames(wd, bytes, names);
        CollectMatchingFiles(wd, names, ids);
    }
    // 0 bytes: the buffer overflowed and nothing was recorded; re-arm only
    StartMonitoringDirForChanges(wd);
    LeaveCriticalSection(&gFileWatcherMutex);
    RunCallbacks(ids);
}

// compares each polled file with its last state; a file that went away is
// not reported (its return is)
static void PollFiles() {
    FileIds ids;
    EnterCriticalSection(&gFileWatcherMutex);
    for (WatchedFile* wf = gWatchedFiles; wf; wf = wf->next) {
        if (!wf->isManualCheck) {
            continue;
        }
        FileState st = ReadFileTimeAndSize(wf->filePath);
        if (IsSameState(st, wf->fileState)) {
            continue;
        }
        // the state is kept even while ignored, so our own write is not
        // reported once the flag is cleared
        wf->fileState = st;
        if (!IsMissingState(st)) {
            ids.Append(wf->id);
        }
    }
    LeaveCriticalSection(&gFileWatcherMutex);
    RunCallbacks(ids);
}

static bool HasPolledFiles() {
    EnterCriticalSection(&gFileWatcherMutex);
    bool res = false;
    for (WatchedFile* wf = gWatchedFiles; wf && !res; wf = wf->next) {
        res = wf->isManualCheck;
    }
    LeaveCriticalSection(&gFileWatcherMutex);
    return res;
}

static void FileWatcherThread() {
    for (;;) {
        ResetTempAllocator();
        if (AtomicBoolGet(&gFileWatcherExit)) {
            logf("FileWatcherThread: exiting\n");
            return;
        }
        DWORD timeout = HasPolledFiles() ? kFileWatcherPollMs : INFINITE;
        DWORD res = WaitForMultipleObjectsEx(1, &gThreadControlHandle, FALSE, timeout, TRUE);
        if (res == WAIT_TIMEOUT) {
            PollFiles();
        } else if (res == WAIT_OBJECT_0) {
            ResetEvent(gThreadControlHandle);
        } else if (res != WAIT_IO_COMPLETION) {
            logf("FileWatcherThread(): n=%d\n", (int)res);
            ReportIf(true);
        }
    }
}

void FileWatcherInit() {
    InitializeCriticalSection(&gFileWatcherMutex);
    InitializeCriticalSection(&gFileWatcherCallbackMutex);
    AtomicBoolSet(&gFileWatcherExit, false);
}

void FileWatcherSetForcePolling(bool force) {
    EnterCriticalSection(&gFileWatcherMutex);
    gForcePolling = force;
    LeaveCriticalSection(&gFileWatcherMutex);
}

static void StartThreadIfNeeded() {
    if (gThreadHandle) {
        return;
    }
    logf("FileWatcherSubscribe: starting a thread\n");
    gThreadControlHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gThreadHandle = StartThread(MkFnCallback(FileWatcherThread));
}

// the monitored record of the folder, made (and armed) when new; null when
// the folder cannot be opened
static WatchedDir* GetOrNewWatchedDir(const char* dirPath) {
    for (WatchedDir* wd = gWatchedDirs; wd; wd = wd->next) {
        if (str::EqI(wd->dirPath, dirPath)) {
            return wd;
        }
    }
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(ToWStrTemp(dirPath), FILE_LIST_DIRECTORY, share, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (!IsValidHandle(h)) {
        return nullptr;
    }
    WatchedDir* wd = (WatchedDir*)calloc(1, sizeof(WatchedDir));
    if (!wd) {
        CloseHandle(h);
        return nullptr;
    }
    wd->dirPath = str::Dup(dirPath);
    wd->hDir = h;
    wd->logStart = true;
    wd->next = gWatchedDirs;
    gWatchedDirs = wd;
    StartMonitoringDirForChanges(wd);
    return wd;
}

WatchedFile* FileWatcherSubscribe(const char* path, const FileChangedFunc& onChanged, bool watchNetworkPaths) {
    if (!file::Exists(path)) {
        logf("FileWatcherSubscribe: path='%s' doesn't exist\n", path);
        return nullptr;
    }
    EnterCriticalSection(&gFileWatcherMutex);
    StartThreadIfNeeded();
    bool notify = !gForcePolling && path::IsOnNtfsOrRefsVolume(path);
    if (!notify && path::IsNetworkPath(path) && !watchNetworkPaths) {
        LeaveCriticalSection(&gFileWatcherMutex);
        return nullptr;
    }
    WatchedDir* wd = nullptr;
    if (notify) {
        wd = GetOrNewWatchedDir(path::GetDirTemp(path));
        if (!wd) {
            LeaveCriticalSection(&gFileWatcherMutex);
            return nullptr;
        }
    }
    WatchedFile* wf = (WatchedFile*)calloc(1, sizeof(WatchedFile));
    wf->filePath = str::Dup(path);
    wf->onFileChangedCb = onChanged;
    wf->watchedDir = wd;
    wf->isManualCheck = !notify;
    wf->id = ++gNextWatchedFileId;
    wf->next = gWatchedFiles;
    gWatchedFiles = wf;
    // Changes made after we return must be seen. Nobody waits for a new
    // folder's first read to be armed (the watcher thread may be starting
    // meanwhile, and the caller is often the UI thread opening a document):
    // the arming compares the file with its state now instead.
    wf->checkWhenArmed = wd && !wd->armed;
    if (wf->isManualCheck || wf->checkWhenArmed) {
        wf->fileState = ReadFileTimeAndSize(path);
    }
    if (wf->isManualCheck) {
        // the thread starts polling
        SetEvent(gThreadControlHandle);
    }
    LeaveCriticalSection(&gFileWatcherMutex);
    return wf;
}

template <typename T>
static bool Unlink(T** list, T* el) {
    for (T** p = list; *p; p = &(*p)->next) {
        if (*p == el) {
            *p = el->next;
            return true;
        }
    }
    return false;
}

static bool IsDirUsed(const WatchedDir* wd) {
    for (WatchedFile* wf = gWatchedFiles; wf; wf = wf->next) {
        if (wf->watchedDir == wd) {
            return true;
        }
    }
    return false;
}

void FileWatcherUnsubscribe(WatchedFile* wf) {
    if (!wf) {
        return;
    }
    ReportIf(!gThreadHandle);
    EnterCriticalSection(&gFileWatcherCallbackMutex);
    EnterCriticalSection(&gFileWatcherMutex);
    bool ok = Unlink(&gWatchedFiles, wf);
    ReportIf(!ok);
    WatchedDir* wd = wf->watchedDir;
    if (wf->isManualCheck) {
        SetEvent(gThreadControlHandle);
    } else if (wd && !IsDirUsed(wd)) {
        ok = Unlink(&gWatchedDirs, wd);
        ReportIf(!ok);
        QueueUserAPC(StopMonitoringDirAPC, gThreadHandle, (ULONG_PTR)wd);
    }
    str::Free(wf->filePath);
    free(wf);
    LeaveCriticalSection(&gFileWatcherMutex);
    LeaveCriticalSection(&gFileWatcherCallbackMutex);
}

void FileWatcherSetIgnore(WatchedFile* wf, bool ignore) {
    if (!wf) {
        return;
    }
    EnterCriticalSection(&gFileWatcherMutex);
    wf->ignore = ignore;
    LeaveCriticalSection(&gFileWatcherMutex);
}

void FileWatcherWaitForShutdown() {
    if (!gThreadHandle) {
        return;
    }
    ReportIf(gWatchedFiles != nullptr);
    ReportIf(gWatchedDirs != nullptr);
    QueueUserAPC(SignalExitMonitoringThread, gThreadHandle, 0);
    if (WaitForSingleObject(gThreadHandle, kFileWatcherShutdownMs) == WAIT_TIMEOUT) {
        logf("FileWatcherWaitForShutdown: thread didn't exit in 5 seconds\n");
    }
    SafeCloseHandle(&gThreadHandle);
    SafeCloseHandle(&gThreadControlHandle);
    DeleteCriticalSection(&gFileWatcherCallbackMutex);
    DeleteCriticalSection(&gFileWatcherMutex);
}
