/*
 * Installs the viewer for one user or for all, with a window or silently. RunInstaller merges the
 * command line and the state of a previous installation into gCliNew, then extracts only, restarts
 * elevated, installs on its own thread or opens the window. From the window, StartInstallation
 * hands gCliNew to a worker running InstallerThread, once the folder has been accepted. The worker
 * reports through ProgressStep, gInstallFailed and a posted message, on which
 * OnInstallationFinished joins it and shows the result. gPrevInstall has to be filled before the
 * default folder is worked out.
 */
#include "app/installer/Installer.h"

#include <shlobj.h>
#include <commctrl.h>

#include "core/Languages.h"
#include "core/Translations.h"
#include "app/installer/InstallDirCheck.h"
#include "app/installer/InstallerCommon.h"
#include "app/installer/InstallerFrame.h"
#include "app/installer/InstallerPayload.h"
#include "app/installer/InstallerRegistry.h"
#include "app/startup/Flags.h"
#include "core/SettingsFile.h"
#include "base/CmdLineArgsIter.h"
#include "base/Console.h"
#include "base/Dpi.h"
#include "base/File.h"
#include "base/Launch.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/ShellLink.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "base/TextDrawing.h"
#include "base/Threading.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/ButtonCtrl.h"
#include "toolkit/CheckboxCtrl.h"
#include "toolkit/EditCtrl.h"
#include "toolkit/ProgressCtrl.h"
#include "toolkit/StaticCtrl.h"

// Posted by the worker as its last act; the window answers by joining the thread and showing the
// result.
constexpr UINT kMsgInstallationFinished = WM_APP + 1;
// Posted by RunInstaller to its own window, so that an installation without a click begins only
// when the message loop runs.
constexpr UINT kMsgStartInstallation = WM_APP + 2;
// the pause before the window hears of the end, so the bar is seen full
constexpr DWORD kFinishPauseMs = 500;

// The controls exist only for part of the window's life: they are null before
// CreateInstallerWindowControls and again after DeleteCtrl, so code that can run in more than one
// phase has to test the pointer.
struct InstallerWnd {
    HWND hwnd = nullptr;
    ButtonCtrl* btnOptions = nullptr;
    ButtonCtrl* btnRunInstaller = nullptr;
    ButtonCtrl* btnExit = nullptr;
    ButtonCtrl* btnInstall = nullptr;
    StaticCtrl* staticInstDir = nullptr;
    EditCtrl* editInstallationDir = nullptr;
    ButtonCtrl* btnBrowseDir = nullptr;
    CheckboxCtrl* checkboxForAllUsers = nullptr;
    CheckboxCtrl* checkboxRegisterSearchFilter = nullptr;
    CheckboxCtrl* checkboxRegisterPreviewer = nullptr;
    ProgressCtrl* progressBar = nullptr;
    // Counted up first by the window's thread and, once the worker is started, by the worker
    // alone, so it needs no lock.
    int nInstallationSteps = 0;
    bool showOptions = false;
    // Set from the start of the worker until it has been joined; while it is set,
    // WndProcInstallerFrame swallows WM_CLOSE.
    HANDLE hThread = nullptr;
    // Measured when the Options button is created and used again as the height of the progress bar
    // that takes its place.
    int optionsButtonDy = 0;
};

// The choices in force, while gCli stands for the command line as given. The worker gets a pointer
// to this struct, so it must not change once the thread runs. installDir is an own copy, replaced
// through ReplaceStrCopy, because the paths it comes from are temporary strings.
static Flags gCliNew;
static PreviousInstall gPrevInstall;
static InstallerWnd* gWnd = nullptr;
// Set once and not cleared again, even when the installation fails: a second attempt needs a new
// process.
static bool gInstallStarted = false;
// Written by InstallerThread and read only after the worker has been joined, or on the same thread
// in silent mode.
static bool gInstallFailed = false;

static const char* kUsageLines =
    "${appName} installer options:\n"
    "[-s] [-d <path>] [-with-filter] [-with-preview] [-x]\n"
    "\n"
    "-s\n"
    "    installs ${appName} silently (without user interaction)\n"
    "-d\n"
    "    set installation directory\n"
    "-with-filter\n"
    "    install search filter\n"
    "-with-preview\n"
    "    install shell preview\n"
    "-x\n"
    "    extracts the files, doesn't install\n"
    "-log\n"
    // where GetInstallerLogPath puts it
    "    writes installation log to %TEMP%\\tessary-install-log.txt\n";

// The literal holds the placeholder more than once, and the text is built anew for each call.
char* InstallerUsageTextTemp() {
    return str::ReplaceTemp(kUsageLines, "${appName}", kRegAppName);
}

// the product's page on the installer's command-line arguments
static const char* kInstallerArgsUrl = "https://www.tessary.example/docs/installer-command-line-arguments.html";

// A task dialog only reports a click on a link, so opening the page is done here. S_OK is also the
// answer to a button click that lets the dialog close.
static HRESULT CALLBACK UsageLinkCallback(HWND, UINT msg, WPARAM, LPARAM lp, LONG_PTR) {
    if (msg == TDN_HYPERLINK_CLICKED) {
        LaunchFile(kInstallerArgsUrl);
    }
    return S_OK;
}

void ShowInstallerUsage() {
    char* text = InstallerUsageTextTemp();
    // Started from a command prompt, the text goes to that console; started from the shell there
    // is none to attach to, and a dialog shows the same text.
    if (AttachToParentConsole()) {
        fputs(text, stdout);
        printf("See more at %s\n", kInstallerArgsUrl);
        fflush(stdout);
    } else {
        TASKDIALOGCONFIG cfg{};
        cfg.cbSize = sizeof(cfg);
        cfg.pszWindowTitle = L"Tessary installer usage";
        cfg.pszMainIcon = TD_INFORMATION_ICON;
        cfg.pszMainInstruction = ToWStrTemp(text);
        char* link = str::FormatTemp("<a href=\"%s\">%s</a>", kInstallerArgsUrl, GetTranslation("Read more on website"));
        cfg.pszContent = ToWStrTemp(link);
        cfg.pfCallback = UsageLinkCallback;
        cfg.dwCommonButtons = TDCBF_OK_BUTTON;
        cfg.nDefaultButton = IDOK;
        // Without TDF_ENABLE_HYPERLINKS the anchor in pszContent would be shown as plain text and
        // the callback would get no click.
        cfg.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW |
                      TDF_SIZE_TO_CONTENT;
        if (IsCurrLangRtl()) {
            cfg.dwFlags |= TDF_RTL_LAYOUT;
        }
        TaskDialogIndirect(&cfg, nullptr, nullptr, nullptr);
    }
    FinishConsole();
}

// Moves the bar one step. Silent installation and plain extraction have no window and pass through
// here without effect. The total that the steps add up to is set in StartInstallation, so a new
// call needs a matching change there.
static void ProgressStep() {
    if (!gWnd) {
        return;
    }
    gWnd->nInstallationSteps++;
    if (gWnd->progressBar) {
        gWnd->progressBar->SetCurrent(gWnd->nInstallationSteps);
    }
}

// Returns the folder of the previous installation unless ignorePrev is set, otherwise the
// application's folder below Program Files or the user's local data folder. The result is a
// temporary string, and null when the base folder cannot be found.
char* GetDefaultInstallationDir(bool forAllUsers, bool ignorePrev) {
    logf("GetDefaultInstallationDir(forAllUsers=%d, ignorePrev=%d)\n", forAllUsers, ignorePrev);
    if (gPrevInstall.dir && !ignorePrev) {
        logf("  using %s from previous install\n", gPrevInstall.dir);
        return str::DupTemp(gPrevInstall.dir);
    }
    int csidl = forAllUsers ? CSIDL_PROGRAM_FILES : CSIDL_LOCAL_APPDATA;
    char* base = GetSpecialFolderTemp(csidl, true);
    char* dir = base ? path::JoinTemp(base, kRegAppName) : nullptr;
    logf(forAllUsers ? "  using '%s' from GetSpecialFolderTemp(CSIDL_PROGRAM_FILES)\n"
                     : "  using '%s' from GetSpecialFolderTemp(CSIDL_LOCAL_APPDATA)\n",
         dir ? dir : "");
    return dir;
}

// Puts the choices into a command line for the elevated process. With the filter chosen and the
// folder D:\Apps\App it gives: -run-install-now -with-filter -install-dir D:\Apps\App. The first
// switch makes that process start without a click and take the choices as final, so an option
// added to Flags has to be added here too or it is lost in the restart.
char* RestartArgsTemp(const Flags& choices) {
    Str s;
    s.Append("-run-install-now");
    if (choices.allUsers) {
        s.Append(" -all-users");
    }
    if (choices.withFilter) {
        s.Append(" -with-filter");
    }
    if (choices.withPreview) {
        s.Append(" -with-preview");
    }
    if (choices.silent) {
        s.Append(" -silent");
    }
    if (choices.fastInstall) {
        s.Append(" -fast-install");
    }
    if (choices.log) {
        s.Append(" -log");
    }
    if (choices.installDir) {
        // quoted only as needed: a trailing backslash must not escape a quote
        const char* quoted = QuoteCmdLineArg(choices.installDir);
        s.Append(" -install-dir ");
        s.Append(quoted);
        // QuoteCmdLineArg returns its argument itself when no quoting is needed; only a different
        // pointer is a new string to free. Freeing without this test would release installDir
        // while gCliNew still points to it.
        if (quoted != choices.installDir) {
            str::Free(quoted);
        }
    }
    return str::DupTemp(s.Get());
}

// Returns only when the elevated process has been launched; the caller then has to end this one.
// When the launch fails, for instance because the user declines the prompt, the process ends here
// with exit code 1.
static void RestartElevatedForAllUsers() {
    bool allUsersChecked = gWnd && gWnd->checkboxForAllUsers && gWnd->checkboxForAllUsers->IsChecked();
    logf("RestartElevatedForAllUsers: cli->allUsers: %d, allUsersChecked: %d, allUsers: %d\n", gCliNew.allUsers,
         allUsersChecked, gCliNew.allUsers || allUsersChecked);
    // RunInstaller can get here before there is a window, so the checkbox only adds to the flag
    // and cannot clear it. The merged value has to be stored before the arguments are built from
    // it.
    gCliNew.allUsers = gCliNew.allUsers || allUsersChecked;
    char* exePath = GetExePathTemp();
    char* args = RestartArgsTemp(gCliNew);
    logf("LaunchElevated('%s', '%s')\n", exePath, args);
    if (LaunchFileElevated(exePath, args)) {
        log("LaunchElevated() ok!\n");
    } else {
        logf("LaunchElevated('%s', '%s') failed!\n", exePath, args);
        LogLastError();
        ExitProcess(1);
    }
}

// Writes the executable and the archive's files into dir, for a real installation as well as for
// plain extraction. It stops at the first failure and leaves the files written so far in place; a
// skipped entry is no failure.
bool ExtractInstallerFiles(const char* dir) {
    logf("ExtractInstallerFiles() to '%s'\n", dir);
    if (!dir::CreateAll(dir)) {
        log("  dir::CreateAll() failed\n");
        LogLastError();
        NotifyFailed(GetTranslation("Couldn't create the installation directory"));
        return false;
    }
    char* exePath = GetExePathTemp();
    char* target = path::JoinTemp(dir, kInstalledExeName);
    logf("CopySelfToDir(%s)\n", dir);
    // When the installer is started from the installation folder, source and target are one file,
    // and a running executable cannot be overwritten, so the copy is left out.
    bool sameFile = path::IsSame(exePath, target);
    if (!sameFile && !file::Copy(target, exePath, false)) {
        logf("  failed to copy '%s' to dir '%s'\n", exePath, dir);
        return false;
    }
    // Removes the mark of a downloaded file, for which Windows could otherwise show a warning when
    // the installed program is started.
    file::DeleteZoneIdentifier(target);
    logf("  copied '%s' to dir '%s'\n", exePath, dir);
    ProgressStep();
    if (!OpenEmbeddedFilesArchive()) {
        return false;
    }
    logf("ExtractFiles(): dir '%s'\n", dir);
    const lzma::SimpleArchive* archive = GetEmbeddedFilesArchive();
    for (int i = 0; i < archive->filesCount; i++) {
        const char* name = archive->files[i].name;
        // a name with a folder part would write outside the installation
        if (!IsPlainFileName(name) || str::EqI(name, kInstalledExeName)) {
            // An entry with the executable's own name is skipped as well, as it would replace the
            // copy made above.
            logf("  skipped entry '%s'\n", name);
            continue;
        }
        char* data = lzma::GetFileDataByIdx(archive, i, nullptr);
        if (!data) {
            NotifyFailed(GetTranslation("The installer has been corrupted. Please download it again.\nSorry for the inconvenience!"));
            return false;
        }
        char* path = path::JoinTemp(dir, name);
        bool ok = file::WriteFile(path, ByteSlice((u8*)data, archive->files[i].uncompressedSize));
        // The unpacked data belongs to this loop and is freed before the result is tested, so the
        // early return does not leak it.
        free(data);
        if (!ok) {
            NotifyFailed(str::FormatTemp(GetTranslation("Couldn't write %s to disk"), path));
            return false;
        }
        logf("  extracted '%s'\n", name);
        ProgressStep();
    }
    return true;
}

// Carries the settings over from the roaming to the local data folder. The step is optional: with
// no source file, or when copying fails, the installation goes on and nothing is reported to the
// user.
static void CopySettingsFile() {
    log("CopySettingsFile()\n");
    char* appData = GetSpecialFolderTemp(CSIDL_APPDATA);
    char* localAppData = GetSpecialFolderTemp(CSIDL_LOCAL_APPDATA);
    if (!appData || !localAppData) {
        return;
    }
    char* src = path::JoinTemp(appData, kRegAppName, kSettingsFileName);
    char* dst = path::JoinTemp(localAppData, kRegAppName, kSettingsFileName);
    if (file::Exists(src) && dir::CreateForFile(dst) && file::Copy(dst, src, true)) {
        logf("  copied '%s' to '%s'\n", src, dst);
    }
}

static void CreateAppShortcuts(bool allUsers, const char* exePath) {
    logf("CreateAppShortcuts(forAllUsers=%d)\n", allUsers);
    int folders[2];
    GetShortcutFolders(allUsers, &folders[0], &folders[1]);
    for (int csidl : folders) {
        char* lnkPath = GetShortcutPath(csidl);
        if (!lnkPath) {
            log("CreateAppShortcut() failed\n");
            // The two folders are independent, so a shortcut that has no path does not keep the
            // other from being created.
            continue;
        }
        logf("CreateAppShortcut(csidl=%d), path=%s\n", csidl, lnkPath);
        CreateShellLink(lnkPath, exePath, nullptr, nullptr, 0);
    }
}

// Does the whole installation, on the worker thread or, in silent mode, directly on the caller's.
// The result goes into gInstallFailed, which starts as true so that a failed extraction needs no
// further assignment.
static void InstallerThread(Flags* cli) {
    gInstallFailed = true;
    char* exePath = path::JoinTemp(cli->installDir, kInstalledExeName);
    logf("InstallerThread: cli->allUsers: %d, cli->withFilter: %d, cli->withPreview: %d, installerExePath: '%s'\n",
         cli->allUsers, cli->withFilter, cli->withPreview, exePath);
    if (!ExtractInstallerFiles(cli->installDir)) {
        log("ExtractInstallerFiles() failed\n");
    } else {
        // The old registrations are removed only now that the new files are in place; a failed
        // extraction leaves them as they were.
        UninstallBrowserPlugin();
        UninstallPreviewDll();
        UninstallSearchFilter();
        // Keys below HKEY_LOCAL_MACHINE can be changed only with administrator rights. The same
        // flag makes NeedsElevatedRestart and OnButtonInstall ask for elevation, so the rights are
        // there when this branch is taken.
        if (gPrevInstall.needsElevation) {
            RemoveInstallRegistryKeys(HKEY_LOCAL_MACHINE);
            RemoveUninstallerRegistryInfo(HKEY_LOCAL_MACHINE);
        }
        RemoveInstallRegistryKeys(HKEY_CURRENT_USER);
        RemoveUninstallerRegistryInfo(HKEY_CURRENT_USER);
        // Has to come before CreateAppShortcuts, or the new shortcuts could be removed along with
        // the old ones.
        RemoveShortcuts(gPrevInstall.dir);
        CopySettingsFile();
        gPrevInstall.searchFilterInstalled = false;
        gPrevInstall.previewInstalled = false;
        // Both extensions were unregistered above, so one that is no longer chosen stays removed
        // and one that is chosen is registered for the new folder.
        if (cli->withFilter) {
            RegisterSearchFilter(cli->allUsers, cli->installDir);
        }
        if (cli->withPreview) {
            RegisterPreviewer(cli->allUsers, cli->installDir);
        }
        CreateAppShortcuts(cli->allUsers, exePath);
        // From here on the installation counts as done: files and shortcuts are written, and a
        // registry failure below is reported without turning the result into a failure.
        gInstallFailed = false;
        HKEY root = cli->allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        if (!WriteUninstallerRegistryInfo(root, cli->allUsers, cli->installDir)) {
            NotifyFailed(GetTranslation("Failed to write the uninstallation information to the registry"));
        }
        if (!WriteExtendedFileExtensionInfo(root, exePath)) {
            NotifyFailed(GetTranslation("Failed to write the extended file extension information to the registry"));
        }
        ProgressStep();
        log("Installer thread finished\n");
    }
    if (gWnd && gWnd->hwnd && !gCli->silent) {
        Sleep(kFinishPauseMs);
        // The message must be posted, not sent: OnInstallationFinished waits for this thread, and
        // a thread blocked in SendMessageW until that handler returns would never end.
        PostMessageW(gWnd->hwnd, kMsgInstallationFinished, 0, 0);
    }
}

static void InstallerThreadFn(Flags* cli) {
    InstallerThread(cli);
}

// Deletes the control and clears the caller's pointer, so that later null tests see that it is
// gone. A pointer that is already null is fine, as delete ignores it.
template <typename T>
static void DeleteCtrl(T** ctrl) {
    delete *ctrl;
    *ctrl = nullptr;
}

// Turns the window from asking to working: the progress bar takes the place of the Options button,
// the option controls go away and the worker starts. The folder in gCliNew must have been accepted
// before.
static void StartInstallation(InstallerWnd* wnd) {
    gInstallStarted = true;
    RECT rc{};
    if (wnd->btnOptions) {
        GetWindowRect(wnd->btnOptions->hwnd, &rc);
        // Passing both corners in one call lets Windows treat them as a rectangle and swap left
        // and right when the window is mirrored for a right-to-left language.
        MapWindowPoints(nullptr, wnd->hwnd, (POINT*)&rc, 2);
    }
    wnd->progressBar = new ProgressCtrl();
    ProgressCreateArgs pargs;
    pargs.parent = wnd->hwnd;
    const lzma::SimpleArchive* archive = GetEmbeddedFilesArchive();
    // The three extra steps are the one just below, the copy of the executable and the end of
    // InstallerThread. With 10 files in the archive the maximum is 13, reached as 1 + 1 + 10 + 1.
    pargs.initialMax = (archive ? archive->filesCount : 0) + 3;
    pargs.isRtl = IsCurrLangRtl();
    wnd->progressBar->Create(pargs);
    int dx = DpiScale(wnd->hwnd, GetInstallerWindowDx() / 2);
    SetWindowPos(wnd->progressBar->hwnd, nullptr, rc.left, rc.top, dx, wnd->optionsButtonDy, SWP_NOZORDER);
    ProgressStep();
    // The option controls go before the thread starts, so none of their handlers can change
    // gCliNew while the worker reads it.
    DeleteCtrl(&wnd->staticInstDir);
    DeleteCtrl(&wnd->editInstallationDir);
    DeleteCtrl(&wnd->btnBrowseDir);
    DeleteCtrl(&wnd->checkboxForAllUsers);
    DeleteCtrl(&wnd->checkboxRegisterSearchFilter);
    DeleteCtrl(&wnd->checkboxRegisterPreviewer);
    DeleteCtrl(&wnd->btnOptions);
    SetMsg(GetTranslation("Installation in progress..."), kColorMsgInProgress);
    InvalidateFrame();
    wnd->hThread = StartThread(MkFnCallback(&InstallerThreadFn, &gCliNew));
}

// Shows the shield when a click on Install will need administrator rights. The condition has to
// match the one in OnButtonInstall, or the prompt would come unannounced.
static void UpdateInstallButtonShield() {
    bool allUsers = gWnd->checkboxForAllUsers && gWnd->checkboxForAllUsers->IsChecked();
    SendMessageW(gWnd->btnInstall->hwnd, BCM_SETSHIELD, 0, allUsers || gPrevInstall.needsElevation);
}

static void ShowOrHideOptions(InstallerWnd* wnd) {
    WindowBase* ctrls[] = {wnd->staticInstDir, wnd->editInstallationDir, wnd->btnBrowseDir,
                           wnd->checkboxForAllUsers, wnd->checkboxRegisterSearchFilter,
                           wnd->checkboxRegisterPreviewer};
    for (WindowBase* c : ctrls) {
        if (c) {
            c->SetIsVisible(wnd->showOptions);
            // Hidden controls are disabled too, so that they cannot take input while they are out
            // of sight.
            c->SetIsEnabled(wnd->showOptions);
        }
    }
    wnd->btnOptions->SetText(wnd->showOptions ? GetTranslation("Hide &Options") : GetTranslation("&Options"));
    // The two captions differ in length, so the button is fitted to the new text; SWP_NOMOVE keeps
    // its corner where it was.
    Size sz = wnd->btnOptions->GetIdealSize();
    SetWindowPos(wnd->btnOptions->hwnd, nullptr, 0, 0, sz.dx, sz.dy,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
    InvalidateFrame();
    HwndSetFocus(wnd->btnOptions->hwnd);
}

static void OnButtonOptions() {
    gWnd->showOptions = !gWnd->showOptions;
    ShowOrHideOptions(gWnd);
}

static void OnButtonExit() {
    if (!gWnd) {
        log("OnButtonExit: gWnd is null\n");
        return;
    }
    // Goes through the window procedure like a click on the close box, so the rule that the window
    // stays open while the worker runs holds here as well.
    SendMessageW(gWnd->hwnd, WM_CLOSE, 0, 0);
}

static void StartInstalledViewer() {
    // The installer may be running elevated, and the viewer must not inherit administrator rights
    // from it.
    RunNonElevated(path::JoinTemp(gCliNew.installDir, kInstalledExeName));
}

static void OnButtonStartViewer() {
    StartInstalledViewer();
    OnButtonExit();
}

static void ForAllUsersStateChanged() {
    bool checked = gWnd->checkboxForAllUsers->IsChecked();
    logf("ForAllUsersStateChanged() to %d\n", checked);
    UpdateInstallButtonShield();
    gCliNew.allUsers = checked;
    // The previous installation is ignored here, since its folder would stay the same for both
    // states of the checkbox. A folder typed by the user is replaced by the default one as well.
    ReplaceStrCopy(&gCliNew.installDir, GetDefaultInstallationDir(checked, true));
    gWnd->editInstallationDir->SetText(gCliNew.installDir);
    logf("ForAllUsersStateChanged: cli->allUsers: %d, cli->installDir: '%s', forAllUsers: %d\n", gCliNew.allUsers,
         gCliNew.installDir ? gCliNew.installDir : "", checked);
}

// the folder the picker starts at, and whether it was asked for again
struct BrowseStart {
    // Points to a temporary string of BrowseForFolderTemp, which stays in its call until the
    // picker is closed.
    const WCHAR* folder = nullptr;
    bool askedAgain = false;
};

static void SelectBrowseFolder(HWND hwnd, const WCHAR* folder) {
    PIDLIST_ABSOLUTE pidl = ILCreateFromPathW(folder);
    // No item list can be made for a folder that does not exist; the picker then keeps its own
    // selection.
    if (pidl) {
        // The FALSE says that the last argument is an item list; with TRUE it would be read as a
        // path string.
        SendMessageW(hwnd, BFFM_SETSELECTIONW, FALSE, (LPARAM)pidl);
        ILFree(pidl);
    }
}

// a folder of the file system, and no shortcut to one
static bool IsPickableFolder(PCIDLIST_ABSOLUTE pidl, WCHAR* path) {
    // Virtual folders have no path in the file system and fail here. The caller's buffer must hold
    // MAX_PATH characters, as the shell function is not told its size.
    if (!SHGetPathFromIDListW(pidl, path) || !dir::ExistsW(path)) {
        return false;
    }
    SHFILEINFOW info{};
    // With SHGFI_PIDL the first argument is an item list despite its string type. When the
    // attributes cannot be read, the folder is accepted, since its path is already known to exist.
    if (!SHGetFileInfoW((LPCWSTR)pidl, 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_ATTRIBUTES)) {
        return true;
    }
    return !(info.dwAttributes & SFGAO_LINK);
}

static int CALLBACK BrowseCallback(HWND hwnd, UINT msg, LPARAM lp, LPARAM data) {
    auto* start = (BrowseStart*)data;
    bool hasStart = start && start->folder && *start->folder;
    if (msg == BFFM_INITIALIZED && hasStart) {
        SelectBrowseFolder(hwnd, start->folder);
    } else if (msg == BFFM_SELCHANGED) {
        WCHAR path[MAX_PATH] = {};
        bool ok = IsPickableFolder((PCIDLIST_ABSOLUTE)lp, path);
        // The picker may select its root after the start was asked for
        // (Wine's fills its tree late): the start is asked for once more.
        if (hasStart && !start->askedAgain) {
            // Set before the folder is selected again, because that selection brings another
            // BFFM_SELCHANGED into this callback and would otherwise repeat without end.
            start->askedAgain = true;
            if (!path::IsSame(ToUtf8Temp(path), ToUtf8Temp(start->folder))) {
                SelectBrowseFolder(hwnd, start->folder);
            }
        }
        EnableWindow(GetDlgItem(hwnd, IDOK), ok);
    }
    return 0;
}

// Shows the folder picker and returns the chosen path as a temporary string, or null when the user
// cancels or the choice has no path.
static char* BrowseForFolderTemp(HWND owner, const char* initial, const char* title) {
    BrowseStart start;
    start.folder = ToWStrTemp(initial ? initial : "");
    BROWSEINFOW bi{};
    bi.hwndOwner = owner;
    bi.lpszTitle = ToWStrTemp(title);
    // The new dialog style needs COM to be initialised on this thread as a single-threaded
    // apartment.
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    bi.lpfn = BrowseCallback;
    bi.lParam = (LPARAM)&start;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    if (!pidl) {
        return nullptr;
    }
    WCHAR path[MAX_PATH] = {};
    bool ok = SHGetPathFromIDListW(pidl, path);
    // The item list belongs to the caller of SHBrowseForFolderW and is no longer needed once the
    // path has been taken from it.
    CoTaskMemFree(pidl);
    return ok ? ToUtf8Temp(path) : nullptr;
}

static void OnButtonBrowse() {
    char* dir = gWnd->editInstallationDir->GetText();
    // The proposed folder often does not exist before the first installation, so the picker starts
    // at its parent.
    if (!dir::Exists(dir)) {
        dir = path::GetDirTemp(dir);
    }
    char* chosen = BrowseForFolderTemp(gWnd->hwnd, dir,
                                       GetTranslation("Select the folder where Tessary should be installed:"));
    if (!chosen) {
        HwndSetFocus(gWnd->btnBrowseDir->hwnd);
        return;
    }
    // The application gets a folder of its own: choosing "D:\Apps" yields that path with the
    // application's name added. The leading backslash makes the test match a whole last component,
    // so a folder whose name merely ends in the application's name still gets the addition.
    char* suffix = str::JoinTemp("\\", kRegAppName, nullptr);
    if (!str::EndsWithI(chosen, suffix)) {
        chosen = path::JoinTemp(chosen, kRegAppName);
    }
    gWnd->editInstallationDir->SetText(chosen);
    SendMessageW(gWnd->editInstallationDir->hwnd, EM_SETSEL, 0, -1);
    HwndSetFocus(gWnd->editInstallationDir->hwnd);
}

// The folder is a place to install into (not a drive root, a shell folder
// or another program's folder); otherwise the window says so.
static bool IsTargetDirAccepted() {
    // Looks at gCliNew, not at the controls, so the values from the window have to be copied there
    // first.
    InstallDirVerdict v = CheckTargetInstallDir(gCliNew.installDir, gCliNew.allUsers);
    if (v == InstallDirVerdict::Ok) {
        return true;
    }
    logf("Installer: '%s' refused: %s\n", gCliNew.installDir ? gCliNew.installDir : "", InstallDirVerdictName(v));
    SetMsg(GetTranslation("Couldn't create the installation directory"), kColorMsgFailed);
    MessageBeep(MB_ICONWARNING);
    InvalidateFrame();
    return false;
}

// Collects the choices, checks the folder and whether an installation is possible now, then
// installs here or in an elevated process. Until that last step a refusal leaves the window usable
// for another try.
static void OnButtonInstall() {
    // An installation started by kMsgStartInstallation leaves the button enabled, so a click can
    // still arrive while the worker runs.
    if (gInstallStarted) {
        logf("OnButtonInstall: called but gInstallStarted is %d\n", gInstallStarted);
        return;
    }
    if (gWnd->showOptions) {
        OnButtonOptions();
    }
    if (gWnd->editInstallationDir) {
        char* text = gWnd->editInstallationDir->GetText();
        // An emptied edit box does not clear the folder; the one chosen before stays in force.
        if (!str::IsEmpty(text)) {
            ReplaceStrCopy(&gCliNew.installDir, text);
        }
        gCliNew.allUsers = gWnd->checkboxForAllUsers->IsChecked();
        gCliNew.withFilter = gWnd->checkboxRegisterSearchFilter->IsChecked();
        gCliNew.withPreview = gWnd->checkboxRegisterPreviewer->IsChecked();
    }
    if (!IsTargetDirAccepted()) {
        return;
    }
    gWnd->btnInstall->SetIsEnabled(false);
    log("OnButtonInstall: before CheckInstallUninstallPossible()\n");
    if (!CheckInstallUninstallPossible(gWnd->hwnd, false)) {
        gWnd->btnInstall->SetIsEnabled(true);
        return;
    }
    log("OnButtonInstall: after CheckInstallUninstallPossible()\n");
    logf("OnButtonInstall: wnd: 0x%p\n", gWnd);
    logf("OnButtonInstall: wnd->editInstallationDir: 0x%p\n", gWnd->editInstallationDir);
    if (!(gCliNew.allUsers || gPrevInstall.needsElevation) || gIsProcessElevated()) {
        StartInstallation(gWnd);
        return;
    }
    RestartElevatedForAllUsers();
    // Reached only after a successful launch. The elevated process does the installation with a
    // window of its own, so this one has to go.
    ExitProcess(0);
}

// Runs on the window's thread when the worker has posted its end. It joins the worker, replaces
// the Install button by one that fits the result, and shows the message.
static void OnInstallationFinished() {
    logf("OnInstallationFinished: cli->fastInstall: %d\n", gCli->fastInstall);
    SetForegroundWindow(gWnd->hwnd);
    DeleteCtrl(&gWnd->btnInstall);
    // The worker's last ProgressStep comes before its message, so the bar can be deleted before
    // the thread is joined.
    DeleteCtrl(&gWnd->progressBar);
    if (gWnd->hThread) {
        // The wait is short, as posting the message was the worker's last act. After it
        // gInstallFailed is final, and with the handle closed the window can be closed again.
        WaitForSingleObject(gWnd->hThread, INFINITE);
        SafeCloseHandle(&gWnd->hThread);
    }
    const char* msg;
    u32 color;
    ButtonCtrl* btn;
    if (gInstallFailed) {
        btn = CreateDefaultButton(gWnd->hwnd, GetTranslation("Close"), IsCurrLangRtl());
        btn->onClicked = MkFnCallback(&OnButtonExit);
        gWnd->btnExit = btn;
        msg = GetTranslation("Installation failed!");
        color = kColorMsgFailed;
    } else {
        btn = CreateDefaultButton(gWnd->hwnd, GetTranslation("Start Tessary"), IsCurrLangRtl());
        btn->onClicked = MkFnCallback(&OnButtonStartViewer);
        gWnd->btnRunInstaller = btn;
        msg = GetTranslation("Thank you! Tessary has been installed.");
        color = kColorMsgInstallationSuccess;
    }
    HwndSetFocus(btn->hwnd);
    SetMsg(msg, color);
    ShowFirstFailure();
    InvalidateFrame();
    // A fast installation ends without a click. ExitProcess leaves at once, so what RunInstaller
    // does after its message loop is not run; a failed one stays open to show its message.
    if (gCli->fastInstall && !gInstallFailed) {
        StartInstalledViewer();
        ExitProcess(0);
    }
}

static LRESULT CALLBACK WndProcInstallerFrame(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT res = 0;
    // the worker is never left running behind a closed window
    if (msg == WM_CLOSE && gWnd && gWnd->hThread) {
        return 0;
    }
    // The shared frame code sees a message first, and what it handles does not reach the switch
    // below.
    if (HandleFrameMessage(hwnd, msg, wp, lp, gWnd && gWnd->showOptions, &OnButtonExit, &res)) {
        return res;
    }
    switch (msg) {
        case kMsgStartInstallation:
            // started without a click: the folder is checked all the same
            if (IsTargetDirAccepted()) {
                StartInstallation(gWnd);
            }
            SetForegroundWindow(hwnd);
            return 0;
        case kMsgInstallationFinished:
            OnInstallationFinished();
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The caller owns the returned control; StartInstallation deletes it through DeleteCtrl.
static CheckboxCtrl* CreateCheckbox(HWND parent, const char* text, bool checked) {
    auto* c = new CheckboxCtrl();
    CheckboxCreateArgs args;
    args.parent = parent;
    args.text = text;
    args.initialState = checked ? BST_CHECKED : BST_UNCHECKED;
    args.isRtl = IsCurrLangRtl();
    c->Create(args);
    return c;
}

// Places the controls from the bottom up, with y as the top of the current row. With H = 400, m =
// 8, a button height of 30 and T = 26, the band is 46 and the first checkbox sits at 400 - 46 - 34
// = 320; rows of 20 put the next two at 300 and 280.
static void CreateInstallerWindowControls(InstallerWnd* wnd) {
    HWND hwnd = wnd->hwnd;
    bool rtl = IsCurrLangRtl();
    RECT rc;
    GetClientRect(hwnd, &rc);
    int W = rc.right, H = rc.bottom;
    int m = DpiScale(hwnd, 8);
    wnd->btnInstall = CreateDefaultButton(hwnd, GetTranslation("Install Tessary"), rtl);
    wnd->btnInstall->onClicked = MkFnCallback(&OnButtonInstall);
    wnd->btnOptions = CreateButton(hwnd, GetTranslation("&Options"), MkFnCallback(&OnButtonOptions), rtl);
    Size sz = wnd->btnOptions->GetIdealSize();
    SetWindowPos(wnd->btnOptions->hwnd, nullptr, m, H - sz.dy - m, sz.dx, sz.dy, SWP_NOZORDER);
    wnd->optionsButtonDy = sz.dy;
    int bottomBand = sz.dy + 2 * m;
    int T = HwndMeasureText(hwnd, "Foo").dy + DpiScale(hwnd, 6);
    int y = H - bottomBand - (T + m);
    int x = m + DpiScale(hwnd, 2);
    int cbDx = W - 2 * m - DpiScale(hwnd, 2);
    // Checked when asked for on the command line or already installed, so that installing again
    // does not silently drop the extension.
    wnd->checkboxRegisterPreviewer = CreateCheckbox(hwnd, GetTranslation("Let Windows show &previews of PDF documents"),
                                                    gCliNew.withPreview || IsPreviewInstalled());
    int h = wnd->checkboxRegisterPreviewer->GetIdealSize().dy;
    SetWindowPos(wnd->checkboxRegisterPreviewer->hwnd, nullptr, x, y, cbDx, h, SWP_NOZORDER);
    y -= h;
    wnd->checkboxRegisterSearchFilter = CreateCheckbox(
        hwnd, GetTranslation("Let Windows Desktop Search &search PDF documents"),
        gCliNew.withFilter || IsSearchFilterInstalled());
    int h2 = wnd->checkboxRegisterSearchFilter->GetIdealSize().dy;
    SetWindowPos(wnd->checkboxRegisterSearchFilter->hwnd, nullptr, x, y, cbDx, h2, SWP_NOZORDER);
    y -= h2;
    wnd->checkboxForAllUsers = CreateCheckbox(hwnd, GetTranslation("Install for all users"), gCliNew.allUsers);
    wnd->checkboxForAllUsers->onCheckStateChanged = MkFnCallback(&ForAllUsersStateChanged);
    SetWindowPos(wnd->checkboxForAllUsers->hwnd, nullptr, x, y, cbDx, h, SWP_NOZORDER);
    y -= h;
    y -= DpiScale(hwnd, 4) + m;
    wnd->btnBrowseDir = CreateButton(hwnd, "&...", MkFnCallback(&OnButtonBrowse), rtl);
    wnd->editInstallationDir = new EditCtrl();
    EditCreateArgs eargs;
    eargs.parent = hwnd;
    eargs.withBorder = true;
    eargs.text = gCliNew.installDir;
    eargs.isRtl = rtl;
    wnd->editInstallationDir->Create(eargs);
    // The browse button is a square as high as the edit box, so both are placed only when this
    // height is known. With W = 400, m = 8, E = 24 and a gap of 4, the box spans 8 to 364 and the
    // button 368 to 392.
    int E = wnd->editInstallationDir->GetIdealSize().dy;
    SetWindowPos(wnd->btnBrowseDir->hwnd, nullptr, W - m - E, y, E, E, SWP_NOZORDER);
    SetWindowPos(wnd->editInstallationDir->hwnd, nullptr, m, y, W - m - E - DpiScale(hwnd, 4) - m, E, SWP_NOZORDER);
    y -= E;
    wnd->staticInstDir = new StaticCtrl();
    StaticCreateArgs sargs;
    sargs.parent = hwnd;
    sargs.text = GetTranslation("Install Tessary in &folder:");
    sargs.isRtl = rtl;
    wnd->staticInstDir->Create(sargs);
    SetWindowPos(wnd->staticInstDir->hwnd, nullptr, m, y, W, T, SWP_NOZORDER);
    // The options start open when one of them is on, so the user sees what will be installed
    // besides the viewer.
    wnd->showOptions = wnd->checkboxRegisterPreviewer->IsChecked() ||
                       wnd->checkboxRegisterSearchFilter->IsChecked() || gCliNew.allUsers;
    ShowOrHideOptions(wnd);
    HWND order[] = {wnd->editInstallationDir->hwnd,          wnd->btnBrowseDir->hwnd,
                    wnd->checkboxForAllUsers->hwnd,          wnd->checkboxRegisterSearchFilter->hwnd,
                    wnd->checkboxRegisterPreviewer->hwnd,    wnd->btnOptions->hwnd,
                    wnd->btnInstall->hwnd};
    // The Tab key follows the stacking order, and the controls were created from the bottom up.
    // Placing each one behind its predecessor makes the folder box come first and Install last.
    for (size_t i = 1; i < dimof(order); i++) {
        SetWindowPos(order[i], order[i - 1], 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    UpdateInstallButtonShield();
    // Must come after ShowOrHideOptions, which moves the focus to the Options button.
    HwndSetFocus(wnd->btnInstall->hwnd);
}

static bool CreateInstallerWindow() {
    // Set before the window is created, since the window procedure already gets messages during
    // creation and looks at gWnd.
    gWnd = new InstallerWnd();
    char* title = str::FormatTemp(GetTranslation("Tessary %s Installer"), kInstallerVersion);
    gWnd->hwnd = CreateInstallerFrameWindow(WndProcInstallerFrame, title, IsCurrLangRtl() ? WS_EX_LAYOUTRTL : 0);
    if (!gWnd->hwnd) {
        return false;
    }
    logf("CreateInstallerWindowControls: cli->allUsers: %d, cli->withPreview: %d, cli->withFilter: %d, install dir: "
         "'%s'\n",
         gCliNew.allUsers, gCliNew.withPreview, gCliNew.withFilter, gCliNew.installDir);
    CreateInstallerWindowControls(gWnd);
    return true;
}

static void LogParentProcess() {
    DWORD pid = 0;
    char* parent = GetParentProcessExePathTemp(&pid);
    if (parent) {
        logf("Parent process: pid=%d, path='%s'\n", (int)pid, parent);
    } else if (pid) {
        logf("Parent process: pid=%d, path unknown\n", (int)pid);
    } else {
        log("Parent process: unknown\n");
    }
}

// Without a click to wait for, elevation has to be settled before any window opens; otherwise
// OnButtonInstall asks for it. An elevated process gets false, which also keeps the restarted one
// from restarting again.
static bool NeedsElevatedRestart() {
    bool requiresSilentElevation = gCli->silent || gCli->fastInstall || gCli->runInstallNow;
    bool elevated = gIsProcessElevated();
    logf("RunInstaller: requiresSilentElevation: %d, isElevated: %d\n", requiresSilentElevation, elevated);
    if (elevated || !requiresSilentElevation) {
        return false;
    }
    bool needs = gCliNew.allUsers || gPrevInstall.needsElevation;
    logf("RunInstaller: needsElevation: %d\n", needs);
    return needs;
}

// Returns the process exit code. The order matters: language, flags, archive, previous
// installation, folder, elevation, and only then the silent or the windowed installation.
int RunInstaller(Flags& flags) {
    if (!gCli) {
        gCli = &flags;
    }
    SetCurrentLangByCode(GetDefaultLangCode());
    gCliNew.allUsers = flags.allUsers;
    gCliNew.log = flags.log;
    gCliNew.withFilter = flags.withFilter;
    gCliNew.withPreview = flags.withPreview;
    gCliNew.silent = flags.silent;
    gCliNew.runInstallNow = flags.runInstallNow;
    gCliNew.fastInstall = flags.fastInstall;
    char* logPath = nullptr;
    if (flags.log) {
        logPath = GetInstallerLogPath();
        SetLogFilePath(logPath, !flags.runInstallNow);
    }
    log("------------- Starting Tessary installation\n");
    LogParentProcess();
    // Opened before anything is changed, so an installer without readable contents ends here with
    // exit code 1.
    if (!OpenEmbeddedFilesArchive()) {
        str::Free(logPath);
        return 1;
    }
    // Plain extraction ends here and touches neither the registry nor the shortcuts. Without a
    // folder it writes into the current one.
    if (flags.justExtractFiles) {
        const char* dir = flags.installDir ? flags.installDir : ".";
        return ExtractInstallerFiles(dir) ? 0 : 1;
    }
    GetPreviousInstallInfo(&gPrevInstall);
    logf("HasPreviousInstall(): hasPrev: %d\n", gPrevInstall.typ != 0);
    // Earlier choices are only added to the new ones. A restarted process skips this, because its
    // command line already holds the final choices and inheriting would bring back an option the
    // user had just unchecked.
    if (gPrevInstall.typ != 0 && !flags.runInstallNow) {
        log("!gCli->runInstallNew so inheriting prev install state\n");
        gCliNew.allUsers |= gPrevInstall.needsElevation;
        gCliNew.withFilter |= gPrevInstall.searchFilterInstalled;
        gCliNew.withPreview |= gPrevInstall.previewInstalled;
    }
    // A folder from the command line wins over the previous installation's, and that over the
    // default. allUsers has to be settled by now, as it selects the default.
    ReplaceStrCopy(&gCliNew.installDir,
                   flags.installDir ? flags.installDir : GetDefaultInstallationDir(gCliNew.allUsers, false));
    // An elevated process may start in another current folder, so the path has to be absolute
    // before RestartArgsTemp passes it on.
    if (gCliNew.installDir && !path::IsAbsolute(gCliNew.installDir)) {
        // a relative folder from the command line is taken from here, once
        ReplaceStrCopy(&gCliNew.installDir, path::Normalize(gCliNew.installDir));
    }
    logf("RunInstaller: '%s', cmdLine: '%s', installing into dir '%s'\n", GetExePathTemp(),
         ToUtf8Temp(GetCommandLineW()), gCliNew.installDir ? gCliNew.installDir : "");
    if (NeedsElevatedRestart()) {
        logf("Restarting as elevated: gCli->silent: %d, gCli->fastInstall: %d, isElevated: %d, gCli->allUsers: %d, "
             "prevInstall.needsElevation: %d\n",
             flags.silent, flags.fastInstall, gIsProcessElevated(), flags.allUsers, gPrevInstall.needsElevation);
        RestartElevatedForAllUsers();
        // The 0 says that the elevated process was launched, not that it has finished or
        // succeeded.
        return 0;
    }
    logf("RunInstaller: gCliNew.silent: %d, gCliNew.allUsers: %d, gCliNew.runInstallNow: %d, gCliNew.withFilter: %d, "
         "gCliNew.withPreview: %d, gCliNew.fastInstall: %d\n",
         gCliNew.silent, gCliNew.allUsers, gCliNew.runInstallNow, gCliNew.withFilter, gCliNew.withPreview,
         gCliNew.fastInstall);
    int res = 0;
    if (flags.silent) {
        InstallDirVerdict v = CheckTargetInstallDir(gCliNew.installDir, gCliNew.allUsers);
        if (v != InstallDirVerdict::Ok) {
            logf("RunInstaller: '%s' refused: %s\n", gCliNew.installDir ? gCliNew.installDir : "",
                 InstallDirVerdictName(v));
            res = 1;
        } else {
            char* installedExe = path::JoinTemp(gCliNew.installDir, kInstalledExeName);
            // A running copy of the viewer would block the replacement of its executable and is
            // ended first, except when that file is this very process.
            if (!path::IsSame(installedExe, GetExePathTemp())) {
                KillProcessesWithModule(installedExe, true);
            }
            gInstallStarted = true;
            InstallerThread(&gCliNew);
            res = gInstallFailed ? 1 : 0;
        }
    } else {
        log("Before CreateInstallerWindow()\n");
        SetDefaultMsgText(GetTranslation("Thank you for choosing Tessary!"));
        if (!CreateInstallerWindow()) {
            log("CreateInstallerWindow() failed\n");
            res = 1;
        } else {
            if (flags.runInstallNow || flags.fastInstall) {
                // Posted, so it is handled only in the message loop below. If it were sent,
                // SetDefaultMsg would afterwards overwrite the progress text of StartInstallation.
                PostMessageW(gWnd->hwnd, kMsgStartInstallation, 0, 0);
            }
            SetDefaultMsg();
            CenterDialog(gWnd->hwnd);
            ShowWindow(gWnd->hwnd, SW_SHOW);
            log("Before SetForegroundWindow()\n");
            SetForegroundWindow(gWnd->hwnd);
            log("Before RunApp()\n");
            res = RunFrameMessageLoop(gWnd->hwnd, [] { return !gInstallStarted; });
            logf("RunApp() returned %d\n", res);
            // The handle is still set when the loop ended before OnInstallationFinished ran;
            // leaving now would end the worker in the middle of its work.
            if (gWnd->hThread) {
                WaitForSingleObject(gWnd->hThread, INFINITE);
                SafeCloseHandle(&gWnd->hThread);
            }
        }
    }
    log("Installer finished\n");
    if (logPath) {
        // Opens the log for the user, without handing on administrator rights to the program that
        // shows it.
        RunNonElevated(logPath);
    }
    str::Free(logPath);
    return res;
}
