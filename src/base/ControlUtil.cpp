/*
 * Wraps the messages of standard controls in typed calls, converting char* text to UTF-16 on the
 * way. The wrappers keep no state of their own; the control does the work and its answer is passed
 * back, or for toolbar rectangles checked and logged. Word deletion and the tree walk add logic:
 * PrevWordStart finds where the deletion begins, and EditCtrlDeletePrevWord selects from there to
 * the caret and clears it.
 */
#include "base/ControlUtil.h"

#include <wctype.h>

#include "base/Dpi.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/SysInfo.h"
#include "base/WinUtil.h"

// the character an edit control inserts for Ctrl+Backspace
constexpr WCHAR kDelChar = 127;
// the padding ButtonGetIdealSize adds, at 96 DPI
constexpr int kButtonExtraDx = 16;
constexpr int kButtonExtraDy = 4;
// TTDT_AUTOMATIC, TTDT_RESHOW, TTDT_AUTOPOP and TTDT_INITIAL are 0 to 3
constexpr int kTooltipDelayTypes = 4;

void EditSelectAll(HWND edit) {
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

int PrevWordStart(const WCHAR* text, int caret) {
    // The caret must lie within the text. In "foo bar  " with caret 9 the blanks take pos to 7 and
    // the word takes it to 4; caret 0 gives 0.
    int pos = caret;
    while (pos > 0 && iswspace(text[pos - 1])) {
        pos--;
    }
    while (pos > 0 && !iswspace(text[pos - 1])) {
        pos--;
    }
    return pos;
}

void EditCtrlDeletePrevWord(HWND edit) {
    WCHAR* text = HwndGetTextWTemp(edit);
    if (!text) {
        return;
    }
    DWORD selStart = 0;
    SendMessageW(edit, EM_GETSEL, (WPARAM)&selStart, 0);
    // The start of the selection serves as the caret; the limit keeps the indexing below inside
    // text.
    int caret = std::min((int)selStart, (int)str::Len(text));
    if (caret > 0 && text[caret - 1] == kDelChar) {
        // The + 1 moves the terminating zero along.
        memmove(text + caret - 1, text + caret, (str::Len(text + caret) + 1) * sizeof(WCHAR));
        caret--;
        SetWindowTextW(edit, text);
    }
    int start = PrevWordStart(text, caret);
    // Replacing the text resets the caret, so both ends are given. In "one two" with caret 7 this
    // selects 4 to 7, and WM_CLEAR leaves "one ".
    SendMessageW(edit, EM_SETSEL, (WPARAM)start, (LPARAM)caret);
    SendMessageW(edit, WM_CLEAR, 0, 0);
}

void ListBoxAppendString(HWND lb, const WCHAR* s) {
    // Index -1 appends at the end even in a sorted list box, where LB_ADDSTRING would sort the
    // string in.
    SendMessageW(lb, LB_INSERTSTRING, (WPARAM)-1, (LPARAM)s);
}

int ListBoxGetTopIndex(HWND lb) {
    return (int)SendMessageW(lb, LB_GETTOPINDEX, 0, 0);
}

bool ListBoxSetTopIndex(HWND lb, int idx) {
    return SendMessageW(lb, LB_SETTOPINDEX, (WPARAM)idx, 0) != LB_ERR;
}

void CbAddString(HWND cb, const char* s) {
    SendMessageW(cb, CB_ADDSTRING, 0, (LPARAM)ToWStrTemp(s));
}

void CbSetCurrentSelection(HWND cb, int idx) {
    SendMessageW(cb, CB_SETCURSEL, (WPARAM)idx, 0);
}

Size ButtonGetIdealSize(HWND button) {
    // A width of 0 asks for both dimensions; a non-zero cx would be taken as the wanted width.
    SIZE s{};
    SendMessageW(button, BCM_GETIDEALSIZE, 0, (LPARAM)&s);
    return Size(s.cx + DpiScale(button, kButtonExtraDx), s.cy + DpiScale(button, kButtonExtraDy));
}

bool IsValidDelayType(int type) {
    return type >= 0 && type < kTooltipDelayTypes;
}

void TreeViewExpandRecursively(HWND tree, HTREEITEM item, UINT action, bool single) {
    while (item) {
        TreeView_Expand(tree, item, action);
        HTREEITEM child = TreeView_GetChild(tree, item);
        if (child) {
            // single is false here so that the child's siblings are visited too; recursion goes
            // only as deep as the tree.
            TreeViewExpandRecursively(tree, child, action, false);
        }
        if (single) {
            break;
        }
        item = TreeView_GetNextSibling(tree, item);
    }
}

void TbSetButtonInfo(HWND tb, int cmdId, TBBUTTONINFOW* info) {
    // The caller must have set cbSize and dwMask in info.
    SendMessageW(tb, TB_SETBUTTONINFOW, (WPARAM)cmdId, (LPARAM)info);
}

void TbGetMetrics(HWND tb, TBMETRICS* metrics) {
    SendMessageW(tb, TB_GETMETRICS, 0, (LPARAM)metrics);
}

void TbSetMetrics(HWND tb, TBMETRICS* metrics) {
    SendMessageW(tb, TB_SETMETRICS, 0, (LPARAM)metrics);
}

void TbGetPadding(HWND tb, int* x, int* y) {
    DWORD res = (DWORD)SendMessageW(tb, TB_GETPADDING, 0, 0);
    *x = LOWORD(res);
    *y = HIWORD(res);
}

void TbSetPadding(HWND tb, int x, int y) {
    // Each value gets 16 bits of the LPARAM; higher bits are cut off.
    LRESULT res = SendMessageW(tb, TB_SETPADDING, 0, MAKELPARAM(x, y));
    ReportIf(0 == res);
}

void TbGetRect(HWND tb, int cmdId, RECT* rc) {
    if (!tb) {
        return;
    }
    LRESULT res = SendMessageW(tb, TB_GETRECT, (WPARAM)cmdId, (LPARAM)rc);
    // A failure is logged and reported, but the caller is not told.
    if (res == 0) {
        logf("TbGetRect: hwnd=0x%p, buttonId: %d pos: (%d, %d) size: (%d, %d)\n", tb, cmdId, (int)rc->left,
             (int)rc->top, RectDx(*rc), RectDy(*rc));
        LogLastError(0);
        ReportIf(res == 0);
    }
}

void TbGetRectByIdx(HWND tb, int idx, RECT* rc) {
    if (!tb) {
        return;
    }
    // idx is a position counted from 0, not the command ID that TbGetRect takes.
    LRESULT res = SendMessageW(tb, TB_GETITEMRECT, (WPARAM)idx, (LPARAM)rc);
    if (res == 0) {
        logf("TbGetRectByIdx: hwnd=0x%p, buttonId: %d\n", tb, idx);
        LogLastError(0);
        ReportIf(res == 0);
    }
}

int MessageBoxWarningW(HWND owner, const WCHAR* text, const WCHAR* title, UINT extraFlags) {
    // Button flags such as MB_YESNO can go in extraFlags; a second icon flag would mix with the
    // bits of MB_ICONWARNING.
    return MessageBoxW(owner, text, title ? title : L"Warning", MB_ICONWARNING | extraFlags);
}

void MessageBoxNYI(HWND owner) {
    MessageBoxWarningW(owner, L"Not Yet Implemented!", L"NYI");
}

int MessageBoxUtf8(HWND owner, const char* text, const char* caption, UINT type) {
    const WCHAR* textW = ToWStrTemp(text);
    const WCHAR* captionW = ToWStrTemp(caption);
    return MessageBoxW(owner, textW, captionW, type);
}
