// The process around the program: what is set up before anything else runs
// (DLL search, error modes, OLE, common controls, GDI+ and its font cache,
// the UI-task window)
// and how a run ends.
#pragma once

#include "base/BaseUtil.h"
#include "core/TessaryVersion.h"
// kLogFileName, the log file written with -log
#include "core/AppDataDir.h"

// once, first thing in WinMain
void InitProcess();
// the end of the modes that do not run the message loop: the font cache,
// GDI+ and OLE shut down before the exit code is returned
void ShutdownGdiplusAndOle();
