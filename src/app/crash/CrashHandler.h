// The crash handler: on an unhandled exception, a heap corruption or an
// abort it writes a minidump and a text report into the crash-information
// folder, tells the user and ends the process with exit code 1. Nothing
// leaves the machine: this build has no crash-report server.
#pragma once

#include "base/BaseUtil.h"
// the crash-information folder and the build tag
#include "core/AppDataDir.h"

// the crashing thread waits at most this long for the dump and the report
constexpr DWORD kCrashDumpWaitMs = 60 * 1000;
// the dump thread gets this long to end when the handler is uninstalled
constexpr DWORD kCrashUninstallWaitMs = 1000;
constexpr size_t kCrashHeapInitialSize = 0x20000;
constexpr size_t kCrashReportCapHint = 16384;
constexpr size_t kCrashInfoCapHint = 1024;
constexpr DWORD kStatusHeapCorruption = 0xC0000374;
constexpr u32 kCrashExitCode = 1;

// where the system-information block reads the processor, the machine and
// the display adapters
constexpr const char* kCpuKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor";
constexpr const char* kFirstCpuKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const char* kBiosKey = "HARDWARE\\DESCRIPTION\\System\\BIOS";
constexpr const char* kDisplayClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

// what a user who asked to see the crash report is shown beside it
constexpr const WCHAR* kCrashReportHelpUrl = L"https://www.tessary.example/docs/crash-reports/";

constexpr const char* kCrashDumpFileName = "tessarycrash.dmp";
constexpr const char* kCrashTextFileName = "tessarycrash.txt";
// any value (also empty) asks for a full dump
constexpr const WCHAR* kFullDumpEnvVar = L"TESSARY_FULLDUMP";

// Once, at start-up; all three paths UTF-8. Under Wine it installs nothing
// (unless a test asks for it).
// settingsPath: the settings file whose options (never its file list) go into
// the report; may be null.
void InstallCrashHandler(const char* crashDumpPath, const char* crashFilePath, const char* symDir,
                         const char* settingsPath = nullptr);
// Restores the previous handlers and frees everything; at exit.
void UninstallCrashHandler();
// the folder that receives debug symbols, also their search path; null
// before InstallCrashHandler was given one
const char* CrashHandlerSymbolsDir();
bool CrashHandlerCanUseNet();

class Str;
// The first lines of the crash text: the crash file, the executable with
// its size and signer, how it runs and its version.
void WriteCrashInfoHeader(Str& s);
// The crash part of _uploadDebugReport: builds and saves the crash report,
// at most once per run.
void SubmitCrashReport(const char* condition, bool captureCallstack);

// Crashes the process on purpose with an access violation (the
// "-crash-on-open" test of the crash handler). Never returns.
[[noreturn]] void CrashMe();

namespace crashhandler {
// the process runs under Wine (its ntdll says so)
bool IsRunningUnderWine();
// tests: install under Wine too, and show no message box after a crash
extern bool gInstallUnderWineForTests;
extern bool gShowMessageAfterCrash;
// how long the crashing thread waits for the dump and the report: tests on
// a loaded machine, where a report under Wine can take minutes, wait longer
extern DWORD gDumpWaitMs;
// the system's message box and shell open, after a crash; tests record
// what they are asked instead of opening it
extern int (*gShowMessageBox)(const WCHAR* text, const WCHAR* caption, UINT flags);
extern void (*gShellOpen)(const WCHAR* what);
bool IsInstalled();
} // namespace crashhandler
