// Whether a folder may be installed into or removed as an installation:
// wherever it comes from (command line, edit box, registry), it must be an
// absolute folder that is not a drive root and not one of the shell's own
// folders (desktop, documents, Program Files, Windows, ...).
#pragma once

#include "base/BaseUtil.h"

enum class InstallDirVerdict {
    Ok,
    // empty, relative ("." too), or with "." or ".." components
    NotAbsolute,
    DriveRoot,
    ShellFolder,
    // a linked folder (junction, symbolic link): never entered
    ReparsePoint,
    // an existing folder without our executable
    NotOurInstallation,
    // an installation for all users outside Program Files
    NotUnderProgramFiles,
};

const char* InstallDirVerdictName(InstallDirVerdict v);

// the text alone: absolute ("X:\..." or "\\server\share\..."), not a drive
// root, no "." or ".." component
InstallDirVerdict CheckInstallDirText(const char* dir);
// one of the shell's special folders (or the temporary folder)
bool IsShellFolder(const char* dir);
// a folder to remove: the text, not a shell folder, not linked, and it
// holds our executable
InstallDirVerdict CheckExistingInstallDir(const char* dir);
// a folder to install into: the text, not a shell folder, not linked; an
// existing folder must hold our executable, be empty or be our own data
// folder; for all users it must lie below Program Files
InstallDirVerdict CheckTargetInstallDir(const char* dir, bool allUsers);
