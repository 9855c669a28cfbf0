// Small file services of the windows: size texts in the UI language,
// opening a file with the shell, finding a document that moved to another
// removable drive, and whether a file came from the Internet.
#pragma once

#include "base/BaseUtil.h"

// "1.5 MB" with translated units (temporary)
char* FormatSizeShort(i64 size);
// "1.5 MB (1,572,864 Bytes)" with translated units (temporary)
char* FormatFileSize(i64 size);
// opens an existing file with the shell's "open" verb
bool LaunchFileIfExists(const char* path);
// True when the file exists, possibly after changing the drive letter in
// path to another removable or optical drive where it exists.
bool FindFileOnOtherDrive(char* path);
// the url is not a local one, or the file (or the file a stream path
// belongs to) carries an Internet zone mark
bool IsFromInternetZone(const char* path, const char* url);
