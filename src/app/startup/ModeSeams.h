// The command-line modes whose work lives elsewhere (printing, the pipe
// servers, installer and uninstaller, self-update, render and benchmark
// tools, stress test, single instance and DDE, crash handler, update
// check). Each is one small function here that logs and returns a clear
// result until its implementation replaces the body.
#pragma once

#include "base/BaseUtil.h"
#include "app/devtools/Benchmark.h"

struct Flags;

// the exit code of a mode this build does not carry
constexpr int kExitCodeModeNotAvailable = 2;

void InstallCrashHandler();
int RunStoreInstaller(Flags& flags);
int RunInstaller(Flags& flags);
int RunUninstaller(Flags& flags);
int RunPreviewPipeServer(const char* pipeName);
int RunIFilterPipeServer(const char* pipeName);
int RunTestPreviewPipe(const char* path);
// the executable carries the installer's payload
bool HasInstallerPayload();
int RunRenderTool(Flags& flags);
void RunBenchmarks(Flags& flags);
// "2-4,7,9-" as the tools' ranges, appended; false for null or a bad text
bool ParseToolPageRanges(const char* text, SmallArray<BenchPageRange>& ranges);
// prints one file of the print-to-printer mode; false when it failed. The
// printing code lives with the windows: the program entry sets the hook.
using PrintFileFn = bool (*)(const char* path, const char* printerName, bool displayErrors,
                             const char* printSettings);
extern PrintFileFn gPrintFileHook;
bool PrintCommandLineFile(const char* path, const char* printerName, bool displayErrors, const char* printSettings);
// the frame window of another instance of this program and data folder, or null
HWND FindRunningInstance();
void CloseRunningInstanceMarker();
bool SendDdeCommand(const char* cmd, HWND hwnd);
// false when the running instance did not take the commands (it is gone or
// closing): the caller opens the file itself
bool SendOpenCmdsToRunningInstance(HWND hwnd, const char* path, const Flags& flags, bool isFirst);
// finds the known external viewers; the windows' code sets the hook
extern void (*gDetectExternalViewersHook)();
void DetectExternalViewers();
void CheckForUpdateAutomatic(HWND hwnd);
// starts the stress test in the first frame; the stress test drives the
// windows of src/ui, so the program entry sets the hook
using StartStressTestFn = void (*)(HWND hwnd, Flags& flags);
extern StartStressTestFn gStartStressTestHook;
void StartStressTest(HWND hwnd, Flags& flags);
void CleanUpThumbnailCache();
