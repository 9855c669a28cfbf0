// The one door from the windows to the shell and to other programs: URLs,
// files opened with their associated program, Explorer, command lines, and
// the question asked before a path reaches another machine. Tests install a
// recorder in place of the real one. UI thread only.
#pragma once

#include "base/BaseUtil.h"

struct MainWindow;

class ShellLauncher {
  public:
    virtual ~ShellLauncher() = default;
    // the shell's "open" of a URL (browser, mail program)
    virtual bool OpenUrl(const char* url);
    // the shell's "open" of an existing file with its associated program
    virtual bool OpenFile(const char* path);
    // Explorer showing the folder of path with path selected
    virtual void ShowInFolder(const char* path);
    // a process from a complete command line
    virtual bool RunCommandLine(const char* cmdLine);
    // Yes/No: may path, which names another machine, be opened?
    virtual bool ConfirmRemotePath(HWND hwndOwner, const char* path);
};

ShellLauncher* GetShellLauncher();
// installs launcher (not owned; null restores the real one); the previous
ShellLauncher* SetShellLauncher(ShellLauncher* launcher);

bool IsPluginMode();

// Opens a URL whose scheme the policies allow, with DiskAccess; in plug-in
// mode the host gets it. "file:" URLs are refused here: a document or a
// web search must never reach the shell with a local path.
bool OpenUrlIfAllowed(const char* url);
// Whether OpenUrlIfAllowed takes an address of url's length: in plug-in mode
// the host's bound (it opens the address itself), else the shell's.
bool IsUrlInBoundsToOpen(const char* url);
// the longest address IsUrlInBoundsToOpen takes, in UTF-16 units
size_t MaxUrlLenToOpen();
// Explorer with path selected, with DiskAccess and outside plug-in mode.
bool ShowInFolderIfAllowed(const char* path);
// Opens a file with the shell when its perceived type is in the policy list
// of safe types (whole items) and it is not a program; false otherwise.
bool OpenFileExternally(const char* path);
// true for programs and scripts the shell would run (by extension)
bool IsExecutableFile(const char* path);
// Tells the user in win (else the first window) that a path or web address
// from outside was too long to be opened or handed on.
void ShowTooLongNotice(MainWindow* win);
// a UNC path, a network drive, or a device path: anything whose use may
// reach another machine
bool PathReachesOtherMachine(const char* path);
