// What every dialog procedure does on WM_INITDIALOG, and small control
// helpers the dialogs share.
#pragma once

#include "base/BaseUtil.h"

// stores data in GWLP_USERDATA and sets the translated title
void DialogInitBegin(HWND hdlg, LPARAM data, const char* title);
// centres the dialog over its parent and focuses focusId; the value
// WM_INITDIALOG returns (false: the focus is set here)
INT_PTR DialogInitEnd(HWND hdlg, int focusId);
template <typename T>
T* DialogData(HWND hdlg) {
    return (T*)GetWindowLongPtrW(hdlg, GWLP_USERDATA);
}
// the translation of english as the text of control id
void DlgItemSetTextTr(HWND hdlg, int id, const char* english);
// the text of control id (temporary)
char* DlgItemGetTextTemp(HWND hdlg, int id);
struct DlgItemText {
    int id;
    const char* english;
};
// sets the translated texts of a table of controls
void DlgItemsSetTextTr(HWND hdlg, const DlgItemText* items, int count);
// the unnamed labels (id -1) in template order get these translated texts
void DlgSetUnnamedLabels(HWND hdlg, const char* const* englishTexts, int count);
// Makes the text control id as high as its whole text needs, drawn as
// format says (its lines broken to the control's width), moving what lies
// below it down and making the dialog taller by as much.
void DlgFitTextHeight(HWND hdlg, int id, UINT format);
bool DlgItemIsChecked(HWND hdlg, int id);
void DlgItemSetChecked(HWND hdlg, int id, bool checked);

// The WM_COMMAND of a dialog with OK and Cancel: OK runs onOk (which reads
// the controls into the dialog's record) and ends the dialog with IDOK,
// Cancel ends it with IDCANCEL. True when the command was one of the two.
using DialogOkFn = void (*)(HWND hdlg);
bool DialogHandleOkCancel(HWND hdlg, WPARAM wp, DialogOkFn onOk);
// the heap text a dialog made, or null (freeing it) unless res is IDOK
char* DialogTextResult(INT_PTR res, char* text);
