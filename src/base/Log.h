// The process-wide logger. Each line goes to the debugger output (when one
// is attached), to the in-memory log, optionally to the standard output and
// a log file, and to the named pipe of an outside log viewer when one
// listens. Lines usually start with the reporting function's name and end
// with "\n". Any thread may log.
#pragma once

#include "base/Str.h"
#include "base/StrUtil.h"

class HeapAllocator;

// the pipe a log viewer listens on, and the name we greet it with
constexpr const WCHAR* kLogPipeName = L"\\\\.\\pipe\\LOCAL\\Corvane-Logger";
constexpr const char* kLogAppName = "Tessary";
// the in-memory log starts again empty once it holds more than this
constexpr u32 kMaxLogBufLen = 0xFFF80;
constexpr size_t kLogBufCapHint = 32 * 1024;
constexpr size_t kLogHeapInitialSize = 0x20000;
// a missing listener costs at most one connection attempt this often
constexpr double kLogPipeRetrySecs = 10.0;

// Guards the in-memory log, the outputs and the pipe state. Re-entrant: a
// thread that holds it may log.
extern CRITICAL_SECTION gLogCS;
// the in-memory log: null before the first line and after DestroyLogging;
// read it only under gLogCS
extern Str* gLogBuf;
extern HeapAllocator* gLogAllocator;
extern char* gLogFilePath;
extern bool gLogToStdout;
extern bool gLogShutdown;
extern bool gLogToPipe;

void log(const char* s);
void logf(const char* fmt, ...) PRINTF_LIKE(1, 2);
// the same, except that after DestroyLogging they do nothing at all
void logAlways(const char* s);
void logfAlways(const char* fmt, ...) PRINTF_LIKE(1, 2);

// to the logger pipe only; len 0 means up to the zero
void logPipe(const char* s, size_t len = 0);
void logfPipe(const char* fmt, ...) PRINTF_LIKE(1, 2);
// does not even format when pipe logging is off
void logfPipeChecked(const char* fmt, ...) PRINTF_LIKE(1, 2);
// ":v <name> size <size>\n" for a log viewer's value display
void logPipeValue(const char* name, i64 size);

// Also writes every line to the file at path (opened and closed per line).
// Set once; deleteExisting removes an earlier file first.
void SetLogFilePath(const char* path, bool deleteExisting);

// Frees the in-memory log and the log file path; afterwards only log() still
// reaches an attached debugger. Called once near the end of the program.
void DestroyLogging();

// Forgets the pipe connection and the time of the last attempt, so the next
// line connects at once.
void ResetLogPipeForTests();
