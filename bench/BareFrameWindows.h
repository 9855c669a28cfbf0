// The kinds of windows Tessary's frame shows at its first paint, made by a
// bare window program (bare_window_tessary_like.exe -frame).
#pragma once
#include <windows.h>

#include "BareWindowSteps.h"

// common controls, GDI+ and its font warm-up thread, as the viewer starts
// them before its frame; once
void StartFrameWindowsPlatform();
// makes the frame and its children, lays them out once, shows and paints
// it, noting each step as Tessary's "-log" names it
HWND MakeAndShowFrameWindows(HINSTANCE inst, Steps* steps);
