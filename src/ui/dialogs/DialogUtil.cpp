/*
 * Gives dialog procedures their common steps. On WM_INITDIALOG a procedure calls DialogInitBegin,
 * fills its controls and returns what DialogInitEnd gives; on WM_COMMAND it hands wParam to
 * DialogHandleOkCancel. The caller's record travels through GWLP_USERDATA, where the OK callback
 * finds it again, so it must outlive the dialog. Text and font have to be in place before
 * DlgFitTextHeight measures them.
 */
#include "ui/dialogs/DialogUtil.h"

#include "core/Translations.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"

// A mirrored dialog places its controls from the right; their texts (the
// labels, the buttons, what is typed into an edit) read right to left too.
// Lists keep their reading order: they hold names in many scripts.
static void SetRtlReadingOfTexts(HWND hdlg) {
    for (HWND child = GetWindow(hdlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Zeroed so that a failed query leaves an empty name, which matches none of the three
        // classes.
        WCHAR cls[32] = {};
        GetClassNameW(child, cls, dimof(cls));
        if (str::EqI(cls, L"Static") || str::EqI(cls, L"Edit") || str::EqI(cls, L"Button")) {
            SetWindowExStyle(child, WS_EX_RTLREADING, true);
        }
    }
}

void DialogInitBegin(HWND hdlg, LPARAM data, const char* title) {
    // Stored first, so that whatever runs later in the dialog can fetch the record with
    // DialogData.
    SetWindowLongPtrW(hdlg, GWLP_USERDATA, (LONG_PTR)data);
    HwndSetText(hdlg, GetTranslation(title));
    if (HwndIsRtl(hdlg)) {
        SetRtlReadingOfTexts(hdlg);
    }
}

INT_PTR DialogInitEnd(HWND hdlg, int focusId) {
    // Uses the size the dialog has now, so DlgFitTextHeight belongs before this call: it grows the
    // dialog downwards without moving it.
    CenterDialog(hdlg);
    HWND focus = GetDlgItem(hdlg, focusId);
    if (focus) {
        SetFocus(focus);
    }
    return FALSE;
}

void DlgItemSetTextTr(HWND hdlg, int id, const char* english) {
    DlgItemSetText(hdlg, id, GetTranslation(english));
}

void DlgItemsSetTextTr(HWND hdlg, const DlgItemText* items, int count) {
    for (int i = 0; i < count; i++) {
        DlgItemSetTextTr(hdlg, items[i].id, items[i].english);
    }
}

char* DlgItemGetTextTemp(HWND hdlg, int id) {
    return HwndGetTextTemp(GetDlgItem(hdlg, id));
}

void DlgSetUnnamedLabels(HWND hdlg, const char* const* englishTexts, int count) {
    int i = 0;
    for (HWND c = GetWindow(hdlg, GW_CHILD); c && i < count; c = GetWindow(c, GW_HWNDNEXT)) {
        // An id of -1 may be kept as 16 bits in the template and come back as 65535, so both forms
        // count as unnamed.
        if (GetDlgCtrlID(c) == (int)(WORD)-1 || GetDlgCtrlID(c) == -1) {
            HwndSetText(c, GetTranslation(englishTexts[i++]));
        }
    }
}

bool DlgItemIsChecked(HWND hdlg, int id) {
    return IsDlgButtonChecked(hdlg, id) == BST_CHECKED;
}

void DlgItemSetChecked(HWND hdlg, int id, bool checked) {
    CheckDlgButton(hdlg, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool DialogHandleOkCancel(HWND hdlg, WPARAM wp, DialogOkFn onOk) {
    switch (LOWORD(wp)) {
        case IDOK:
            // Runs while the controls still hold what the user entered; the record must be filled
            // before the modal call returns.
            onOk(hdlg);
            EndDialog(hdlg, IDOK);
            return true;
        case IDCANCEL:
            EndDialog(hdlg, IDCANCEL);
            return true;
    }
    return false;
}

char* DialogTextResult(INT_PTR res, char* text) {
    if (res != IDOK) {
        str::Free(text);
        return nullptr;
    }
    return text;
}

void DlgFitTextHeight(HWND hdlg, int id, UINT format) {
    HWND ctrl = GetDlgItem(hdlg, id);
    if (!ctrl) {
        return;
    }
    Rect r = WindowRectInParent(ctrl);
    WCHAR* text = HwndGetTextWTemp(ctrl);
    HDC hdc = GetDC(ctrl);
    // A fresh DC has the system font selected; measuring with that would give a wrong height.
    HGDIOBJ prevFont = SelectObject(hdc, (HFONT)SendMessageW(ctrl, WM_GETFONT, 0, 0));
    RECT rc = {0, 0, ClientRect(ctrl).dx, 0};
    // DT_CALCRECT draws nothing and sets rc to the extent of the text.
    DrawTextW(hdc, text ? text : L"", -1, &rc, format | DT_CALCRECT);
    SelectObject(hdc, prevFont);
    ReleaseDC(ctrl, hdc);
    // Text of 45 pixels in a control 30 high gives 15. Zero or less means that it fits, and the
    // control is never made smaller.
    int grow = (rc.bottom - rc.top) - ClientRect(ctrl).dy;
    if (grow <= 0) {
        return;
    }
    // Compares with the bottom edge from before the change. If that is 40 and grow is 15, a
    // control at 50 moves to 65, while one at 20, beside the text, stays.
    for (HWND c = GetWindow(hdlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        Rect cr = WindowRectInParent(c);
        if (c != ctrl && cr.y >= r.Bottom()) {
            SetWindowPos(c, nullptr, cr.x, cr.y + grow, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    SetWindowPos(ctrl, nullptr, 0, 0, r.dx, r.dy + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Rect wr = WindowRect(hdlg);
    SetWindowPos(hdlg, nullptr, 0, 0, wr.dx, wr.dy + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
