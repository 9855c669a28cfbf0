// The sending side: the marker that tells a second start of the program
// that an instance of the same executable and data folder runs, and the
// commands the second start hands its command line over with.
// FindRunningInstance, SendDdeCommand and SendOpenCmdsToRunningInstance are
// declared with the other start-up modes (app/startup/ModeSeams.h).
#pragma once

#include "base/BaseUtil.h"

struct Flags;

// the name of the single-instance mapping of this executable and data folder
char* GetInstanceMappingNameTemp();
// The command string that opens path in a running instance with the
// command line's options (page, view, forward search, search only for the
// first file). Options whose text holds a '"' are left out: they would end
// the quoted argument early. Null when path itself holds one.
char* BuildOpenCmds(const char* path, const Flags& flags, bool isFirst);
