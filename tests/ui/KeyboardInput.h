// Keys typed on a frame as the keyboard delivers them: hardware input, and a
// pump that translates the frame's shortcuts as the program's message loop
// does.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "../TestWatchdog.h"
#include "../TypedKeys.h"
#include "UiTestUtil.h"
#include "ui/commands/Accelerators.h"
#include "ui/frame/MainWindow.h"

// the keyboard and mouse messages, which the program's loop gives to the
// shortcut layer
inline bool IsKeyboardOrMouse(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
}

// the program's message loop: shortcuts first, then the usual dispatch
inline bool PumpWithShortcutsUntil(const std::function<bool()>& cond, DWORD timeoutMs = kUiWaitMs) {
    // within a case of a table, no longer than the case has left
    timeoutMs = CaseWaitLeftMs(timeoutMs);
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (IsKeyboardOrMouse(msg.message) && TranslateShortcutMessage(&msg)) {
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (cond()) {
            return true;
        }
        if (GetTickCount() - start > timeoutMs) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// the frame in front with the keyboard focus, as after a click on it
inline bool ForegroundFrame(MainWindow* win) {
    SetForegroundWindow(win->hwndFrame);
    SetFocus(win->hwndFrame);
    return PumpUntil([&] { return GetForegroundWindow() == win->hwndFrame && GetFocus() == win->hwndFrame; });
}
