/*
 * Wraps a combo box whose strings are kept twice: in items, which GetIdealSize measures, and in
 * the window, which FillDropDown empties and refills from items. Both item setters end there, so
 * they leave nothing selected, and they don't resize the control. A user's choice reaches
 * onSelectionChanged through OnCommand; CB_SETCURSEL sends no such notification.
 */
#include "toolkit/DropDownCtrl.h"

#include "base/ControlUtil.h"
#include "base/Dpi.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TextDrawing.h"
#include "base/WindowPlacement.h"

#include <commctrl.h>

const char* kindDropDown = "dropdown";

DropDownCtrl::DropDownCtrl() {
    kind = kindDropDown;
}

HWND DropDownCtrl::Create(const DropDownCreateArgs& args) {
    CreateControlArgs cargs;
    cargs.className = L"ComboBox";
    cargs.parent = args.parent;
    cargs.font = args.font;
    cargs.isRtl = args.isRtl;
    cargs.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST;
    if (!CreateControl(cargs)) {
        return nullptr;
    }
    SizeToIdealSize(this);
    return hwnd;
}

Size DropDownCtrl::GetIdealSize() {
    Size s = HwndMeasureText(hwnd, "Minimal", hfont);
    for (char* item : items) {
        Size is = HwndMeasureText(hwnd, item, hfont);
        s.dx = std::max(s.dx, is.dx);
        s.dy = std::max(s.dy, is.dy);
    }
    // Adds room for the arrow button and some padding: at 100% scaling, text 60 wide and a scroll
    // bar 17 wide give 60 + 17 + 8 = 85.
    int dx = s.dx + GetSystemMetrics(SM_CXVSCROLL) + DpiScale(hwnd, 8);
    // the system fixes a drop-down list's height
    int dy = std::max(s.dy + DpiScale(hwnd, 4), WindowRect(hwnd).dy);
    return Size(dx, dy);
}

bool DropDownCtrl::OnCommand(WPARAM wparam, LPARAM) {
    if (HIWORD(wparam) == CBN_SELCHANGE) {
        onSelectionChanged.Call();
    }
    return false;
}

int DropDownCtrl::GetCurrentSelection() {
    return (int)SendMessageW(hwnd, CB_GETCURSEL, 0, 0);
}

void DropDownCtrl::SetCurrentSelection(int n) {
    if (n < 0) {
        SendMessageW(hwnd, CB_SETCURSEL, (WPARAM)-1, 0);
        return;
    }
    int nItems = items.Size();
    ReportIf(n >= nItems);
    SendMessageW(hwnd, CB_SETCURSEL, (WPARAM)n, 0);
}

static void FillDropDown(DropDownCtrl* w) {
    SendMessageW(w->hwnd, CB_RESETCONTENT, 0, 0);
    for (char* item : w->items) {
        CbAddString(w->hwnd, item);
    }
    w->SetCurrentSelection(-1);
}

void DropDownCtrl::SetItems(const StrVec& newItems) {
    // newItems must be a list other than items, which is emptied before the copying.
    items.Reset();
    for (char* s : newItems) {
        items.Append(s);
    }
    FillDropDown(this);
}

void DropDownCtrl::SetItemsSeqStrings(const char* seq) {
    items.Reset();
    while (seq && *seq) {
        items.Append(seq);
        // Steps over the string and its NUL: in "ab\0cd\0\0" the pointer moves 3 to "cd", then 3
        // to the empty string, which ends the loop.
        seq += str::Len(seq) + 1;
    }
    FillDropDown(this);
}

void DropDownCtrl::SetCueBanner(const char* s) {
    SendMessageW(hwnd, CB_SETCUEBANNER, 0, (LPARAM)ToWStrTemp(s));
}
