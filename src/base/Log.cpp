/*
 * Formats log lines and fans each one out under a single lock. The formatting functions go through
 * FormatAndLog to log(), which feeds the outputs in turn and ends in logPipe, or straight to
 * logPipe for pipe-only lines. gLogLockReady tells whether the lock exists, and gLogShutdown
 * whether DestroyLogging has run; log() tests both before it takes the lock. The buffer and its
 * allocator are created by the first line that gets that far.
 */
#include "base/Log.h"

#include "base/Atomic.h"
#include "base/HeapAllocator.h"
#include "base/StrConv.h"
#include "base/SysInfo.h"
#include "base/TempAllocator.h"
#include "base/ThreadPark.h"
#include "base/Timing.h"

CRITICAL_SECTION gLogCS;
Str* gLogBuf = nullptr;
HeapAllocator* gLogAllocator = nullptr;
char* gLogFilePath = nullptr;
bool gLogToStdout = false;
bool gLogShutdown = false;
bool gLogToPipe = true;

// gLogFilePath for _wfopen, converted once instead of per line
static WCHAR* gLogFilePathW = nullptr;
static HANDLE gLogPipe = INVALID_HANDLE_VALUE;
// performance counter of the last connection attempt, 0 before the first
static i64 gLogPipeLastAttempt = 0;
// false before InitLogLock and after DeleteLogLock: lines then only reach
// the debugger
static bool gLogLockReady = false;

static void DeleteLogLock() {
    // Cleared first, so that a line logged from here on turns back before it touches the deleted
    // lock.
    gLogLockReady = false;
    DeleteCriticalSection(&gLogCS);
}

// Runs before the other static initialisers (which may log); registering
// DeleteLogLock this early makes it run after their destructors.
struct InitLogLock {
    InitLogLock() {
        InitializeCriticalSection(&gLogCS);
        RegisterParkBlockingLock(&gLogCS);
        gLogLockReady = true;
        atexit(DeleteLogLock);
    }
};

#if defined(_MSC_VER)
#pragma warning(disable : 4073)
#pragma init_seg(lib)
static InitLogLock gLogLockInit;
#else
// Lower numbers run earlier, and 101 is the lowest one not reserved for the implementation.
static InitLogLock gLogLockInit __attribute__((init_priority(101)));
#endif

static bool IsValidHandle(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// true when the pipe is open (newly or still); writes the greeting on connect
static bool ConnectLogPipe(bool* connected) {
    *connected = false;
    if (IsValidHandle(gLogPipe)) {
        return true;
    }
    // After a failed attempt at 0 s, lines up to just before 10 s skip the pipe and the first one
    // from 10 s on tries again. The time counts from the attempt, not from a lost connection: a
    // pipe opened at 0 s that breaks at 60 s is reopened by the next line.
    if (gLogPipeLastAttempt != 0 && TimeStampDiffSecs(gLogPipeLastAttempt, TimeStampNow()) < kLogPipeRetrySecs) {
        return false;
    }
    gLogPipeLastAttempt = TimeStampNow();
    gLogPipe = CreateFileW(kLogPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!IsValidHandle(gLogPipe)) {
        gLogPipe = INVALID_HANDLE_VALUE;
        return false;
    }
    *connected = true;
    return true;
}

static void CloseLogPipe() {
    if (IsValidHandle(gLogPipe)) {
        CloseHandle(gLogPipe);
    }
    gLogPipe = INVALID_HANDLE_VALUE;
}

static bool WriteToLogPipe(const char* s, size_t len) {
    DWORD written = 0;
    return WriteFile(gLogPipe, s, (DWORD)len, &written, nullptr) != FALSE;
}

// a single pipe message is at most this long; longer texts are cut
constexpr size_t kMaxLogPipeMessage = 0x7FFFFFFF;

void logPipe(const char* s, size_t len) {
    if (!gLogToPipe || str::IsEmpty(s) || !gLogLockReady) {
        return;
    }
    if (len == 0) {
        len = str::Len(s);
    }
    // Also keeps the length within the DWORD that WriteToLogPipe casts it to.
    len = std::min(len, kMaxLogPipeMessage);
    EnterCriticalSection(&gLogCS);
    bool connected = false;
    if (ConnectLogPipe(&connected)) {
        DWORD mode = PIPE_READMODE_MESSAGE;
        if (!SetNamedPipeHandleState(gLogPipe, &mode, nullptr, nullptr)) {
            // Not log(), which would come back here through logPipe and fail again without end.
            // The line is still written.
            OutputDebugStringA("logPipe: SetNamedPipeHandleState() failed\n");
        }
        char greeting[64];
        bool ok = true;
        // Only a new connection is greeted, and before its first line.
        if (connected) {
            str::BufFmt(greeting, sizeof(greeting), "app: %s\n", kLogAppName);
            ok = WriteToLogPipe(greeting, str::Len(greeting));
        }
        if (!ok || !WriteToLogPipe(s, len)) {
            // the listener went away: reconnect later
            CloseLogPipe();
        }
    }
    LeaveCriticalSection(&gLogCS);
}

static void AppendToLogFile(const char* s) {
    FILE* f = _wfopen(gLogFilePathW, L"a");
    if (!f) {
        return;
    }
    fputs(s, f);
    fflush(f);
    fclose(f);
}

// The debugger is served before the checks, so it also gets lines from before the lock exists and
// after shutdown.
void log(const char* s) {
    if (!s) {
        return;
    }
    if (IsDebuggerPresent()) {
        OutputDebugStringA(s);
    }
    if (gLogShutdown || !gLogLockReady) {
        return;
    }
    EnterCriticalSection(&gLogCS);
    // a failed growth inside the logger must not be reported: the reporter logs
    AtomicIntInc(&gAllowAllocFailure);
    if (!gLogBuf) {
        gLogAllocator = new HeapAllocator(kLogHeapInitialSize);
        gLogBuf = new Str(kLogBufCapHint, gLogAllocator);
    } else if (gLogBuf->len > kMaxLogBufLen) {
        gLogBuf->Reset();
    }
    gLogBuf->Append(s);
    if (gLogToStdout) {
        fputs(s, stdout);
        fflush(stdout);
    }
    if (gLogFilePathW) {
        AppendToLogFile(s);
    }
    // Enters gLogCS a second time, which a critical section allows its owner. Holding it over all
    // outputs keeps the lines in the same order in each.
    logPipe(s, str::Len(s));
    LeaveCriticalSection(&gLogCS);
    AtomicIntDec(&gAllowAllocFailure);
}

void logAlways(const char* s) {
    if (gLogShutdown) {
        return;
    }
    log(s);
}

// formats on the C heap and hands the line to out
static void FormatAndLog(void (*out)(const char* s), const char* fmt, va_list args) {
    char* s = str::FormatV(fmt, args);
    if (s) {
        out(s);
        str::Free(s);
    }
}

static void LogLine(const char* s) {
    log(s);
}

// logPipe takes two parameters, and a default argument does not count in a function pointer's
// type, so it cannot be passed to FormatAndLog itself.
static void PipeLine(const char* s) {
    logPipe(s, 0);
}

void logf(const char* fmt, ...) {
    if (gLogShutdown) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    FormatAndLog(LogLine, fmt, args);
    va_end(args);
}

void logfAlways(const char* fmt, ...) {
    if (gLogShutdown) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    FormatAndLog(LogLine, fmt, args);
    va_end(args);
}

void logfPipe(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatAndLog(PipeLine, fmt, args);
    va_end(args);
}

void logfPipeChecked(const char* fmt, ...) {
    if (!gLogToPipe) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    FormatAndLog(PipeLine, fmt, args);
    va_end(args);
}

void logPipeValue(const char* name, i64 size) {
    char* s = str::FormatTemp(":v %s size %lld\n", name, (long long)size);
    logPipe(s, 0);
}

void SetLogFilePath(const char* path, bool deleteExisting) {
    if (!gLogLockReady) {
        return;
    }
    EnterCriticalSection(&gLogCS);
    ReportIf(gLogFilePath);
    str::ReplaceWithCopy(&gLogFilePath, path);
    str::FreePtr(&gLogFilePathW);
    gLogFilePathW = ToWStr(path);
    // Done under the lock, so no line can reach the old file between setting the path and removing
    // it.
    if (deleteExisting && path) {
        _wremove(gLogFilePathW);
    }
    LeaveCriticalSection(&gLogCS);
}

void DestroyLogging() {
    gLogShutdown = true;
    if (!gLogLockReady) {
        return;
    }
    EnterCriticalSection(&gLogCS);
    // The buffer's memory comes from gLogAllocator, so it has to go first.
    delete gLogBuf;
    gLogBuf = nullptr;
    // destroys the private heap, with any block still in it
    delete gLogAllocator;
    gLogAllocator = nullptr;
    str::FreePtr(&gLogFilePath);
    str::FreePtr(&gLogFilePathW);
    CloseLogPipe();
    LeaveCriticalSection(&gLogCS);
}

void ResetLogPipeForTests() {
    EnterCriticalSection(&gLogCS);
    CloseLogPipe();
    gLogPipeLastAttempt = 0;
    LeaveCriticalSection(&gLogCS);
}
