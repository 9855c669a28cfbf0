// The password dialog, built from an in-memory template: a message, a
// password box, an optional "remember" check box, OK and Cancel.
#include "app/Translations.h"
#include "base/BaseUtil.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "ui/dialogs/Dialogs.h"

namespace {

// a password longer than this is cut (outside input)
constexpr int kMaxPasswordLen = 1024;

struct DialogData {
    const char* fileName;
    bool* rememberOut;
    char* password;
};

// appends one item to a DLGTEMPLATE being built in buf
struct TemplateWriter {
    WORD* p;
    void Align() {
        p = (WORD*)(((uintptr_t)p + 3) & ~(uintptr_t)3);
    }
    void Text(const WCHAR* s) {
        size_t n = wcslen(s) + 1;
        memcpy(p, s, n * sizeof(WCHAR));
        p += n;
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls, const WCHAR* text) {
        Align();
        auto* it = (DLGITEMTEMPLATE*)p;
        it->style = style | WS_CHILD | WS_VISIBLE;
        it->dwExtendedStyle = 0;
        it->x = x;
        it->y = y;
        it->cx = cx;
        it->cy = cy;
        it->id = id;
        p = (WORD*)(it + 1);
        *p++ = 0xFFFF;
        *p++ = cls;
        Text(text);
        *p++ = 0; // no creation data
    }
};

constexpr WORD kClsButton = 0x80;
constexpr WORD kClsEdit = 0x81;
constexpr WORD kClsStatic = 0x82;

INT_PTR CALLBACK DialogProc(HWND hdlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* data = (DialogData*)GetWindowLongPtrW(hdlg, GWLP_USERDATA);
    switch (msg) {
        case WM_INITDIALOG: {
            data = (DialogData*)lp;
            SetWindowLongPtrW(hdlg, GWLP_USERDATA, (LONG_PTR)data);
            char* msgText = str::Format(GetTranslation("Enter password for %s"), data->fileName);
            DlgItemSetText(hdlg, kIdPasswordMessage, msgText);
            str::Free(msgText);
            SendDlgItemMessageW(hdlg, kIdPasswordEdit, EM_LIMITTEXT, kMaxPasswordLen, 0);
            CenterDialog(hdlg);
            SetFocus(GetDlgItem(hdlg, kIdPasswordEdit));
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK) {
                WCHAR buf[kMaxPasswordLen + 1] = {};
                GetDlgItemTextW(hdlg, kIdPasswordEdit, buf, dimof(buf));
                data->password = ToUtf8(buf);
                SecureZeroMemory(buf, sizeof(buf));
                if (data->rememberOut) {
                    *data->rememberOut = IsDlgButtonChecked(hdlg, kIdRememberPassword) == BST_CHECKED;
                }
                EndDialog(hdlg, IDOK);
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

char* ShowPasswordDialog(HWND hwndOwner, const char* fileName, bool* rememberOut) {
    alignas(4) WORD buf[1024] = {};
    auto* dt = (DLGTEMPLATE*)buf;
    dt->style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    dt->cdit = rememberOut ? 5 : 4;
    dt->cx = 220;
    dt->cy = rememberOut ? 84 : 70;
    TemplateWriter w{(WORD*)(dt + 1)};
    *w.p++ = 0; // no menu
    *w.p++ = 0; // standard class
    w.Text(ToWStrTemp(GetTranslation(kPasswordDialogTitle)));
    *w.p++ = 8;
    w.Text(L"MS Shell Dlg");
    w.Item(SS_LEFT, 8, 8, 204, 18, kIdPasswordMessage, kClsStatic, L"");
    w.Item(ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 28, 204, 12, kIdPasswordEdit, kClsEdit, L"");
    short y = 48;
    if (rememberOut) {
        w.Item(BS_AUTOCHECKBOX | WS_TABSTOP, 8, 46, 204, 10, kIdRememberPassword, kClsButton,
               ToWStrTemp(GetTranslation("&Remember the password for this document")));
        y = 62;
    }
    w.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 108, y, 50, 14, IDOK, kClsButton, ToWStrTemp(GetTranslation("OK")));
    w.Item(BS_PUSHBUTTON | WS_TABSTOP, 162, y, 50, 14, IDCANCEL, kClsButton, ToWStrTemp(GetTranslation("Cancel")));

    DialogData data{fileName, rememberOut, nullptr};
    INT_PTR res = DialogBoxIndirectParamW(GetInstance(), dt, hwndOwner, DialogProc, (LPARAM)&data);
    if (res != IDOK) {
        str::Free(data.password);
        return nullptr;
    }
    return data.password;
}
