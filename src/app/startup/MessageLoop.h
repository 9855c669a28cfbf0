// The message loop of the UI thread: the toolkit's pre-translation, the
// accelerator tables, the current modeless dialog, dispatch, and the reset
// of the thread's temporary allocations after every message.
#pragma once

#include "base/BaseUtil.h"

// What the loop asks of the windows; null hooks are skipped.
struct MessageLoopHooks {
    // the toolkit's pre-translate hook of the window under the message or
    // an ancestor; true when it consumed the message
    bool (*preTranslate)(MSG* msg) = nullptr;
    // For keyboard and mouse messages: the accelerator table for the window
    // the message is for and the window that gets the command (set target),
    // or null for no accelerators.
    HACCEL (*acceleratorsFor)(const MSG* msg, HWND* target) = nullptr;
    // the current modeless dialog, or null
    HWND (*modelessDialog)() = nullptr;
};
extern MessageLoopHooks gMessageLoopHooks;

// until WM_QUIT; its wParam
int RunMessageLoop();
// true for the keyboard and mouse messages accelerators may translate
bool IsKeyboardOrMouseMessage(UINT msg);
