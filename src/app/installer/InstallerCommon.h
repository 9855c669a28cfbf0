// What the installer and the uninstaller share: the existing installation
// and what it registered, its shortcuts, the processes that hold it, the
// optional shell components, and the status messages their window shows.
#pragma once

#include "base/StrVec.h"

// the state of an existing installation
struct PreviousInstall {
    char* dir = nullptr; // heap, or null
    // 0 none, 1 current user only, 2 all users only, 3 both
    int typ = 0;
    bool searchFilterInstalled = false;
    bool previewInstalled = false;
    // an uninstall entry exists under HKEY_LOCAL_MACHINE
    bool needsElevation = false;
};

// files of the installation folder that are no part of this build but are
// watched and registered by name
constexpr const char* kSearchFilterDllName = "TessaryFilter.dll";
constexpr const char* kPreviewDllName = "TessaryPreview.dll";
constexpr const char* kBrowserPluginDllName = "npTessary.dll";
constexpr const char* kLibmupdfName = "libmupdf.dll";

constexpr int kInstallerWindowDx = 420;
constexpr int kInstallerWindowDy = 340;
constexpr const WCHAR* kInstallerWindowClass = L"TESSARY_PDF_INSTALLER_FRAME";

// ARGB colours of the window's texts
constexpr u32 kColorMsgWelcome = 0xff7073cf;
constexpr u32 kColorMsgInstallationSuccess = 0xff7073cf;
constexpr u32 kColorMsgInProgress = 0xff7073cf;
constexpr u32 kColorMsgFailed = 0xffc44032;

// whether this process runs elevated (IsRunningElevated); a seam for tests,
// as Wine always runs elevated
extern bool (*gIsProcessElevated)();

// Installation and files

// The recorded installation folder (a new heap copy the caller frees), or
// null when none is recorded, it is gone, or it is no safe folder to treat
// as ours. The entry for all users (HKEY_LOCAL_MACHINE) comes first, then
// the current user's, whoever asks.
char* GetExistingInstallationDir();
// the recorded installation is the one for all users
bool IsMachineInstallationRecorded();
// forgets the cached folder (tests)
void ResetExistingInstallationDir();
// An installation folder is recorded and still there, but it is no folder
// to treat as ours (a drive root, a shell folder, one without our
// executable): GetExistingInstallationDir gives null then too.
bool IsRecordedInstallationRefused();
// the plain file names the installation's uninstall entry records (the
// setup program writes them) appended to names
void GetRecordedInstalledFileNames(StrVec& names);
char* GetExistingInstallationFilePath(const char* name);
char* GetInstallationFilePath(const char* dir, const char* name);
void GetPreviousInstallInfo(PreviousInstall* info);
void FreePreviousInstall(PreviousInstall* info);
// the special folder joined with "Tessary.lnk", or null
char* GetShortcutPath(int csidl);
// Deletes the shortcut only when it leads into the installation folder, or
// to our executable that is gone; installDir may be null (none recorded).
void RemoveShortcutFile(int csidl, const char* installDir);
void RemoveShortcuts(const char* installDir);
// the shortcut folders an installation writes to
void GetShortcutFolders(bool allUsers, int* csidl1, int* csidl2);
char* GetInstallerLogPath();
int GetInstallerWindowDx();

// Processes

// Appends "name (pid)" of every other process that has a module of the
// installation folder loaded (our executable, libmupdf.dll, the plug-in);
// pids go to pidsOut when given.
void ProcessesUsingInstallation(const char* installDir, StrVec& out);
// the process (the installed executable that started the uninstaller's
// copy) neither counts as holding the installation nor is ended
void SetProcessToIgnore(DWORD pid);
// Ends every other process that runs the executable modulePath (never the
// current one); the number ended, or (unsigned)-1 when the process list fails.
unsigned KillProcessesWithModule(const char* modulePath, bool waitUntilTerminated);
// Ends process pid only when, opened, it runs exePath; false when it runs
// another program, is gone or cannot be ended.
bool EndProcessRunningExe(DWORD pid, const char* exePath, bool wait);
// The processes holding the installation are listed in the message; nothing
// is ended. True when none holds it.
bool CheckInstallUninstallPossible(HWND hwnd, bool silent);
// "A", "A and B", "A, B and C" from "name (pid)" entries
char* JoinProcessNamesTemp(const StrVec& list);
const char* ReadableProcessName(const char* name);

// Optional components; failures are recorded with NotifyFailed

void UninstallBrowserPlugin();
bool RegisterSearchFilter(bool allUsers, const char* dir);
bool UnRegisterSearchFilter();
bool RegisterPreviewer(bool allUsers, const char* dir);
bool UnRegisterPreviewer();

// Messages: one set per process

void NotifyFailed(const char* msg);
void SetMsg(const char* msg, u32 color);
void SetDefaultMsg();
void SetDefaultMsgText(const char* msg);
// the first failure (or null) becomes the failure message the window shows
void ShowFirstFailure();
const char* GetFirstFailure();
// the current message and its colour, and the failure shown below it
const char* GetCurrentMsg(u32* color);
const char* GetFailureMsgShown();
void ResetInstallerMessages();
