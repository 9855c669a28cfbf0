// "Change Language": a resizable list of the UI languages.
#include "core/Languages.h"
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "toolkit/DialogSizer.h"
#include "ui/dialogs/DialogBox.h"
#include "ui/dialogs/DialogUtil.h"
#include "ui/dialogs/Dialogs.h"

namespace {

// Holds the current code on the way in and the chosen one on the way out. The pointer is borrowed
// and no copy is made in either direction.
struct ChangeLanguageData {
    const char* langCode;
};

// The list takes up the extra width and height while both buttons keep to the bottom right corner.
// The {0, -1} row ends the table and must stay last.
const DialogSizerAnchor kLanguageAnchors[] = {
    {IDC_CHANGE_LANG_LANG_LIST, DS_SizeX | DS_SizeY},
    {IDOK, DS_MoveX | DS_MoveY},
    {IDCANCEL, DS_MoveX | DS_MoveY},
    {0, -1},
};

// Shared by OK and a double click. With no selection LB_GETCURSEL gives -1. When no code is found
// for the index, langCode keeps its old value and the dialog still ends with IDOK.
void ChooseSelectedLanguage(HWND hdlg, ChangeLanguageData* data) {
    int idx = (int)SendDlgItemMessageW(hdlg, IDC_CHANGE_LANG_LANG_LIST, LB_GETCURSEL, 0, 0);
    const char* code = GetLangCodeByIndex(idx);
    if (code) {
        data->langCode = code;
    }
    EndDialog(hdlg, IDOK);
}

INT_PTR CALLBACK DialogChangeLanguageProc(HWND hdlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* data = DialogData<ChangeLanguageData>(hdlg);
    switch (msg) {
        case WM_INITDIALOG: {
            // On this message the pointer has to come from lp, as DialogInitBegin has not run yet.
            data = (ChangeLanguageData*)lp;
            DialogInitBegin(hdlg, lp, "Change Language");
            DialogSizer::Set(hdlg, kLanguageAnchors, true);
            HWND list = GetDlgItem(hdlg, IDC_CHANGE_LANG_LANG_LIST);
            // The first entry is selected when no language has the current code.
            int selected = 0;
            for (int i = 0; i < GetLangsCount(); i++) {
                // Entries are added in index order, and ChooseSelectedLanguage passes the list
                // position straight to GetLangCodeByIndex. The list box must therefore not sort
                // its entries.
                SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)ToWStrTemp(GetLangNameByIndex(i)));
                if (str::Eq(GetLangCodeByIndex(i), data->langCode)) {
                    selected = i;
                }
            }
            SendMessageW(list, LB_SETCURSEL, selected, 0);
            // language names read left to right in any UI
            SetWindowLongW(list, GWL_EXSTYLE, GetWindowLongW(list, GWL_EXSTYLE) & ~WS_EX_LAYOUTRTL);
            DlgItemSetTextTr(hdlg, IDOK, "OK");
            DlgItemSetTextTr(hdlg, IDCANCEL, "Cancel");
            return DialogInitEnd(hdlg, IDC_CHANGE_LANG_LANG_LIST);
        }
        case WM_COMMAND:
            // The high word is the notification code. A double click is tested before the ids, and
            // one from any other control is reported and ignored.
            if (HIWORD(wp) == LBN_DBLCLK) {
                if (ReportIf(IDC_CHANGE_LANG_LANG_LIST != LOWORD(wp))) {
                    break;
                }
                if (ReportIf(GetDlgItem(hdlg, IDC_CHANGE_LANG_LANG_LIST) != (HWND)lp)) {
                    break;
                }
                ChooseSelectedLanguage(hdlg, data);
                return TRUE;
            }
            if (LOWORD(wp) == IDOK) {
                ChooseSelectedLanguage(hdlg, data);
                return TRUE;
            }
            if (LOWORD(wp) == IDCANCEL) {
                EndDialog(hdlg, IDCANCEL);
                return TRUE;
            }
            break;
    }
    return FALSE;
}

} // namespace

// Returns null unless the dialog ended with IDOK. Otherwise the result is a pointer from
// GetLangCodeByIndex, or currLangCode itself if no code was found, so the caller must not free it.
const char* Dialog_ChangeLanguage(HWND parent, const char* currLangCode) {
    ChangeLanguageData data{currLangCode};
    INT_PTR res = CreateDialogBox(IDD_DIALOG_CHANGE_LANGUAGE, parent, DialogChangeLanguageProc, (LPARAM)&data);
    if (res != IDOK) {
        return nullptr;
    }
    return data.langCode;
}
