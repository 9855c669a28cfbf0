#include "app/startup/ModeSeams.h"

#include "base/DataResource.h"
#include "base/Log.h"
#include "base/Path.h"
#include "app/AppDataDir.h"
#include "app/crash/CrashHandler.h"
#include "app/startup/SettingsFile.h"
#include "app/startup/Flags.h"

static int NotAvailable(const char* mode) {
    logf("%s: not available in this build\n", mode);
    return kExitCodeModeNotAvailable;
}

// the crash files and the symbols folder share one folder per build kind,
// version and processor width inside the data folder
void InstallCrashHandler() {
    char* dirName = str::Format("%s%s-%s-%s", kCrashInfoDirPrefix, kCrashBuildKind, kCrashVersion, kCrashBits);
    char* symDir = str::Dup(PathInAppDataDir(dirName));
    str::Free(dirName);
    char* dumpPath = path::JoinTemp(symDir, kCrashDumpFileName);
    char* textPath = path::JoinTemp(symDir, kCrashTextFileName);
    InstallCrashHandler(dumpPath, textPath, symDir, PathInAppDataDir(kSettingsFileName));
    str::Free(symDir);
}

int RunStoreInstaller(Flags&) {
    return NotAvailable("RunStoreInstaller");
}

int RunInstaller(Flags&) {
    return NotAvailable("RunInstaller");
}

int RunUninstaller(Flags&) {
    return NotAvailable("RunUninstaller");
}

int RunPreviewPipeServer(const char*) {
    return NotAvailable("RunPreviewPipeServer");
}

int RunIFilterPipeServer(const char*) {
    return NotAvailable("RunIFilterPipeServer");
}

int RunTestPreviewPipe(const char*) {
    return NotAvailable("RunTestPreviewPipe");
}

// the installer's payload is data resource 1; this build carries none
constexpr int kInstallerPayloadResourceId = 1;

bool HasInstallerPayload() {
    static DataResourceCache cache;
    return LockDataResource(kInstallerPayloadResourceId, &cache);
}

void UpdateSelfTo(const char*) {
    NotAvailable("UpdateSelfTo");
}

int RunRenderTool(Flags&) {
    return NotAvailable("RunRenderTool");
}

void RunBenchmarks(Flags&) {
    NotAvailable("RunBenchmarks");
}

bool PrintFile(const char* path, const char*, bool, const char*) {
    logf("PrintFile: printing '%s' is not available in this build\n", path);
    return false;
}

HWND FindRunningInstance() {
    return nullptr;
}

void CloseRunningInstanceMarker() {
}

bool SendDdeCommand(const char* cmd, HWND) {
    logf("SendDdeCommand: '%s' not sent, not available in this build\n", cmd);
    return false;
}

void SendOpenCmdsToRunningInstance(HWND, const char* path, const Flags&, bool) {
    logf("SendOpenCmdsToRunningInstance: '%s' not sent, not available in this build\n", path);
}

void DetectExternalViewers() {
}

void CheckForUpdateAutomatic(HWND) {
}

void StartStressTest(HWND, Flags&) {
    NotAvailable("StartStressTest");
}

void CleanUpThumbnailCache() {
}
