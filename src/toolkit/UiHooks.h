// Services of the main window that toolkit controls ask for. The toolkit
// cannot call the main window (layers point down), so the program entry
// sets these hooks at start-up; unset, the toolkit answers on its own.
#pragma once

#include "base/BaseUtil.h"

struct ToolkitUiHooks {
    // is the frame that holds this window open and not being closed?
    // unset: the window exists
    bool (*mainWindowStillOpen)(HWND hwnd) = nullptr;
    // does a frame window hold this window? unset: the window exists
    bool (*mainWindowExists)(HWND hwnd) = nullptr;
    // theme colours; unset: the system's button face and window text
    COLORREF (*controlBackgroundColor)() = nullptr;
    COLORREF (*windowTextColor)() = nullptr;
};

extern ToolkitUiHooks gToolkitUiHooks;

bool UiMainWindowStillOpen(HWND hwnd);
bool UiMainWindowExists(HWND hwnd);
COLORREF UiControlBackgroundColor();
COLORREF UiWindowTextColor();
