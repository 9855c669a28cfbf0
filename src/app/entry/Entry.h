// The program entry's bridges between start-up (app/startup) and the
// frame windows (ui): the windows start-up opens documents in, and the
// session the settings file saves.
#pragma once

class StartupWindows;

// the frame windows of src/ui as start-up sees them; lives until exit
StartupWindows* GetViewerStartupWindows();
// lets SaveSettings collect the open windows' tabs as the session
void InstallSettingsWindowHooks();
// lets the message loop ask the toolkit's windows and the modeless dialog
void InstallMessageLoopHooks();
// lets the frames carry out the commands of other processes (DDE, WM_COPYDATA)
void InstallDdeServer();
// lets the print-to-printer mode print with the printing code of src/ui,
// and start-up find the external viewers
void InstallPrintHooks();
// remakes the custom commands and shortcuts after every settings load
void InstallCommandHooks();
// lets "-stress-test" run the stress test in the frame windows
void InstallStressTestHooks();
