// "Find": the text to search for and whether case matters.
#include "toolkit/EditCtrlFilter.h"
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "ui/dialogs/DialogBox.h"
#include "ui/dialogs/DialogUtil.h"
#include "ui/dialogs/Dialogs.h"

#include <commctrl.h>

namespace {

// The id and FindEditProc together name the subclass, so installing and removing it must pass the
// same pair.
constexpr UINT_PTR kFindEditSubclassId = 1;

// Lives on Dialog_Find's stack while the dialog runs. The first two fields come from the caller,
// and matchCase may be null. searchTerm stays null until OK is chosen.
struct FindData {
    const char* previousSearch;
    bool* matchCase;
    char* searchTerm;
};

// the find box of the dialog edits like the program's other single-line
// fields (select all on the first click, Ctrl+Backspace)
LRESULT CALLBACK FindEditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, FindEditProc, kFindEditSubclassId);
    }
    // Each message passes the filter first and then still reaches the edit control through
    // DefSubclassProc, WM_NCDESTROY included.
    EditCtrlFilterMessage(hwnd, msg, wp);
    return DefSubclassProc(hwnd, msg, wp, lp);
}

void OnFindOk(HWND hdlg) {
    auto* data = DialogData<FindData>(hdlg);
    // The control's text is only a temporary, so a copy is stored that can outlive the dialog.
    str::ReplaceWithCopy(&data->searchTerm, DlgItemGetTextTemp(hdlg, IDC_FIND_EDIT));
    if (data->matchCase) {
        *data->matchCase = DlgItemIsChecked(hdlg, IDC_MATCH_CASE);
    }
}

INT_PTR CALLBACK DialogFindProc(HWND hdlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* data = (FindData*)lp;
            DialogInitBegin(hdlg, lp, "Find");
            const char* labels[] = {"&Find what:"};
            DlgSetUnnamedLabels(hdlg, labels, 1);
            DlgItemSetTextTr(hdlg, IDC_MATCH_CASE, "&Match case");
            DlgItemSetTextTr(hdlg, IDC_FIND_NEXT_HINT, "Hint: Use the F3 key for finding again");
            DlgItemSetTextTr(hdlg, IDOK, "Find");
            DlgItemSetTextTr(hdlg, IDCANCEL, "Cancel");
            HWND edit = GetDlgItem(hdlg, IDC_FIND_EDIT);
            HwndSetText(edit, data->previousSearch ? data->previousSearch : "");
            // The range 0 to -1 selects the whole text, so typing replaces the previous search.
            SendMessageW(edit, EM_SETSEL, 0, -1);
            SetWindowSubclass(edit, FindEditProc, kFindEditSubclassId, 0);
            // A null matchCase shows the box unchecked, and OnFindOk then drops whatever the user
            // ticks.
            DlgItemSetChecked(hdlg, IDC_MATCH_CASE, data->matchCase && *data->matchCase);
            return DialogInitEnd(hdlg, IDC_FIND_EDIT);
        }
        case WM_COMMAND:
            return DialogHandleOkCancel(hdlg, wp, OnFindOk);
    }
    return FALSE;
}

} // namespace

// Both results are produced by OnFindOk, so cancelling leaves *matchCase as the caller had it.
char* Dialog_Find(HWND parent, const char* previousSearch, bool* matchCase) {
    FindData data{previousSearch, matchCase, nullptr};
    INT_PTR res = CreateDialogBox(IDD_DIALOG_FIND, parent, DialogFindProc, (LPARAM)&data);
    return DialogTextResult(res, data.searchTerm);
}
