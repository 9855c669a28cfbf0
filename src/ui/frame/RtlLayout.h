// Mirroring a frame window when the UI direction changes (a new language,
// or the debug switch) without making the window again.
#pragma once

struct MainWindow;

// the UI reads right to left (a right-to-left language, or gDebugRtl)
bool IsUIRightToLeft();
// Gives the frame and its children the direction of the UI; the canvas
// always stays left to right. Nothing when the frame already has it.
void UpdateRtlLayout(MainWindow* win);
// flips gDebugRtl and mirrors every window
void ToggleDebugRtl();
