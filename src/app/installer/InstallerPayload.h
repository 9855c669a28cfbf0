// The installer's payload: an LzSA archive stored as the executable's data
// resource 1, holding the files installed beside the executable. This build
// carries none; a copy of the executable may have one added.
#pragma once

#include "base/StrVec.h"
#include "base/LzsaArchive.h"

// opens the payload once; with showErrors the failure is shown (or logged
// when silent)
bool OpenEmbeddedFilesArchive(bool showErrors = true);
// the open payload, or null
const lzma::SimpleArchive* GetEmbeddedFilesArchive();
// the uncompressed size of "libmupdf.dll" in the payload, 0 without one
unsigned GetLibmupdfSizeFromPayload();
// the plain names an installation writes into its folder: our executable
// and every payload entry whose name is a plain file name
void GetInstalledFileNames(StrVec& names);
// a plain file name: no separator, no drive, not "." or ".."
bool IsPlainFileName(const char* name);
// a message box titled "Error", or only a log line when silent
void ShowOrLogError(const char* msg);
