// The password dialog of loading: the file's name, a password field and,
// when the caller can keep it, "remember the password".
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "ui/dialogs/DialogBox.h"
#include "ui/dialogs/DialogUtil.h"
#include "ui/dialogs/Dialogs.h"

namespace {

// a password longer than this is cut (outside input)
constexpr int kMaxPasswordLen = 1024;
// how the static control draws the prompt (its SS_EDITCONTROL and
// SS_NOPREFIX styles in the template)
constexpr UINT kPasswordMessageFormat = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL | DT_NOPREFIX;

struct PasswordData {
    const char* fileName;
    bool* rememberOut;
    char* password;
};

void OnPasswordOk(HWND hdlg) {
    auto* data = DialogData<PasswordData>(hdlg);
    WCHAR buf[kMaxPasswordLen + 1] = {};
    GetDlgItemTextW(hdlg, kIdPasswordEdit, buf, dimof(buf));
    data->password = ToUtf8(buf);
    SecureZeroMemory(buf, sizeof(buf));
    if (data->rememberOut) {
        *data->rememberOut = DlgItemIsChecked(hdlg, kIdRememberPassword);
    }
}

INT_PTR CALLBACK DialogGetPasswordProc(HWND hdlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* data = (PasswordData*)lp;
            DialogInitBegin(hdlg, lp, kPasswordDialogTitle);
            DlgItemSetText(hdlg, kIdPasswordMessage,
                           str::FormatTemp(GetTranslation("Enter password for %s"), data->fileName));
            // A file name may be long and hold no blank: the prompt takes
            // as many lines as it needs, broken inside the name where it
            // must, so the whole name is read. ("&" in a name is a letter.)
            DlgFitTextHeight(hdlg, kIdPasswordMessage, kPasswordMessageFormat);
            DlgItemSetText(hdlg, kIdPasswordEdit, "");
            const char* labels[] = {"&Password:"};
            DlgSetUnnamedLabels(hdlg, labels, 1);
            DlgItemSetTextTr(hdlg, kIdRememberPassword, "&Remember the password for this document");
            EnableWindow(GetDlgItem(hdlg, kIdRememberPassword), data->rememberOut != nullptr);
            DlgItemSetTextTr(hdlg, IDOK, "OK");
            DlgItemSetTextTr(hdlg, IDCANCEL, "Cancel");
            SendDlgItemMessageW(hdlg, kIdPasswordEdit, EM_LIMITTEXT, kMaxPasswordLen, 0);
            // loading may ask from the background: the question must be seen
            SetWindowPos(hdlg, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            return DialogInitEnd(hdlg, kIdPasswordEdit);
        }
        case WM_COMMAND:
            return DialogHandleOkCancel(hdlg, wp, OnPasswordOk);
    }
    return FALSE;
}

} // namespace

char* Dialog_GetPassword(HWND parent, const char* fileName, bool* rememberOut) {
    PasswordData data{fileName, rememberOut, nullptr};
    INT_PTR res = CreateDialogBox(IDD_DIALOG_GET_PASSWORD, parent, DialogGetPasswordProc, (LPARAM)&data);
    return DialogTextResult(res, data.password);
}
