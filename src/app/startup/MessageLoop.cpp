/*
 * Pumps the thread's messages until it quits, offering each one to the hooks in gMessageLoopHooks
 * before it reaches a window procedure. The order is toolkit, shortcut layer (keyboard and mouse
 * input only), modeless dialog. The first to consume a message ends its handling.
 */
#include "app/startup/MessageLoop.h"

#include "base/TempAllocator.h"

MessageLoopHooks gMessageLoopHooks;

// the keyboard messages (WM_KEYDOWN to WM_UNICHAR) and the mouse messages
// (WM_MOUSEMOVE to WM_MOUSEHWHEEL)
constexpr UINT kFirstKeyMsg = 0x100;
constexpr UINT kLastKeyMsg = 0x109;
constexpr UINT kFirstMouseMsg = 0x200;
constexpr UINT kLastMouseMsg = 0x20E;

bool IsKeyboardOrMouseMessage(UINT msg) {
    return (msg >= kFirstKeyMsg && msg <= kLastKeyMsg) || (msg >= kFirstMouseMsg && msg <= kLastMouseMsg);
}

static bool TranslateAccelerators(MSG* msg) {
    if (!gMessageLoopHooks.translateShortcut || !IsKeyboardOrMouseMessage(msg->message)) {
        return false;
    }
    return gMessageLoopHooks.translateShortcut(msg);
}

static bool IsModelessDialogMessage(MSG* msg) {
    HWND dlg = gMessageLoopHooks.modelessDialog ? gMessageLoopHooks.modelessDialog() : nullptr;
    return dlg && IsDialogMessageW(dlg, msg);
}

int RunMessageLoop() {
    MSG msg{};
    // GetMessageW gives 0 for WM_QUIT but -1 on error; comparing with 0 ends the loop on both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (gMessageLoopHooks.preTranslate && gMessageLoopHooks.preTranslate(&msg)) {
            continue;
        }
        if (TranslateAccelerators(&msg) || IsModelessDialogMessage(&msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // Temporary strings made while handling this message end here, so a window procedure must
        // not keep them.
        ResetTempAllocator();
    }
    return (int)msg.wParam;
}
