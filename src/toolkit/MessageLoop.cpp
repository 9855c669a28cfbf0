// The pre-translate walk up the parent chain, a plain message loop and the
// current modeless dialog.
#include "toolkit/WindowBase.h"

static HWND gCurrentModelessDialog = nullptr;

HWND GetCurrentModelessDialog() {
    return gCurrentModelessDialog;
}

void SetCurrentModelessDialog(HWND hwnd) {
    gCurrentModelessDialog = hwnd;
}

// Two ranges of message numbers, keyboard and mouse; other messages skip the walk up the parents.
static bool IsPreTranslated(UINT msg) {
    bool isKey = msg >= WM_KEYDOWN && msg <= WM_UNICHAR;
    bool isMouse = msg >= WM_MOUSEMOVE && msg <= WM_MOUSEHWHEEL;
    return isKey || isMouse;
}

bool PreTranslateWindowMessage(MSG& msg) {
    if (!IsPreTranslated(msg.message)) {
        return false;
    }
    // The window the message is for gets the first chance, then its parents outward, until one
    // returns true. Windows without a WindowBase are passed over.
    for (HWND h = msg.hwnd; h; h = GetParent(h)) {
        WindowBase* w = WndListFindByHwnd(h);
        if (w && w->PreTranslateMessage(msg)) {
            return true;
        }
    }
    return false;
}

int RunSimpleMessageLoop(HACCEL accel, HWND dialog) {
    MSG msg{};
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (PreTranslateWindowMessage(msg)) {
            continue;
        }
        if (accel && TranslateAcceleratorW(msg.hwnd, accel, &msg)) {
            continue;
        }
        // Comes after the accelerators, so a shortcut wins over the dialog's own key handling.
        if (dialog && IsDialogMessageW(dialog, &msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // After WM_QUIT this is the exit code given to PostQuitMessage.
    return (int)msg.wParam;
}
