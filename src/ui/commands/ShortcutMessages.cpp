// Key messages on their way through the message loop: the shortcut a key
// stands for runs instead of the key, and the release of an Alt that a
// shortcut used is kept from the window procedures.
//
// Wine's DefWindowProc takes an Alt release for Alt pressed alone, and
// opens the menu, unless it saw another key go down while Alt was held. A
// shortcut's key (the Left of Alt+Left) never reaches it: when the user
// lets go of Alt before the arrow, the menu opened and took the next key.
// Windows keeps that account below the window procedures; keeping the
// release back is right on both.
#include "base/BaseUtil.h"
#include "ui/commands/Accelerators.h"

namespace {

// the Alt held down took part in a shortcut; cleared by its release and by
// every new press of Alt
bool gAltUsedByShortcut = false;

bool IsAltKey(WPARAM vk) {
    return vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
}

bool IsKeyDown(UINT msg) {
    return msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
}

bool IsKeyUp(UINT msg) {
    return msg == WM_KEYUP || msg == WM_SYSKEYUP;
}

} // namespace

void KeepAltReleaseFromMenu() {
    gAltUsedByShortcut = true;
}

bool TranslateShortcutMessage(MSG* msg) {
    if (IsAltKey(msg->wParam)) {
        // a held Alt repeats its key-down: only a new press starts afresh
        if (IsKeyDown(msg->message) && !(HIWORD(msg->lParam) & KF_REPEAT)) {
            gAltUsedByShortcut = false;
        } else if (IsKeyUp(msg->message) && gAltUsedByShortcut) {
            gAltUsedByShortcut = false;
            return true;
        }
    }
    HWND target = msg->hwnd;
    HACCEL accel = AcceleratorTableForMessage(msg, &target);
    if (!accel || !TranslateAcceleratorW(target, accel, msg)) {
        return false;
    }
    if (msg->message == WM_SYSKEYDOWN && (HIWORD(msg->lParam) & KF_ALTDOWN)) {
        KeepAltReleaseFromMenu();
    }
    return true;
}
