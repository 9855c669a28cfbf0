// "Add Favorite": an optional name for the favorite of a page.
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "ui/dialogs/DialogBox.h"
#include "ui/dialogs/DialogUtil.h"
#include "ui/dialogs/Dialogs.h"

namespace {

// Lives on the stack of Dialog_AddFavorite while the dialog runs. The first two strings are
// borrowed; favName is a heap string made on OK.
struct AddFavoriteData {
    const char* pageLabel;
    const char* suggestedName;
    char* favName;
};

void OnAddFavoriteOk(HWND hdlg) {
    // Copied because the control's text is temporary and the trimming works in place.
    char* name = str::Dup(DlgItemGetTextTemp(hdlg, IDC_FAV_NAME_EDIT));
    str::TrimWhitespaceInPlace(name);
    // A name of blanks only counts as none: "  " is trimmed to "" and stored as null.
    if (str::IsEmpty(name)) {
        str::FreePtr(&name);
    }
    DialogData<AddFavoriteData>(hdlg)->favName = name;
}

INT_PTR CALLBACK DialogAddFavoriteProc(HWND hdlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* data = (AddFavoriteData*)lp;
            DialogInitBegin(hdlg, lp, "Add Favorite");
            DlgItemSetText(hdlg, IDC_FAV_LABEL,
                           str::FormatTemp(GetTranslation("Add page %s to favorites with (optional) name:"),
                                           data->pageLabel ? data->pageLabel : ""));
            DlgItemSetTextTr(hdlg, IDOK, "OK");
            DlgItemSetTextTr(hdlg, IDCANCEL, "Cancel");
            if (data->suggestedName) {
                DlgItemSetText(hdlg, IDC_FAV_NAME_EDIT, data->suggestedName);
                // Selects the whole suggestion, so that typing replaces it.
                SendDlgItemMessageW(hdlg, IDC_FAV_NAME_EDIT, EM_SETSEL, 0, -1);
            }
            return DialogInitEnd(hdlg, IDC_FAV_NAME_EDIT);
        }
        case WM_COMMAND:
            return DialogHandleOkCancel(hdlg, wp, OnAddFavoriteOk);
    }
    return FALSE;
}

} // namespace

bool Dialog_AddFavorite(HWND parent, const char* pageLabel, char** favName) {
    // *favName is read here as the suggestion, so the caller must set it, to null if there is
    // none.
    AddFavoriteData data{pageLabel, *favName, nullptr};
    INT_PTR res = CreateDialogBox(IDD_DIALOG_FAV_ADD, parent, DialogAddFavoriteProc, (LPARAM)&data);
    if (res != IDOK) {
        str::Free(data.favName);
        return false;
    }
    // Done only after the dialog has ended, because the old name was its suggestion until then.
    str::ReplacePtr(favName, data.favName);
    return true;
}
