// One run of the program from WinMain's point of view: everything before
// the first window (process, command line, modes, policies, settings,
// language), everything with windows (session, documents, message loop),
// and the end of the run.
#pragma once

#include "base/StrVec.h"
// gPluginURL and gCrashOnOpen, which the run sets for the windows
#include "ui/ViewerUi.h"

struct Flags;
class StartupWindows;

// true from the registration of the window classes until the documents of
// the command line are open; DDE "Open" commands then only queue files
extern bool gIsStartup;
// files that DDE "Open" commands queued during start-up
extern StrVec gDdeOpenOnStartup;

// Everything before the first window. False when the run is over (a mode
// ended it); *exitCode is then the result and *shutdown tells whether GDI+
// and OLE must be shut down before it is returned.
bool PrepareRun(Flags& flags, int* exitCode, bool* shutdown);
// The windows' part: session, documents, message loop. The exit code.
int RunWithWindows(Flags& flags, StartupWindows& windows);
// Ends the process with exitCode after the run's last steps (log line,
// settings watch, console, log file). Never returns.
[[noreturn]] void EndRun(Flags& flags, int exitCode);
// the same for the modes that end without the message loop and return
int EndRunWithShutdown(Flags& flags, int exitCode);
