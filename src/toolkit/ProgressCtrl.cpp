/*
 * Wraps the Windows progress bar control. The range and the position live in the control, and each
 * setter and getter is one message to hwnd, so Create has to succeed before they are of use.
 */
#include "toolkit/ProgressCtrl.h"

#include <commctrl.h>

const char* kindProgress = "progress";

ProgressCtrl::ProgressCtrl() {
    kind = kindProgress;
}

HWND ProgressCtrl::Create(const ProgressCreateArgs& args) {
    CreateControlArgs cargs;
    cargs.className = PROGRESS_CLASSW;
    cargs.parent = args.parent;
    cargs.isRtl = args.isRtl;
    cargs.style = WS_CHILD | WS_VISIBLE;
    if (!CreateControl(cargs)) {
        return nullptr;
    }
    if (args.initialMax != 0) {
        SetMax(args.initialMax);
    }
    SizeToIdealSize(this);
    return hwnd;
}

Size ProgressCtrl::GetIdealSize() {
    return Size(idealDx, idealDy);
}

void ProgressCtrl::SetMax(int max) {
    // The low end is fixed at 0: a max of 200 gives the range 0..200.
    SendMessageW(hwnd, PBM_SETRANGE32, 0, (LPARAM)max);
}

void ProgressCtrl::SetCurrent(int pos) {
    SendMessageW(hwnd, PBM_SETPOS, (WPARAM)pos, 0);
}

int ProgressCtrl::GetMax() {
    // FALSE asks for the high limit; TRUE would give the low one.
    return (int)SendMessageW(hwnd, PBM_GETRANGE, FALSE, 0);
}

int ProgressCtrl::GetCurrent() {
    return (int)SendMessageW(hwnd, PBM_GETPOS, 0, 0);
}
