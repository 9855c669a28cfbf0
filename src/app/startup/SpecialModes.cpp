/*
 * Runs the command-line modes that can end a run before a window opens. PrepareRun calls the pipe,
 * setup and tool checks in that order, with policies set up after the first and settings loaded
 * after the second. Each check tests its options in a fixed order and returns a ModeResult. The
 * exit code is written only when the result ends the run; on Continue the caller's value stays
 * untouched.
 */
#include "app/startup/SpecialModes.h"

#include "base/Console.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "core/AppDataDir.h"
#include "core/Translations.h"
#include "app/startup/Flags.h"
#include "app/startup/ModeSeams.h"
#include "app/installer/Installer.h"
#include "app/update/SelfUpdate.h"

bool IsStoreInstallerExe(const char* exePath) {
    return str::ContainsI(path::GetBaseNameNoFree(exePath), "install-store");
}

bool IsInstallerMode(const Flags& flags, const char* exePath, bool hasPayload) {
    // An install option decides alone, even without a payload; RunSetupModes then reports the
    // missing payload.
    if (flags.install || flags.runInstallNow || flags.fastInstall) {
        return true;
    }
    const char* name = path::GetBaseNameNoFree(exePath);
    // "uninstall" contains "install", so the second test is needed: with a payload,
    // "Setup-Install.exe" passes and "uninstall.exe" does not.
    return hasPayload && str::ContainsI(name, "install") && !str::ContainsI(name, "uninstall");
}

ModeResult RunPipeModes(Flags& flags, int* exitCode) {
    // With several pipe options set, only the first in this order runs.
    if (flags.previewPipeName) {
        RunPreviewPipeServer(flags.previewPipeName);
    } else if (flags.ifilterPipeName) {
        RunIFilterPipeServer(flags.ifilterPipeName);
    } else if (flags.testPreviewPipe) {
        RunTestPreviewPipe(flags.testPreviewPipe);
    } else {
        return ModeResult::Continue;
    }
    *exitCode = 0;
    return ModeResult::ExitNow;
}

static bool DeleteFileAtStart(Flags& flags) {
    logf(" flags.deleteFile: '%s'\n", flags.deleteFile);
    AttachToParentConsole();
    if (flags.sleepMs > 0) {
        Sleep((DWORD)flags.sleepMs);
    }
    bool ok = DeleteFileW(ToWStrTemp(flags.deleteFile));
    logf(ok ? "Deleted '%s'\n" : "Failed to delete '%s'\n", flags.deleteFile);
    return ok;
}

ModeResult RunSetupModes(Flags& flags, const char* exePath, int* exitCode) {
    bool hasPayload = HasInstallerPayload();
    // the installed copy carries the payload too: its help is its own
    if (flags.showHelp && hasPayload && !IsExeAtInstallLocation()) {
        ShowInstallerUsage();
        *exitCode = 0;
        return ModeResult::ExitNow;
    }
    if (flags.justExtractFiles) {
        AttachToParentConsole();
        if (!hasPayload) {
            log("this is not a Tessary installer, -x option not available\n");
            *exitCode = 1;
            return ModeResult::ExitNow;
        }
        *exitCode = RunInstaller(flags);
        return ModeResult::ExitNow;
    }
    if (flags.updateSelfTo) {
        logf(" flags.updateSelfTo: '%s'\n", flags.updateSelfTo);
        AttachToParentConsole();
        UpdateSelfTo(flags.updateSelfTo, flags.sleepMs);
        if (flags.exitWhenDone) {
            *exitCode = 1;
            return ModeResult::ExitNow;
        }
    }
    // Reached after a self-update too unless exitWhenDone ended the run, so one command line can
    // update and then delete.
    if (flags.deleteFile) {
        DeleteFileAtStart(flags);
        if (flags.exitWhenDone) {
            *exitCode = 0;
            return ModeResult::ExitNow;
        }
    }
    // Must come before the installer check: an executable with a payload and "install" in its name
    // would otherwise install when asked to uninstall.
    if (flags.uninstall) {
        *exitCode = RunUninstaller(flags);
        return ModeResult::ExitNow;
    }
    if (IsInstallerMode(flags, exePath, hasPayload)) {
        if (hasPayload) {
            *exitCode = RunInstaller(flags);
        } else {
            // Only an install option leads here, since the name counts only together with a
            // payload.
            MessageBoxW(nullptr, ToWStrTemp(GetTranslation("Not a valid installer")),
                        ToWStrTemp(GetTranslation("Error")), MB_OK | MB_ICONERROR | MessageBoxRtlFlags());
            *exitCode = 1;
        }
        return ModeResult::ExitNow;
    }
    return ModeResult::Continue;
}

ModeResult RunToolModes(Flags& flags, int* exitCode) {
    if (flags.render) {
        *exitCode = RunRenderTool(flags);
        return ModeResult::ExitShutdown;
    }
    if (flags.showConsole) {
        AttachOrAllocConsole();
    }
    // Benchmarks don't end the run by themselves; start-up goes on unless exitImmediately is set.
    if (flags.pathsToBenchmark.Size() > 0) {
        RunBenchmarks(flags);
    }
    if (flags.exitImmediately) {
        *exitCode = 1;
        return ModeResult::ExitNow;
    }
    return ModeResult::Continue;
}
