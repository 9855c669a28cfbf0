#include "app/startup/StartupDocuments.h"

#include "base/InputBounds.h"
#include "base/Log.h"
#include "base/StartupSteps.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "base/WindowPlacement.h"
#include "core/FileHistory.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "app/crash/CrashHandler.h"
#include "app/startup/Flags.h"
#include "app/startup/MessageLoop.h"
#include "app/startup/ModeSeams.h"
#include "app/startup/PluginMode.h"
#include "core/SettingsFile.h"
#include "app/startup/StartupRun.h"
#include "app/startup/StartupWindows.h"

#include <shellapi.h>

// the class of every frame window of the program
constexpr const WCHAR* kFrameClassName = L"TESSARY_FRAME";

bool ShouldRestoreSession(const GlobalPrefs* prefs, bool isPluginMode, bool otherInstanceRuns) {
    if (otherInstanceRuns && !prefs->UseTabs) {
        log("not restoring a session because the same exe is already running and tabs are disabled\n");
        return false;
    }
    return prefs->RestoreSession && gRestoredSession && gRestoredSession->len > 0 && !isPluginMode;
}

int ClampedTabIndex(int tabIndex, int tabCount) {
    if (tabCount <= 0) {
        return -1;
    }
    return std::clamp(tabIndex - 1, 0, tabCount - 1);
}

const char* FirstRestoredFileToLoad(const SmallArray<SessionData*>* sessions) {
    SessionData* first = sessions && sessions->len > 0 ? (*sessions)[0] : nullptr;
    if (!first || !first->TabStates) {
        return nullptr;
    }
    int idx = ClampedTabIndex(first->TabIndex, first->TabStates->len);
    const char* path = idx >= 0 ? (*first->TabStates)[idx]->FilePath : nullptr;
    return str::IsEmpty(path) ? nullptr : path;
}

HWND ChooseInstanceToForwardTo(const Flags& flags, const GlobalPrefs* prefs, bool isPluginMode, HWND running) {
    if (flags.printDialog || flags.stressTestPath || isPluginMode) {
        return nullptr;
    }
    if (flags.reuseDdeInstance || flags.dde) {
        return FindWindowW(kFrameClassName, nullptr);
    }
    return prefs->ReuseInstance || prefs->UseTabs ? running : nullptr;
}

bool CanQueryWindowProcess(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    HANDLE h = pid ? OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid) : nullptr;
    if (!h) {
        return false;
    }
    CloseHandle(h);
    return true;
}

// A running instance of higher integrity cannot receive our messages: say
// so, and open the files here instead.
static void WarnElevatedInstance() {
    const char* msg = GetTranslation("Tessary is running as admin and cannot open files from a non-admin process");
    MessageBoxW(nullptr, ToWStrTemp(msg), L"Tessary", MB_OK | MB_ICONINFORMATION | MessageBoxRtlFlags());
}

// Hands the command line to a running instance. True when the run ends here.
static bool ForwardToRunningInstance(Flags& flags, HWND hwnd) {
    int nFiles = flags.fileNames.Size();
    if (nFiles == 0) {
        if (flags.inNewWindow) {
            return false;
        }
        SendDdeCommand("[NewWindow]", hwnd);
        return true;
    }
    if (!CanQueryWindowProcess(hwnd)) {
        WarnElevatedInstance();
        return false;
    }
    for (int i = 0; i < nFiles; i++) {
        if (SendOpenCmdsToRunningInstance(hwnd, flags.fileNames.At(i), flags, i == 0)) {
            continue;
        }
        // the instance is going away: this file and the rest open here
        // rather than be lost with it
        logf("ForwardToRunningInstance: opening %d file(s) here\n", nFiles - i);
        StrVec rest;
        for (int j = i; j < nFiles; j++) {
            rest.Append(flags.fileNames.At(j));
        }
        flags.fileNames.Reset();
        for (char* path : rest) {
            flags.fileNames.Append(path);
        }
        return false;
    }
    return true;
}

// the files of the command line to the printer; the number that failed
static int PrintFilesAndExit(Flags& flags) {
    int nFailed = 0;
    for (char* path : flags.fileNames) {
        if (!PrintCommandLineFile(path, flags.printerName, !flags.silent, flags.printSettings)) {
            nFailed++;
        }
    }
    logf("Finished printing, exitCode: %d\n", nFailed);
    return nFailed;
}

static void RestoreSession(StartupWindows& windows, bool lazy) {
    for (SessionData* session : *gRestoredSession) {
        HWND frame = windows.CreateFrameForSession(session);
        if (!frame) {
            continue;
        }
        // TabIndex names a saved tab; the strip may hold a start-page tab
        // before them and lack those that failed to open
        int selectedStripIdx = -1;
        int stateIdx = 0;
        for (TabState* state : *session->TabStates) {
            stateIdx++;
            if (str::IsEmpty(state->FilePath)) {
                log("WinMain: skipping RestoreTabOnStartup() because state->filePath is empty\n");
                continue;
            }
            logf("RestoreTabOnStartup: state->filePath: '%s'\n", state->FilePath);
            if (windows.RestoreTab(frame, state, lazy) && stateIdx == session->TabIndex) {
                selectedStripIdx = windows.TabCount(frame) - 1;
            }
        }
        int idx = selectedStripIdx >= 0 ? selectedStripIdx : ClampedTabIndex(session->TabIndex, windows.TabCount(frame));
        if (idx >= 0) {
            windows.SelectTab(frame, idx, lazy);
        }
        windows.ShowSessionFrame(frame);
    }
}

// The document of the command line that takes its options (page, view,
// zoom, search, full screen, ...): the first of its files that opens or
// that a restored tab already shows. It is the one shown at the end.
struct OptionsDocument {
    HWND frame = nullptr;
    // set when a restored tab shows it: the tab takes the options once
    // every file is open
    const char* restoredPath = nullptr;
};

// Opens the command line's files; the exit code if the loop does not run
// (1 plus the failures).
static int OpenCommandLineFiles(StartupWindows& windows, Flags& flags, bool restored, OptionsDocument* optionsDoc) {
    int exitCode = 1;
    for (char* path : flags.fileNames) {
        bool optionsTaken = optionsDoc->frame != nullptr;
        HWND frame = restored ? windows.SelectTabShowingFile(path) : nullptr;
        if (frame && !optionsTaken) {
            optionsDoc->frame = frame;
            optionsDoc->restoredPath = path;
            continue;
        }
        if (frame) {
            if (flags.forwardSearchOrigin && flags.forwardSearchLine) {
                windows.ForwardSearch(frame, flags.forwardSearchOrigin, flags.forwardSearchLine);
            }
        } else {
            frame = windows.LoadOnStartup(path, flags, !optionsTaken);
            if (!frame) {
                exitCode++;
                continue;
            }
            if (!optionsTaken) {
                optionsDoc->frame = frame;
            }
        }
        if (flags.printDialog) {
            windows.PrintCurrentFile(frame, flags.exitWhenDone);
        }
    }
    return exitCode;
}

// The restored tab of the document the options are for is shown, with
// them: the files opened after it took the window meanwhile
static void ShowRestoredTabWithOptions(StartupWindows& windows, Flags& flags, const char* path) {
    HWND frame = windows.SelectTabShowingFile(path);
    if (!frame) {
        return;
    }
    windows.ApplyDocumentOptions(frame, flags);
    if (flags.printDialog) {
        windows.PrintCurrentFile(frame, flags.exitWhenDone);
    }
}

// the files DDE "Open" commands queued while start-up ran; the failures
static int OpenQueuedDdeFiles(StartupWindows& windows, Flags& flags, bool restored) {
    if (gDdeOpenOnStartup.Size() == 0) {
        return 0;
    }
    logf("Loading %d documents queued by dde open\n", gDdeOpenOnStartup.Size());
    int nFailed = 0;
    for (char* path : gDdeOpenOnStartup) {
        if (restored && windows.SelectTabShowingFile(path)) {
            continue;
        }
        if (!windows.LoadOnStartup(path, flags, windows.FirstFrame() == nullptr)) {
            nFailed++;
        }
    }
    gDdeOpenOnStartup.Reset();
    return nFailed;
}

// The start page shows file icons: the shell's image list is filled once
// now, asking for the icon of ".pdf", instead of on the first paint.
static void PrimeSystemImageList() {
    SHFILEINFOW sfi{};
    SHGetFileInfoW(L".pdf", 0, &sfi, sizeof(sfi), SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
}

// --- housekeeping after the first page

// How often the message loop looks whether the first page is up, and how
// long the housekeeping waits for it at most (a page that never comes must
// not keep the settings file unwatched).
constexpr UINT kHousekeepingPollMs = 30;
constexpr DWORD kHousekeepingWaitMs = 3000;

// what the deferred housekeeping needs; lives from the message loop's start
// until it ran or the loop ended (UI thread only)
struct PendingHousekeeping {
    StartupWindows* windows = nullptr;
    HWND frame = nullptr;
    bool showsStartPage = false;
    DWORD startTick = 0;
    UINT_PTR timer = 0;
};
static PendingHousekeeping gPendingHousekeeping;

// Watching the settings file, the history check and the update check cost
// a few hundred ms under load; the user waits for none of them.
static void RunHousekeeping(const PendingHousekeeping& p) {
    log("Startup: housekeeping after the first page\n");
    if (p.showsStartPage && gFileHistory.States() && gFileHistory.States()->len > 0) {
        p.windows->StartFileExistenceCheck();
    }
    StartWatchingSettingsFile();
    CheckForUpdateAutomatic(p.frame);
}

static void CancelHousekeeping() {
    if (gPendingHousekeeping.timer) {
        KillTimer(nullptr, gPendingHousekeeping.timer);
        gPendingHousekeeping.timer = 0;
    }
}

static void CALLBACK OnHousekeepingTimer(HWND, UINT, UINT_PTR, DWORD) {
    PendingHousekeeping& p = gPendingHousekeeping;
    bool pageShown = !p.frame || !IsWindow(p.frame) || p.windows->FirstPageShown(p.frame);
    if (!pageShown && GetTickCount() - p.startTick < kHousekeepingWaitMs) {
        return;
    }
    CancelHousekeeping();
    RunHousekeeping(p);
}

static void DeferHousekeeping(StartupWindows& windows, HWND frame, bool showsStartPage) {
    PendingHousekeeping& p = gPendingHousekeeping;
    p.windows = &windows;
    p.frame = frame;
    p.showsStartPage = showsStartPage;
    p.startTick = GetTickCount();
    // a thread timer: the message loop calls it, no window needs to know
    p.timer = SetTimer(nullptr, 0, kHousekeepingPollMs, OnHousekeepingTimer);
    if (!p.timer) {
        RunHousekeeping(p);
    }
}

// shownFrame: the frame of the document the command line's options are
// for, which comes on top of the restored ones; null for the first frame
static int RunMessageLoopWithWindows(StartupWindows& windows, Flags& flags, bool showsStartPage, HWND shownFrame) {
    HWND frame = shownFrame && IsWindow(shownFrame) ? shownFrame : windows.FirstFrame();
    if (!frame) {
        frame = windows.CreateEmptyFrame();
    }
    if (flags.fileNames.Size() == 0) {
        windows.ApplyStartupFullscreen(frame, flags);
    }
    if (flags.stressTestPath) {
        RestrictPolicies(Perm::SavePreferences);
        StartStressTest(frame, flags);
    }
    ChangeCurrDirToDocuments();
    if (frame) {
        BringWindowToTop(frame);
    }
    DeferHousekeeping(windows, frame, showsStartPage);
    NoteStartupStep("message loop");
    log("DeleteStaleFiles: skipping because gIsPreRelaseBuild: 0\n");
    int exitCode = RunMessageLoop();
    CancelHousekeeping();
    CloseRunningInstanceMarker();
    CleanUpThumbnailCache();
    return exitCode;
}

// The first file of the command line loads on a loading thread (not when
// printing and ending, nor in a plugin host, which load on the UI thread):
// its document can start opening before the frame that shows it is made.
static bool OpensFirstFileOnALoadingThread(const Flags& flags, bool isPluginMode) {
    bool printAndEnd = flags.printDialog && flags.exitWhenDone;
    return flags.fileNames.Size() > 0 && !isPluginMode && !printAndEnd && !flags.stressTestPath;
}

// steps that may end the run before any document opens; true when it ends
static bool EndsBeforeDocuments(Flags& flags, bool isPluginMode, HWND running, int* exitCode) {
    if (flags.printerName) {
        *exitCode = PrintFilesAndExit(flags);
        return true;
    }
    HWND forwardTo = ChooseInstanceToForwardTo(flags, gGlobalPrefs, isPluginMode, running);
    if (flags.dde) {
        logf("sending flags.dde '%s', hwnd: 0x%p\n", flags.dde, forwardTo);
        SendDdeCommand(flags.dde, forwardTo);
        *exitCode = 1;
        return true;
    }
    if (forwardTo && ForwardToRunningInstance(flags, forwardTo)) {
        *exitCode = 1;
        return true;
    }
    return false;
}

// the windows' part of start-up; gIsStartup is set while it runs
static int RunStartupDocuments(Flags& flags, StartupWindows& windows, bool* runLoop, bool* showsStartPage,
                               HWND* shownFrame) {
    *runLoop = false;
    *showsStartPage = false;
    *shownFrame = nullptr;
    NoteStartupStep("windows: start");
    windows.RegisterWindowClasses();
    bool isPluginMode = flags.pluginParent != nullptr;
    if (isPluginMode && !IsWindow(flags.pluginParent)) {
        MessageBoxW(nullptr, ToWStrTemp(GetTranslation("-plugin argument is not a valid window handle (hwnd)")),
                    ToWStrTemp(GetTranslation("Error")), MB_OK | MB_ICONERROR | MessageBoxRtlFlags());
        return 1;
    }
    if (isPluginMode && !SetupPluginMode(flags, gGlobalPrefs)) {
        return 1;
    }
    if (flags.fileNames.Size() != 1) {
        str::FreePtr(&flags.search);
    }
    NoteStartupStep("windows: classes registered");
    HWND running = FindRunningInstance();
    NoteStartupStep("windows: running instance looked for");
    int exitCode = 1;
    if (EndsBeforeDocuments(flags, isPluginMode, running, &exitCode)) {
        return exitCode;
    }

    NoteStartupStep("windows: nothing to forward");
    gRestoredSession = gGlobalPrefs->SessionData;
    gGlobalPrefs->SessionData = new SmallArray<SessionData*>();
    bool restore = ShouldRestoreSession(gGlobalPrefs, isPluginMode, running != nullptr);
    *showsStartPage = !restore && flags.fileNames.Size() == 0 && gGlobalPrefs->RememberOpenedFiles &&
                      gGlobalPrefs->ShowStartPage;
    if (*showsStartPage) {
        PrimeSystemImageList();
    }
    // the document that loads first starts opening while the frame is made
    const char* openFirst = nullptr;
    if (restore) {
        openFirst = FirstRestoredFileToLoad(gRestoredSession);
    } else if (OpensFirstFileOnALoadingThread(flags, isPluginMode)) {
        openFirst = flags.fileNames.At(0);
    }
    if (openFirst && !IsPathInBounds(openFirst)) {
        // no file can have such a name: it never reaches the file system,
        // and its load below says so in the window
        openFirst = nullptr;
    }
    if (openFirst) {
        windows.OpenEarly(openFirst);
        NoteStartupStep("early open started");
    }
    windows.PrepareFirstFrame();
    NoteStartupStep("first frame work started");
    if (restore) {
        RestoreSession(windows, gGlobalPrefs->LazyLoading);
    }
    OptionsDocument optionsDoc;
    exitCode = OpenCommandLineFiles(windows, flags, restore, &optionsDoc);
    NoteStartupStep("command line files opened");
    if (optionsDoc.restoredPath) {
        ShowRestoredTabWithOptions(windows, flags, optionsDoc.restoredPath);
    }
    *shownFrame = optionsDoc.frame;
    exitCode += OpenQueuedDdeFiles(windows, flags, restore);
    bool hasFiles = flags.fileNames.Size() > 0;
    *runLoop = (!hasFiles || windows.FirstFrame()) && !(flags.printDialog && flags.exitWhenDone);
    return exitCode;
}

int RunWithWindows(Flags& flags, StartupWindows& windows) {
    gCrashOnOpen = flags.crashOnOpen ? CrashMe : nullptr;
    gIsStartup = true;
    bool runLoop = false;
    bool showsStartPage = false;
    HWND shownFrame = nullptr;
    int exitCode = RunStartupDocuments(flags, windows, &runLoop, &showsStartPage, &shownFrame);
    // cleared on every way out, so DDE commands are never queued for ever
    gIsStartup = false;
    if (runLoop) {
        exitCode = RunMessageLoopWithWindows(windows, flags, showsStartPage, shownFrame);
    }
    windows.DropEarlyOpen();
    return exitCode;
}
