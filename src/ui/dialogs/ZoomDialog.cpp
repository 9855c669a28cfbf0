// "Zoom factor": a zoom chosen from the list or typed.
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "ui/dialogs/DialogBox.h"
#include "ui/dialogs/DialogUtil.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/ZoomCombo.h"

namespace {

// zoomArg is the zoom the dialog opens with and the fallback when no usable one is entered.
// zoomResult is what the caller gets.
struct CustomZoomData {
    float zoomArg;
    float zoomResult;
    bool forChm;
};

void OnCustomZoomOk(HWND hdlg) {
    auto* data = DialogData<CustomZoomData>(hdlg);
    // Depends on SetupZoomComboBox having filled this same control in WM_INITDIALOG, as the
    // entry's value comes from the list kept there.
    data->zoomResult = GetZoomFromComboBox(hdlg, IDC_DEFAULT_ZOOM, data->zoomArg);
}

INT_PTR CALLBACK DialogCustomZoomProc(HWND hdlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* data = (CustomZoomData*)lp;
            DialogInitBegin(hdlg, lp, "Zoom factor");
            SetupZoomComboBox(hdlg, IDC_DEFAULT_ZOOM, data->forChm, data->zoomArg);
            const char* labels[] = {"&Magnification:"};
            DlgSetUnnamedLabels(hdlg, labels, 1);
            DlgItemSetTextTr(hdlg, IDOK, "Zoom");
            DlgItemSetTextTr(hdlg, IDCANCEL, "Cancel");
            return DialogInitEnd(hdlg, IDC_DEFAULT_ZOOM);
        }
        case WM_COMMAND:
            return DialogHandleOkCancel(hdlg, wp, OnCustomZoomOk);
    }
    return FALSE;
}

} // namespace

// currZoom is both input and output and must not be null. It is written only after OK, and true
// means that OK was chosen, not that the zoom differs: picking the separator returns true with the
// old value.
bool Dialog_CustomZoom(HWND parent, bool forChm, float* currZoom) {
    CustomZoomData data{*currZoom, *currZoom, forChm};
    INT_PTR res = CreateDialogBox(IDD_DIALOG_CUSTOM_ZOOM, parent, DialogCustomZoomProc, (LPARAM)&data);
    if (res != IDOK) {
        return false;
    }
    *currZoom = data.zoomResult;
    return true;
}
