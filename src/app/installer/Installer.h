// The viewer's executable as its own installer: it works only when the
// executable carries a payload (see InstallerPayload.h). It copies itself
// into the installation folder, extracts the payload beside it, creates
// shortcuts and writes the registry entries of an installed copy, silently
// or from a small window with options and a progress bar.
#pragma once

#include "base/BaseUtil.h"

struct Flags;

// the exit code of the process
int RunInstaller(Flags& flags);
// the installer's usage text, with the product's name filled in
char* InstallerUsageTextTemp();
void ShowInstallerUsage();
// creates the folder, copies the executable into it and writes the payload
bool ExtractInstallerFiles(const char* dir);
// the default folder: Program Files or the local application data, joined
// with the product's name; a previous installation's folder unless ignored
char* GetDefaultInstallationDir(bool forAllUsers, bool ignorePrev);
// the arguments of the elevated restart, each quoted for CommandLineToArgvW
char* RestartArgsTemp(const Flags& choices);
