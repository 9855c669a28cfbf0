// The Options dialog: default layout and zoom, the check boxes of the main
// settings and, with TeX enhancements, the inverse-search command line.
#include "core/Editors.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/SettingsStructs.h"
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "core/DisplayMode.h"
#include "ui/dialogs/DialogBox.h"
#include "ui/dialogs/DialogUtil.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/ZoomCombo.h"

namespace {

// in the order of DisplayMode's values
const char* kDisplayModeNames[] = {"Automatic",  "Single Page",       "Facing",
                                   "Book View",  "Continuous",        "Continuous Facing",
                                   "Continuous Book View"};

// DlgItemsSetTextTr gets the whole table, even when the inverse-search group has been removed. Its
// controls are only hidden, so their ids still exist.
const DlgItemText kSettingsTexts[] = {
    {IDC_SECTION_VIEW, "View"},
    {IDC_DEFAULT_LAYOUT_LABEL, "Default &Layout:"},
    {IDC_DEFAULT_ZOOM_LABEL, "Default &Zoom:"},
    {IDC_DEFAULT_SHOW_TOC, "Show the &bookmarks sidebar when available"},
    {IDC_REMEMBER_STATE_PER_DOCUMENT, "&Remember these settings for each document"},
    {IDC_SECTION_ADVANCED, "Advanced"},
    {IDC_USE_TABS, "Use &tabs"},
    {IDC_CHECK_FOR_UPDATES, "Automatically check for &updates"},
    {IDC_REMEMBER_OPENED_FILES, "Remember &opened files"},
    {IDC_SECTION_INVERSESEARCH, "Set inverse search command-line"},
    {IDC_CMDLINE_LABEL, "Enter the command-line to invoke when you double-click on the PDF document:"},
    {IDOK, "OK"},
    {IDCANCEL, "Cancel"},
};

// InitSettings and ApplySettings must ask the same question: if the group was hidden, its combo
// box was never filled, and reading it would overwrite the stored command line.
bool ShowsInverseSearch(GlobalPrefs* prefs) {
    return prefs->EnableTeXEnhancements && CanAccessDisk();
}

// Lists the detected editors' command lines plus the stored one. With A and B detected and C
// stored, the list is A, B, C with C selected.
void FillInverseSearchCombo(HWND hdlg, GlobalPrefs* prefs) {
    HWND combo = GetDlgItem(hdlg, IDC_CMDLINE);
    StrVec cmdLines;
    for (const DetectedEditor& e : DetectEditors()) {
        // Editors without a command line are skipped, and one shared by several editors is listed
        // once.
        if (e.cmdLine && !cmdLines.Contains(e.cmdLine)) {
            cmdLines.Append(e.cmdLine);
        }
    }
    const char* current = prefs->InverseSearchCmdLine;
    // With nothing stored, the first detected command line is preselected, so OK stores it even if
    // the user never touched the field.
    if (str::IsEmpty(current)) {
        current = cmdLines.Size() > 0 ? cmdLines.At(0) : "";
    } else if (!cmdLines.Contains(current)) {
        cmdLines.Append(current);
    }
    int selected = -1;
    for (int i = 0; i < cmdLines.Size(); i++) {
        SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)ToWStrTemp(cmdLines.At(i)));
        if (str::Eq(cmdLines.At(i), current)) {
            selected = i;
        }
    }
    if (selected >= 0) {
        SendMessageW(combo, CB_SETCURSEL, selected, 0);
    } else {
        // Reached when nothing was detected and nothing is stored, which leaves the list and the
        // text empty.
        HwndSetText(combo, current);
    }
}

// Takes the inverse-search group out of the dialog: what lies inside it is
// hidden, what lies below moves up, and the dialog loses the group's height.
void RemoveInverseSearchGroup(HWND hdlg) {
    Rect group = WindowRectInParent(GetDlgItem(hdlg, IDC_SECTION_INVERSESEARCH));
    Rect above = WindowRectInParent(GetDlgItem(hdlg, IDC_SECTION_ADVANCED));
    // Measured from bottom edge to bottom edge, the shift covers the group's height and the gap
    // above it. If "Advanced" ends at 200 and this group at 300, the shift is 100 and a button at
    // 310 moves to 210, still 10 below the group before it. This relies on "Advanced" being the
    // group directly above.
    int shift = group.Bottom() - above.Bottom();
    for (HWND c = GetWindow(hdlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        Rect r = WindowRectInParent(c);
        // The bounds are inclusive, so the group box itself is hidden along with its contents. A
        // control that is only partly inside is neither hidden nor moved.
        if (r.y >= group.y && r.Bottom() <= group.Bottom() && r.x >= group.x && r.x + r.dx <= group.x + group.dx) {
            ShowWindow(c, SW_HIDE);
        } else if (r.y >= group.Bottom()) {
            // Keeping the z-order matters twice: the loop walks the children in that order, and
            // the Tab key follows it.
            SetWindowPos(c, nullptr, r.x, r.y - shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    Rect wr = WindowRect(hdlg);
    SetWindowPos(hdlg, nullptr, 0, 0, wr.dx, wr.dy - shift, SWP_NOMOVE | SWP_NOZORDER);
}

void InitSettings(HWND hdlg, GlobalPrefs* prefs) {
    HWND layout = GetDlgItem(hdlg, IDC_DEFAULT_LAYOUT);
    // An entry's position is taken as its DisplayMode value, both for the selection below and in
    // ApplySettings, so the combo box must not sort.
    for (const char* name : kDisplayModeNames) {
        SendMessageW(layout, CB_ADDSTRING, 0, (LPARAM)ToWStrTemp(GetTranslation(name)));
    }
    SendMessageW(layout, CB_SETCURSEL, prefs->defaultDisplayModeEnum, 0);
    SetupZoomComboBox(hdlg, IDC_DEFAULT_ZOOM, false, prefs->defaultZoomFloat);

    DlgItemSetChecked(hdlg, IDC_DEFAULT_SHOW_TOC, prefs->ShowToc);
    DlgItemSetChecked(hdlg, IDC_REMEMBER_STATE_PER_DOCUMENT, prefs->RememberStatePerDocument);
    // The box is disabled but keeps its check mark, so ApplySettings writes the stored value back
    // unchanged. The update check below works the same way.
    EnableWindow(GetDlgItem(hdlg, IDC_REMEMBER_STATE_PER_DOCUMENT), prefs->RememberOpenedFiles);
    DlgItemSetChecked(hdlg, IDC_USE_TABS, prefs->UseTabs);
    DlgItemSetChecked(hdlg, IDC_CHECK_FOR_UPDATES, prefs->CheckForUpdates);
    EnableWindow(GetDlgItem(hdlg, IDC_CHECK_FOR_UPDATES), HasPermission(Perm::InternetAccess));
    DlgItemSetChecked(hdlg, IDC_REMEMBER_OPENED_FILES, prefs->RememberOpenedFiles);

    if (ShowsInverseSearch(prefs)) {
        FillInverseSearchCombo(hdlg, prefs);
    } else {
        RemoveInverseSearchGroup(hdlg);
    }

    DlgItemsSetTextTr(hdlg, kSettingsTexts, (int)dimof(kSettingsTexts));
}

// Writes straight into the caller's GlobalPrefs. Saving them or applying them to open windows is
// not done here.
void ApplySettings(HWND hdlg) {
    auto* prefs = DialogData<GlobalPrefs>(hdlg);
    int mode = (int)SendDlgItemMessageW(hdlg, IDC_DEFAULT_LAYOUT, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected, and the stored layout then stays. Otherwise
    // the number and its text form change together, as they do for the zoom below.
    if (mode >= 0 && mode < (int)dimof(kDisplayModeNames)) {
        prefs->defaultDisplayModeEnum = mode;
        str::ReplaceWithCopy(&prefs->DefaultDisplayMode, DisplayModeToString((DisplayMode)mode));
    }
    // The old zoom is passed as the fallback for the separator entry and for text that holds no
    // number.
    float zoom = GetZoomFromComboBox(hdlg, IDC_DEFAULT_ZOOM, prefs->defaultZoomFloat);
    prefs->defaultZoomFloat = zoom;
    ZoomToString(&prefs->DefaultZoom, zoom, nullptr);
    prefs->ShowToc = DlgItemIsChecked(hdlg, IDC_DEFAULT_SHOW_TOC);
    prefs->RememberStatePerDocument = DlgItemIsChecked(hdlg, IDC_REMEMBER_STATE_PER_DOCUMENT);
    prefs->UseTabs = DlgItemIsChecked(hdlg, IDC_USE_TABS);
    prefs->CheckForUpdates = DlgItemIsChecked(hdlg, IDC_CHECK_FOR_UPDATES);
    prefs->RememberOpenedFiles = DlgItemIsChecked(hdlg, IDC_REMEMBER_OPENED_FILES);
    if (ShowsInverseSearch(prefs)) {
        str::ReplaceWithCopy(&prefs->InverseSearchCmdLine, DlgItemGetTextTemp(hdlg, IDC_CMDLINE));
    }
}

INT_PTR CALLBACK DialogSettingsProc(HWND hdlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            DialogInitBegin(hdlg, lp, "Tessary Options");
            InitSettings(hdlg, (GlobalPrefs*)lp);
            return DialogInitEnd(hdlg, IDOK);
        case WM_COMMAND:
            // Handled at once, before the OK and Cancel handling, so the dependent box follows
            // each click while the dialog is open. No setting changes until OK.
            if (LOWORD(wp) == IDC_REMEMBER_OPENED_FILES) {
                // remembering per document needs the remembered files
                EnableWindow(GetDlgItem(hdlg, IDC_REMEMBER_STATE_PER_DOCUMENT),
                             DlgItemIsChecked(hdlg, IDC_REMEMBER_OPENED_FILES));
                return TRUE;
            }
            return DialogHandleOkCancel(hdlg, wp, ApplySettings);
    }
    return FALSE;
}

} // namespace

// prefs itself is the dialog's data, with no struct in between. It is modified only when OK is
// chosen, and any result but IDOK is reported as IDCANCEL.
INT_PTR Dialog_Settings(HWND parent, GlobalPrefs* prefs) {
    INT_PTR res = CreateDialogBox(IDD_DIALOG_SETTINGS, parent, DialogSettingsProc, (LPARAM)prefs);
    return res == IDOK ? IDOK : IDCANCEL;
}
