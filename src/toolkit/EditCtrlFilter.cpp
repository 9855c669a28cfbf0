/*
 * Gives an edit field select-all on focus and a word delete on Ctrl+Backspace. A focusing click
 * runs through three messages in order: WM_LBUTTONDOWN notes that the field lacked the focus,
 * WM_SETFOCUS then holds back its select-all, and WM_LBUTTONUP decides. Both actions are posted,
 * so they run after the edit control has finished with the present message.
 */
#include "toolkit/EditCtrlFilter.h"

#include "base/ControlUtil.h"
#include "base/WinUtil.h"

// the field got the focus from the click now in progress; one click happens
// at a time, so one flag serves every field
static bool gFocusFromClick = false;

static bool IsCtrlBackspace(WPARAM wp) {
    // Alt is ruled out because AltGr reports as Ctrl+Alt.
    return wp == VK_BACK && IsCtrlPressed() && !IsShiftPressed() && !IsAltPressed();
}

bool EditCtrlFilterMessage(HWND hwnd, UINT msg, WPARAM wp) {
    switch (msg) {
        case WM_LBUTTONDOWN:
            gFocusFromClick = !HwndIsFocused(hwnd);
            return true;
        case WM_LBUTTONUP: {
            DWORD selStart = 0;
            DWORD selEnd = 0;
            SendMessageW(hwnd, EM_GETSEL, (WPARAM)&selStart, (LPARAM)&selEnd);
            // A drag that selected some text is left alone; only a plain click selects all.
            if (gFocusFromClick && selStart == selEnd) {
                PostMessageW(hwnd, kMsgEditSelectAll, 0, 0);
            }
            gFocusFromClick = false;
            return true;
        }
        case WM_SETFOCUS:
            if (!gFocusFromClick) {
                PostMessageW(hwnd, kMsgEditSelectAll, 0, 0);
            }
            return true;
        case WM_KEYDOWN:
            if (IsCtrlBackspace(wp)) {
                PostMessageW(hwnd, kMsgEditDeletePrevWord, 0, 0);
                return true;
            }
            return false;
        case kMsgEditSelectAll:
            EditSelectAll(hwnd);
            return true;
        case kMsgEditDeletePrevWord:
            EditCtrlDeletePrevWord(hwnd);
            return true;
    }
    return false;
}
