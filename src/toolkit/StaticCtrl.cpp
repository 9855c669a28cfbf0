/*
 * Wraps the Windows static text control, sizes it to its text, and handles the click notification
 * and the colour query that such a control sends to its parent.
 */
#include "toolkit/StaticCtrl.h"

#include "base/TextDrawing.h"

const char* kindStatic = "static";

StaticCtrl::StaticCtrl() {
    kind = kindStatic;
}

HWND StaticCtrl::Create(const StaticCreateArgs& args) {
    CreateControlArgs cargs;
    cargs.className = L"Static";
    cargs.parent = args.parent;
    cargs.font = args.font;
    cargs.text = args.text;
    cargs.isRtl = args.isRtl;
    // Without SS_NOTIFY the control sends no STN_CLICKED, and onClicked would not be called.
    cargs.style = WS_CHILD | WS_VISIBLE | SS_NOTIFY;
    if (!CreateControl(cargs)) {
        return nullptr;
    }
    SizeToIdealSize(this);
    return hwnd;
}

Size StaticCtrl::GetIdealSize() {
    if (ReportIf(!hwnd)) {
        return Size();
    }
    return HwndMeasureText(hwnd, GetText(), hfont);
}

bool StaticCtrl::OnCommand(WPARAM wparam, LPARAM) {
    if (HIWORD(wparam) != STN_CLICKED || onClicked.IsEmpty()) {
        // Also false for a click nobody listens to, so it counts as not handled.
        return false;
    }
    onClicked.Call();
    return true;
}

LRESULT StaticCtrl::OnMessageReflect(UINT msg, WPARAM wparam, LPARAM) {
    if (msg == WM_CTLCOLORSTATIC) {
        return CtlColorAnswer(this, (HDC)wparam, false);
    }
    return 0;
}
