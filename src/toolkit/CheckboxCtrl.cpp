/*
 * Wraps the system's check box, which holds the state itself: the getters and setters here send
 * messages to the window and keep no copy. A user's click arrives in OnCommand after the box has
 * toggled, so the handler reads the new state.
 */
#include "toolkit/CheckboxCtrl.h"

#include "base/ControlUtil.h"

const char* kindCheckbox = "checkbox";

CheckboxCtrl::CheckboxCtrl() {
    kind = kindCheckbox;
}

HWND CheckboxCtrl::Create(const CheckboxCreateArgs& args) {
    CreateControlArgs cargs;
    cargs.className = L"Button";
    cargs.parent = args.parent;
    cargs.text = args.text;
    cargs.isRtl = args.isRtl;
    cargs.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
    if (!CreateControl(cargs)) {
        return nullptr;
    }
    // Set once the window exists, as SetCheckState reports and returns without one.
    SetCheckState(args.initialState);
    SizeToIdealSize(this);
    return hwnd;
}

Size CheckboxCtrl::GetIdealSize() {
    return ButtonGetIdealSize(hwnd);
}

bool CheckboxCtrl::OnCommand(WPARAM wparam, LPARAM) {
    if (HIWORD(wparam) != BN_CLICKED || onCheckStateChanged.IsEmpty()) {
        return false;
    }
    onCheckStateChanged.Call();
    return true;
}

void CheckboxCtrl::SetCheckState(int state) {
    if (ReportIf(!hwnd)) {
        return;
    }
    SendMessageW(hwnd, BM_SETCHECK, (WPARAM)state, 0);
}

int CheckboxCtrl::GetCheckState() {
    return (int)SendMessageW(hwnd, BM_GETCHECK, 0, 0);
}

void CheckboxCtrl::SetIsChecked(bool isChecked) {
    if (ReportIf(!hwnd)) {
        return;
    }
    SetCheckState(isChecked ? BST_CHECKED : BST_UNCHECKED);
}

bool CheckboxCtrl::IsChecked() {
    if (ReportIf(!hwnd)) {
        return false;
    }
    // BST_INDETERMINATE counts as not checked; GetCheckState gives the exact value.
    return GetCheckState() == BST_CHECKED;
}
