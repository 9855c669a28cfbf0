/*
 * Wraps the system's edit control. Create picks a single-line or multi-line style, sizes the
 * window and only then fills in cue and text. WndProc catches Ctrl+Backspace and leaves other
 * messages to WndProcDefault. Text changes and colour requests, which an edit control sends to its
 * parent, are answered here in OnCommand and OnMessageReflect.
 */
#include "toolkit/EditCtrl.h"

#include <commctrl.h>

#include "base/ControlUtil.h"
#include "base/Dpi.h"
#include "base/StrConv.h"
#include "base/TextDrawing.h"
#include "base/WinUtil.h"

const char* kindEdit = "edit";

// posted to itself on Ctrl+Backspace: the word goes once the key is done
constexpr UINT kMsgDeletePrevWord = WM_APP + 0x301;

EditCtrl::EditCtrl() {
    kind = kindEdit;
}

HWND EditCtrl::Create(const EditCreateArgs& args) {
    idealSizeLines = std::max(args.idealSizeLines, 1);
    CreateControlArgs cargs;
    cargs.className = L"Edit";
    cargs.parent = args.parent;
    cargs.font = args.font;
    cargs.isRtl = args.isRtl;
    if (args.isMultiLine) {
        cargs.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;
    } else {
        cargs.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    }
    if (args.withBorder) {
        cargs.exStyle = WS_EX_CLIENTEDGE;
    }
    if (!CreateControl(cargs)) {
        return nullptr;
    }
    // sized before the text is known: the width comes from "Minimal"
    SizeToIdealSize(this);
    if (args.cueText) {
        // FALSE hides the cue as soon as the field has the focus, even when it is still empty.
        SendMessageW(hwnd, EM_SETCUEBANNER, FALSE, (LPARAM)ToWStrTemp(args.cueText));
    }
    if (args.text) {
        SetText(args.text);
    }
    return hwnd;
}

Size EditCtrl::GetIdealSize() {
    Size s1 = HwndMeasureText(hwnd, "Minimal", hfont);
    Size s2 = HwndMeasureText(hwnd, GetText(), hfont);
    int dx = std::max(s1.dx, s2.dx);
    // Caps the text part only: with maxDx 200, margins of 2 and 2 and a border, the width can
    // reach 200 + 4 + 4 = 208 at 100% scaling.
    if (maxDx > 0) {
        dx = std::min(dx, maxDx);
    }
    // The smaller height is that of one line: for three lines of text, min(16, 48) is 16. When one
    // of the heights is 0, the larger one is used.
    int lineDy = std::min(s1.dy, s2.dy);
    if (lineDy == 0) {
        lineDy = std::max(s1.dy, s2.dy);
    }
    DWORD margins = (DWORD)SendMessageW(hwnd, EM_GETMARGINS, 0, 0);
    Size res(LOWORD(margins) + HIWORD(margins) + dx, idealSizeLines * lineDy);
    if (HasBorder()) {
        res.dx += DpiScale(hwnd, 4);
        res.dy += DpiScale(hwnd, 8);
    }
    return res;
}

LRESULT EditCtrl::WndProc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_KEYDOWN && wparam == VK_BACK && IsCtrlPressed() && !IsShiftPressed()) {
        PostMessageW(h, kMsgDeletePrevWord, 0, 0);
        return 1;
    }
    // the WM_CHAR of Ctrl+Backspace would insert a control character
    if (msg == WM_CHAR && wparam == 0x7f && IsCtrlPressed() && !IsShiftPressed()) {
        return 1;
    }
    if (msg == kMsgDeletePrevWord) {
        EditCtrlDeletePrevWord(h);
        return 1;
    }
    return WndProcDefault(h, msg, wparam, lparam);
}

bool EditCtrl::OnCommand(WPARAM wparam, LPARAM) {
    if (HIWORD(wparam) != EN_CHANGE || onTextChanged.IsEmpty()) {
        return false;
    }
    onTextChanged.Call();
    return true;
}

LRESULT EditCtrl::OnMessageReflect(UINT msg, WPARAM wparam, LPARAM) {
    if (msg == WM_CTLCOLOREDIT) {
        // wparam is the DC that the edit control is about to draw with.
        return CtlColorAnswer(this, (HDC)wparam, true);
    }
    return 0;
}

void EditCtrl::SetSelection(int start, int end) {
    SendMessageW(hwnd, EM_SETSEL, (WPARAM)start, (LPARAM)end);
}

void EditCtrl::SelectAll() {
    SetSelection(0, HwndGetTextLength(hwnd));
}

void EditCtrl::SetCursorPosition(int pos) {
    // An empty range puts the caret at pos and selects nothing.
    SetSelection(pos, pos);
}

void EditCtrl::SetCursorPositionAtEnd() {
    SetCursorPosition(HwndGetTextLength(hwnd));
}

bool EditCtrl::HasBorder() {
    return HwndHasExStyle(hwnd, WS_EX_CLIENTEDGE);
}
