// Program entry of the viewer: the run's order lives in app/startup, its
// bridges to the frame windows in app/entry.
#include "base/BaseUtil.h"
#include "base/StartupSteps.h"
#include "core/DebugReport.h"
#include "app/startup/Flags.h"
#include "app/startup/StartupRun.h"
#include "app/entry/Entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    static Flags flags;
    int exitCode = 0;
    bool shutdown = false;
    // failed soft assertions are counted and logged from the first statement on
    debugreport::Install();
    NoteStartupStep("WinMain");
    InstallSettingsWindowHooks();
    InstallMessageLoopHooks();
    InstallCommandHooks();
    InstallDdeServer();
    InstallPrintHooks();
    InstallStressTestHooks();
    if (!PrepareRun(flags, &exitCode, &shutdown)) {
        if (shutdown) {
            return EndRunWithShutdown(flags, exitCode);
        }
        EndRun(flags, exitCode);
    }
    EndRun(flags, RunWithWindows(flags, *GetViewerStartupWindows()));
}
