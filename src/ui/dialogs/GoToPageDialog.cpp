// "Go to page": the current page label to edit and the page count.
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "ui/dialogs/DialogBox.h"
#include "ui/dialogs/DialogUtil.h"
#include "ui/dialogs/Dialogs.h"

namespace {

// The first three fields are input. newPageLabel is the output and stays null unless OnGoToPageOk
// runs.
struct GoToPageData {
    const char* currPageLabel;
    int pageCount;
    bool onlyNumeric;
    char* newPageLabel;
};

void OnGoToPageOk(HWND hdlg) {
    auto* data = DialogData<GoToPageData>(hdlg);
    // The label is stored as typed. It is not compared with pageCount here, so the caller has to
    // cope with a label that matches no page.
    str::ReplaceWithCopy(&data->newPageLabel, DlgItemGetTextTemp(hdlg, IDC_GOTO_PAGE_EDIT));
}

INT_PTR CALLBACK DialogGoToPageProc(HWND hdlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* data = (GoToPageData*)lp;
            DialogInitBegin(hdlg, lp, "Go to page");
            HWND edit = GetDlgItem(hdlg, IDC_GOTO_PAGE_EDIT);
            if (!data->onlyNumeric) {
                // page labels such as "iv" must be typeable
                SetWindowLongW(edit, GWL_STYLE, GetWindowLongW(edit, GWL_STYLE) & ~ES_NUMBER);
            }
            // A missing label is reported, yet the dialog still opens, with an empty field.
            ReportIf(!data->currPageLabel);
            HwndSetText(edit, data->currPageLabel ? data->currPageLabel : "");
            SendMessageW(edit, EM_SETSEL, 0, -1);
            // The translation serves as the format string, so it must keep exactly one %d. With 12
            // pages the English text reads "(of 12)".
            DlgItemSetText(hdlg, IDC_GOTO_PAGE_LABEL_OF, str::FormatTemp(GetTranslation("(of %d)"), data->pageCount));
            const char* labels[] = {"&Go to page:"};
            DlgSetUnnamedLabels(hdlg, labels, 1);
            DlgItemSetTextTr(hdlg, IDOK, "Go to page");
            DlgItemSetTextTr(hdlg, IDCANCEL, "Cancel");
            return DialogInitEnd(hdlg, IDC_GOTO_PAGE_EDIT);
        }
        case WM_COMMAND:
            return DialogHandleOkCancel(hdlg, wp, OnGoToPageOk);
    }
    return FALSE;
}

} // namespace

// onlyNumber decides what can be typed, not what is returned: the result is label text in both
// cases, taken from data once the dialog has ended.
char* Dialog_GoToPage(HWND parent, const char* currPageLabel, int pageCount, bool onlyNumber) {
    GoToPageData data{currPageLabel, pageCount, onlyNumber, nullptr};
    INT_PTR res = CreateDialogBox(IDD_DIALOG_GOTO_PAGE, parent, DialogGoToPageProc, (LPARAM)&data);
    return DialogTextResult(res, data.newPageLabel);
}
