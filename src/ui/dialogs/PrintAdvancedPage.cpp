// The "Advanced" page the print dialog shows beside its own: which pages of
// the range print and how pages are scaled to the paper.
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/StrConv.h"
#include "base/WinUtil.h"
#include "ui/dialogs/DialogBox.h"
#include "ui/dialogs/DialogUtil.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/print/PrintSettings.h"

namespace {

// the print dialog's "Apply" button
constexpr int kIdApplyNow = 12321;

// The letter after each ampersand is the access key. A, E, O, S, F and U are taken, so a new row
// needs another one.
const DlgItemText kPrintAdvancedTexts[] = {
    {IDC_SECTION_PRINT_RANGE, "Print range"},
    {IDC_PRINT_RANGE_ALL, "&All selected pages"},
    {IDC_PRINT_RANGE_EVEN, "&Even pages only"},
    {IDC_PRINT_RANGE_ODD, "&Odd pages only"},
    {IDC_SECTION_PRINT_SCALE, "Page scaling"},
    {IDC_PRINT_SCALE_SHRINK, "&Shrink pages to printable area (if necessary)"},
    {IDC_PRINT_SCALE_FIT, "&Fit pages to printable area"},
    {IDC_PRINT_SCALE_NONE, "&Use original page sizes"},
};

// The mirrored template of a right-to-left UI must outlive the page; the
// print dialog is modal, so the copy of the previous page can go when a
// new one is made.
ByteSlice gRtlTemplate;

// The settings are read once, when the page is created, and written back only on PSN_APPLY. Until
// then the radio buttons alone hold the user's choice.
INT_PTR CALLBACK DialogPrintAdvancedProc(HWND hdlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* data = DialogData<PrintAdvancedData>(hdlg);
    switch (msg) {
        case WM_INITDIALOG: {
            // For a property page lp points to the PROPSHEETPAGEW, not to the caller's data, which
            // sits in its lParam. It is stored as the window's user data for the later messages.
            data = (PrintAdvancedData*)((PROPSHEETPAGEW*)lp)->lParam;
            SetWindowLongPtrW(hdlg, GWLP_USERDATA, (LONG_PTR)data);
            DlgItemsSetTextTr(hdlg, kPrintAdvancedTexts, (int)dimof(kPrintAdvancedTexts));
            // A value other than Even or Odd selects "all", and below, a scale other than Fit or
            // Shrink selects "none". So one button in each group is always checked.
            int range = data->range == PrintRangeAdv::Even  ? IDC_PRINT_RANGE_EVEN
                        : data->range == PrintRangeAdv::Odd ? IDC_PRINT_RANGE_ODD
                                                            : IDC_PRINT_RANGE_ALL;
            DlgItemSetChecked(hdlg, range, true);
            int scale = data->scale == PrintScaleAdv::Fit      ? IDC_PRINT_SCALE_FIT
                        : data->scale == PrintScaleAdv::Shrink ? IDC_PRINT_SCALE_SHRINK
                                                               : IDC_PRINT_SCALE_NONE;
            DlgItemSetChecked(hdlg, scale, true);
            return FALSE;
        }
        case WM_NOTIFY:
            // data is null if no pointer has been stored for the window yet, hence the test before
            // writing through it.
            if (((NMHDR*)lp)->code == PSN_APPLY && data) {
                data->range = DlgItemIsChecked(hdlg, IDC_PRINT_RANGE_EVEN)  ? PrintRangeAdv::Even
                              : DlgItemIsChecked(hdlg, IDC_PRINT_RANGE_ODD) ? PrintRangeAdv::Odd
                                                                            : PrintRangeAdv::All;
                data->scale = DlgItemIsChecked(hdlg, IDC_PRINT_SCALE_FIT)      ? PrintScaleAdv::Fit
                              : DlgItemIsChecked(hdlg, IDC_PRINT_SCALE_SHRINK) ? PrintScaleAdv::Shrink
                                                                               : PrintScaleAdv::None;
                return TRUE;
            }
            break;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                // A click on any of the radio buttons makes "Apply" available. That button belongs
                // to the print dialog, so it is looked up in the page's parent.
                case IDC_PRINT_RANGE_ALL:
                case IDC_PRINT_RANGE_EVEN:
                case IDC_PRINT_RANGE_ODD:
                case IDC_PRINT_SCALE_SHRINK:
                case IDC_PRINT_SCALE_FIT:
                case IDC_PRINT_SCALE_NONE:
                    EnableWindow(GetDlgItem(GetParent(hdlg), kIdApplyNow), TRUE);
                    break;
            }
            break;
    }
    return FALSE;
}

} // namespace

// The page keeps the data pointer, not a copy, so data must stay valid as long as the page does.
HPROPSHEETPAGE CreatePrintAdvancedPage(PrintAdvancedData* data) {
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof(psp);
    // PSP_USETITLE makes pszTitle count. PSP_PREMATURE has the page created together with the
    // sheet instead of when its tab is first opened.
    psp.dwFlags = PSP_USETITLE | PSP_PREMATURE;
    psp.hInstance = GetInstance();
    psp.pszTemplate = MAKEINTRESOURCEW(IDD_PROPSHEET_PRINT_ADVANCED);
    psp.pfnDlgProc = DialogPrintAdvancedProc;
    psp.pszTitle = ToWStrTemp(GetTranslation("Advanced"));
    psp.lParam = (LPARAM)data;
    if (IsCurrLangRtl()) {
        free(gRtlTemplate.d);
        gRtlTemplate = LoadDialogTemplate(IDD_PROPSHEET_PRINT_ADVANCED);
        // pResource shares a union with pszTemplate, so setting it replaces the resource id, and
        // PSP_DLGINDIRECT tells Windows to read it as a template in memory. If loading or
        // mirroring fails, neither is touched and the page uses the unmirrored resource.
        if (gRtlTemplate.d && SetDialogTemplateRtl(gRtlTemplate.d, gRtlTemplate.size)) {
            psp.dwFlags |= PSP_DLGINDIRECT;
            psp.pResource = (DLGTEMPLATE*)gRtlTemplate.d;
        }
    }
    return CreatePropertySheetPageW(&psp);
}
