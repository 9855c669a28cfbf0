#include "app/startup/ModeSeams.h"

#include "base/DataResource.h"
#include "base/Log.h"
#include "app/startup/Flags.h"

static int NotAvailable(const char* mode) {
    logf("%s: not available in this build\n", mode);
    return kExitCodeModeNotAvailable;
}

void InstallCrashHandler() {
    log("InstallCrashHandler: no crash handler in this build\n");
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

// RunPreviewPipeServer, RunIFilterPipeServer and RunTestPreviewPipe live
// in app/pipes.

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
