// The order of start-up. Each step is small and lives with its topic; this
// file only says what comes when, and which steps end the run.
#include "app/startup/StartupRun.h"

#include "base/Console.h"
#include "base/FileWatcher.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StartupSteps.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "base/TempAllocator.h"
#include "core/AppDataDir.h"
#include "core/FileHelpers.h"
#include "core/Permissions.h"
#include "app/crash/CrashHandler.h"
#include "core/Translations.h"
#include "app/startup/Flags.h"
#include "app/startup/ModeSeams.h"
#include "app/startup/ProcessSetup.h"
#include "core/SettingsFile.h"
#include "app/startup/SpecialModes.h"
#include "ui/canvas/Canvas.h"

bool gIsStartup = false;
StrVec gDdeOpenOnStartup;

static void LogStart(const Flags& flags) {
    logf("Starting: '%s'\n  ver %s, flags.install: %d, flags.uninstall: %d\n", ToUtf8Temp(GetCommandLineW()),
         kTessaryVersion, flags.install, flags.uninstall);
}

// -lang for this run and the next, else the settings' language. An unknown
// -lang shows English (SetCurrentLangByCode logs the code) but is not
// stored: the next start would replace it by the system's language, and the
// language the user chose would be lost.
static void ChooseUiLanguage(const Flags& flags, GlobalPrefs* prefs) {
    if (flags.lang && !IsValidLangCode(flags.lang)) {
        SetCurrentLangByCode(flags.lang);
        return;
    }
    if (flags.lang) {
        str::ReplaceWithCopy(&prefs->UiLanguage, flags.lang);
    }
    SetCurrentLangByCode(prefs->UiLanguage);
}

bool PrepareRun(Flags& flags, int* exitCode, bool* shutdown) {
    *shutdown = false;
    InitProcess();
    NoteStartupStep("InitProcess done");
    const char* exePath = GetExePathTemp();
    if (IsStoreInstallerExe(exePath)) {
        log("Running store installer\n");
        flags.install = flags.silent = flags.storeInstaller = true;
        *exitCode = RunStoreInstaller(flags);
        *shutdown = true;
        return false;
    }
    ParseFlags(GetCommandLineW(), flags);
    gCli = &flags;
    InstallCliOverrideHooks();
    if (flags.silent) {
        gLogToStdout = false;
    }
    // before anything asks for the data folder (log file, settings)
    if (flags.appdataDir) {
        SetAppDataDir(flags.appdataDir);
    }
    if (RunPipeModes(flags, exitCode) != ModeResult::Continue) {
        return false;
    }
    InitializePolicies(flags.restrictedUse);
    bool installerMode = IsInstallerMode(flags, exePath, HasInstallerPayload());
    if (flags.log && !flags.uninstall && !installerMode) {
        SetLogFilePath(PathInAppDataDir(kLogFileName), true);
    }
    LogStart(flags);
    if (RunSetupModes(flags, exePath, exitCode) != ModeResult::Continue) {
        return false;
    }
    DetectExternalViewers();
    // its thread serves every window of the run, from here to the exit
    StartPageRenderer();
    LoadSettings();
    NoteStartupStep("settings loaded");
    ApplyCliOverridesToPrefs(flags, gGlobalPrefs);
    ChooseUiLanguage(flags, gGlobalPrefs);
    FileWatcherInit();
    ModeResult tools = RunToolModes(flags, exitCode);
    *shutdown = tools == ModeResult::ExitShutdown;
    return tools == ModeResult::Continue;
}

static void FinishRun(Flags& flags, int exitCode) {
    logf("Exiting with exit code: %d\n", exitCode);
    StopWatchingSettingsFile();
    // an exit that never ends tells by this line whether it was still writing the settings
    log("Exiting: settings written\n");
    if (GetConsoleState() != ConsoleState::None) {
        FinishConsole();
    }
    if (flags.log) {
        LaunchFileIfExists(PathInAppDataDir(kLogFileName));
    }
}

void EndRun(Flags& flags, int exitCode) {
    StopPageRenderer();
    FinishRun(flags, exitCode);
    UninstallCrashHandler();
    // the main thread's temporary strings end with the run, as every
    // worker's end with its thread
    DestroyTempAllocator();
    // What is the user's is on disk by now; windows, threads and caches end
    // with the process, here, whatever the threads are doing. ExitProcess
    // would first end the other threads where they stand and then run every
    // library's detach code and the static destructors, which can wait for
    // a lock one of those threads held (one ending at that moment holds the
    // loader's): such an exit logged its last line and never ended.
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), (UINT)exitCode);
    ExitProcess((UINT)exitCode);
}

int EndRunWithShutdown(Flags& flags, int exitCode) {
    StopPageRenderer();
    FinishRun(flags, exitCode);
    DeleteFlags(flags);
    gCli = nullptr;
    UninstallCrashHandler();
    ShutdownGdiplusAndOle();
    DestroyTempAllocator();
    return exitCode;
}
