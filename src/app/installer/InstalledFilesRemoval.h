// Removing an installation's files: only the files the installer wrote,
// then the folder when nothing else is left in it. Linked files and
// folders are never followed; whatever remains is listed.
#pragma once

#include "base/StrVec.h"

// False when the folder is refused (see CheckExistingInstallDir) or still
// exists at the end; the entries left in it go to remaining. A file that
// cannot be deleted because it is in use is moved into heldDir (same
// volume only) when one is given.
bool RemoveInstalledFiles(const char* dir, const StrVec& names, StrVec& remaining, const char* heldDir = nullptr);
