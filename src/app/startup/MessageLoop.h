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
    // For keyboard and mouse messages: true when the shortcut layer used
    // the message up (it ran the shortcut the message stands for, or kept
    // back a key release that must not reach the windows)
    bool (*translateShortcut)(MSG* msg) = nullptr;
    // the current modeless dialog, or null
    HWND (*modelessDialog)() = nullptr;
};
extern MessageLoopHooks gMessageLoopHooks;

// until WM_QUIT; its wParam
int RunMessageLoop();
// true for the keyboard and mouse messages accelerators may translate
bool IsKeyboardOrMouseMessage(UINT msg);
