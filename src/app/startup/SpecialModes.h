// The command-line modes that end the process before any window exists
// (pipe servers, installer, uninstaller, self-update, file deletion, render
// and benchmark tools), checked in a fixed order.
#pragma once

#include "base/BaseUtil.h"

struct Flags;

// what a mode check decided
enum class ModeResult {
    Continue,     // no mode ran: start normally
    ExitNow,      // the mode is done: end the process with the exit code
    ExitShutdown, // the same after shutting GDI+ and OLE down
};

// the executable's name asks for the store installer ("install-store")
bool IsStoreInstallerExe(const char* exePath);
// installer mode: an install option, or a payload in an executable named
// like an installer
bool IsInstallerMode(const Flags& flags, const char* exePath, bool hasPayload);
// the pipe servers (before the policies are read)
ModeResult RunPipeModes(Flags& flags, int* exitCode);
// help, extraction, self-update, file deletion, uninstaller, installer
ModeResult RunSetupModes(Flags& flags, const char* exePath, int* exitCode);
// the render tool, the console and benchmarks (after the settings are loaded)
ModeResult RunToolModes(Flags& flags, int* exitCode);
