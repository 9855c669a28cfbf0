/*
 * Wraps the system's push button in a WindowBase control: Create builds the child window and gives
 * it its ideal size, and a click reported through OnCommand ends in onClicked. The two free
 * functions allocate the control and create its window in one go, and hand back the object even
 * when Create returned nullptr.
 */
#include "toolkit/ButtonCtrl.h"

#include "base/ControlUtil.h"
#include "base/Dpi.h"
#include "base/WindowPlacement.h"

const char* kindButton = "button";

// the default button's distance from the parent's right and bottom edges
constexpr int kDefaultButtonMargin = 8;

ButtonCtrl::ButtonCtrl() {
    kind = kindButton;
}

HWND ButtonCtrl::Create(const ButtonCreateArgs& args) {
    CreateControlArgs cargs;
    cargs.className = L"Button";
    cargs.parent = args.parent;
    cargs.font = args.font;
    cargs.text = args.text;
    cargs.isRtl = args.isRtl;
    cargs.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    if (isDefault) {
        cargs.style |= BS_DEFPUSHBUTTON;
    }
    if (!CreateControl(cargs)) {
        return nullptr;
    }
    SizeToIdealSize(this);
    return hwnd;
}

Size ButtonCtrl::GetIdealSize() {
    return ButtonGetIdealSize(hwnd);
}

bool ButtonCtrl::OnCommand(WPARAM wparam, LPARAM) {
    // With no handler set, a click counts as unhandled and gives false, like the other
    // notifications.
    if (HIWORD(wparam) != BN_CLICKED || onClicked.IsEmpty()) {
        return false;
    }
    onClicked.Call();
    return true;
}

ButtonCtrl* CreateButton(HWND parent, const char* text, const ClickedHandler& onClicked, bool isRtl) {
    ButtonCtrl* b = new ButtonCtrl();
    b->onClicked = onClicked;
    ButtonCreateArgs args;
    args.parent = parent;
    args.text = text;
    args.isRtl = isRtl;
    b->Create(args);
    return b;
}

ButtonCtrl* CreateDefaultButton(HWND parent, const char* text, bool isRtl) {
    ButtonCtrl* b = new ButtonCtrl();
    ButtonCreateArgs args;
    args.parent = parent;
    args.text = text;
    args.isRtl = isRtl;
    if (!b->Create(args)) {
        return b;
    }
    Rect rc = ClientRect(parent);
    Size size = b->GetIdealSize();
    int margin = DpiScale(parent, kDefaultButtonMargin);
    // In a 400 by 300 client area, an 80 by 24 button with a margin of 8 lands at x = 400 - 80 - 8
    // = 312 and y = 300 - 24 - 8 = 268.
    int x = rc.dx - size.dx - margin;
    int y = rc.dy - size.dy - margin;
    b->SetPos(ToRECT(Rect(x, y, size.dx, size.dy)));
    return b;
}
