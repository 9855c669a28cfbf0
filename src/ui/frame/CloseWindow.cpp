// Closing tabs, windows and the program: asking about unsaved annotations,
// stopping the window's workers, and deciding whether the last window stays
// or the program quits.
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "ui/frame/StressTesting.h"
#include "core/SettingsFile.h"
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/LazyDlls.h"
#include "view/DisplayModel.h"
#include "ui/print/PrintCommand.h"
#include "ui/find/Find.h"
#include "ui/frame/EngineBridge.h"
#include "ui/frame/Frame.h"
#include "ui/frame/OpenRecords.h"
#include "ui/frame/ProgramClosing.h"
#include "ui/frame/SaveHold.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/SaveRename.h"

#include <commctrl.h>
#include <commdlg.h>

// task dialog button ids
constexpr int kIdSaveExisting = 101;
constexpr int kIdSaveNew = 102;
constexpr int kIdDiscard = 100;

bool HasUnsavedAnnotations(WindowTab* tab) {
    DisplayModel* dm = tab ? tab->AsFixed() : nullptr;
    return dm && EngineHasUnsavedChanges(dm->GetEngine());
}

static SaveChoice AskSaveAnnotationsWithTaskDialog(HWND hwndOwner, const char* path, bool fileExists) {
    const char* name = path::GetBaseNameNoFree(path ? path : "");
    char* content = str::Format(GetTranslation("Unsaved annotations in '%s'"), name);
    WCHAR* wContent = ToWStrTemp(content);
    str::Free(content);
    TASKDIALOG_BUTTON buttons[4];
    int n = 0;
    if (fileExists) {
        buttons[n++] = {kIdSaveExisting, ToWStrTemp(GetTranslation("&Save to existing PDF"))};
    }
    buttons[n++] = {kIdSaveNew, ToWStrTemp(GetTranslation("Save to &new PDF"))};
    buttons[n++] = {kIdDiscard, ToWStrTemp(GetTranslation("&Discard changes"))};
    buttons[n++] = {IDCANCEL, ToWStrTemp(GetTranslation("&Cancel"))};

    TASKDIALOGCONFIG cfg = {};
    cfg.cbSize = sizeof(cfg);
    cfg.hwndParent = hwndOwner;
    cfg.dwFlags = TDF_SIZE_TO_CONTENT | TDF_POSITION_RELATIVE_TO_WINDOW | TDF_ALLOW_DIALOG_CANCELLATION |
                  TDF_ENABLE_HYPERLINKS;
    if (IsCurrLangRtl()) {
        cfg.dwFlags |= TDF_RTL_LAYOUT;
    }
    cfg.pszWindowTitle = ToWStrTemp(GetTranslation("Unsaved annotations"));
    cfg.pszMainInstruction = ToWStrTemp(GetTranslation("Save annotations?"));
    cfg.pszContent = wContent;
    cfg.pszMainIcon = TD_INFORMATION_ICON;
    cfg.pButtons = buttons;
    cfg.cButtons = n;
    cfg.nDefaultButton = IDCANCEL;
    int button = 0;
    HRESULT hr = TaskDialogIndirect(&cfg, &button, nullptr, nullptr);
    if (FAILED(hr)) {
        // a question nobody saw must not throw the annotations away
        logf("AskSaveAnnotations: the question could not be shown (0x%x)\n", (unsigned)hr);
        return SaveChoice::Cancel;
    }
    switch (button) {
        case kIdSaveExisting: return SaveChoice::SaveExisting;
        case kIdSaveNew: return SaveChoice::SaveNew;
        case kIdDiscard: return SaveChoice::Discard;
        case IDCANCEL: return SaveChoice::Cancel;
    }
    ReportIf(true);
    return SaveChoice::Cancel;
}

SaveChoice AskSaveAnnotations(HWND hwndOwner, const char* path, bool fileExists) {
    return AskSaveAnnotationsWithTaskDialog(hwndOwner, path, fileExists);
}

bool AskAnnotatedCopyPath(HWND hwndOwner, const char* filePath, WCHAR* dst, int dstLen) {
    lstrcpynW(dst, ToWStrTemp(path::GetBaseNameNoFree(filePath ? filePath : "")), dstLen);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = hwndOwner;
    ofn.lpstrFile = dst;
    ofn.nMaxFile = dstLen;
    ofn.lpstrFilter = L"PDF\0*.pdf\0";
    ofn.lpstrDefExt = L"pdf";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    return lazydll::GetSaveFileNameW(&ofn) != FALSE;
}

// a save dialog for the annotated copy; false when cancelled or failed
static bool SaveAnnotationsToNewFile(MainWindow* win, WindowTab* tab) {
    WCHAR dst[MAX_PATH] = {};
    if (!AskAnnotatedCopyPath(win->hwndFrame, tab->filePath, dst, dimof(dst))) {
        return false;
    }
    char* err = nullptr;
    bool ok = SaveTabAnnotations(tab, ToUtf8Temp(dst), &err);
    if (!ok) {
        char* msg = FormatSaveFailedMessage(ToUtf8Temp(dst), err);
        MessageBoxW(win->hwndFrame, ToWStrTemp(msg), ToWStrTemp(GetTranslation("Warning")), MB_OK | MB_ICONWARNING | MessageBoxRtlFlags());
        str::Free(msg);
    }
    str::Free(err);
    return ok;
}

bool MaybeSaveAnnotations(WindowTab* tab) {
    // a stress test has nobody to answer the question
    if (!tab || tab->askedToSaveAnnotations || !tab->AsFixed() || IsStressTesting()) {
        return true;
    }
    if (!HasUnsavedAnnotations(tab)) {
        return true;
    }
    MainWindow* win = tab->win;
    // a file that vanished still has annotations worth keeping: only the
    // choice to write it back in place goes away
    bool fileExists = file::Exists(tab->filePath);
    if (!fileExists) {
        logf("MaybeSaveAnnotations: file '%s' no longer exists, offering a new file\n", tab->filePath);
    }
    tab->askedToSaveAnnotations = true;
    SaveChoice choice = AskSaveAnnotations(win->hwndFrame, tab->filePath, fileExists);
    if (!IsMainWindowValid(win)) {
        return true;
    }
    bool ok = true;
    switch (choice) {
        case SaveChoice::SaveExisting: {
            char* err = nullptr;
            ok = SaveAnnotationsInPlace(tab, &err);
            if (!ok) {
                char* msg = FormatSaveFailedMessage(tab->filePath, err);
                MessageBoxW(win->hwndFrame, ToWStrTemp(msg), ToWStrTemp(GetTranslation("Warning")),
                            MB_OK | MB_ICONWARNING | MessageBoxRtlFlags());
                str::Free(msg);
            } else {
                // our own write is not a change to reload
                NoteOwnWriteOfTabFile(tab);
            }
            str::Free(err);
            break;
        }
        case SaveChoice::SaveNew:
            ok = SaveAnnotationsToNewFile(win, tab);
            break;
        case SaveChoice::Discard:
            ok = true;
            break;
        case SaveChoice::Cancel:
            ok = false;
            break;
    }
    if (!ok) {
        // a failed save keeps the document open and asks again next time
        tab->askedToSaveAnnotations = false;
    }
    return ok;
}

bool CanCloseWhilePrinting(MainWindow* win) {
    if (!win) {
        return false;
    }
    if (!win->printThread || win->printCanceled || WaitForSingleObject(win->printThread, 0) == WAIT_OBJECT_0) {
        return true;
    }
    int res = MessageBoxW(win->hwndFrame, ToWStrTemp(GetTranslation("Printing is still in progress. Abort and quit?")),
                          ToWStrTemp(GetTranslation("Printing in progress.")), MB_ICONWARNING | MB_YESNO | MessageBoxRtlFlags());
    return res != IDNO;
}

// Window handles use their low 32 bits (the system keeps them there, also
// in 64-bit processes): the close lines of the log name the frame by them.
static unsigned HwndLogValue(HWND hwnd) {
    return (unsigned)(uintptr_t)hwnd;
}

bool gClosingAllWindows = false;

bool IsProgramClosing() {
    if (gClosingAllWindows) {
        return true;
    }
    for (MainWindow* win : gWindows) {
        if (!win->isBeingClosed) {
            return false;
        }
    }
    // without windows nothing is closing: messages come to a frame, and one
    // that is gone receives none
    return gWindows.len > 0;
}

static void ClearAskedFlags(MainWindow* win) {
    for (WindowTab* tab : win->tabs) {
        tab->askedToSaveAnnotations = false;
    }
}

void CloseCurrentTab(MainWindow* win, bool quitIfLast) {
    WindowTab* tab = win->CurrentTab();
    logf("CloseCurrentTab: tab: 0x%p win: 0x%p, hwndFrame: 0x%x, quitIfLast: %d\n", (void*)tab, (void*)win,
         HwndLogValue(win->hwndFrame), quitIfLast);
    if (tab) {
        CloseTab(tab, quitIfLast);
    } else {
        CloseWindow(win, true, false);
    }
}

void CloseTab(WindowTab* tab, bool quitIfLast) {
    MainWindow* win = tab->win;
    logf("CloseTab: tab: 0x%p win: 0x%p, hwndFrame: 0x%x, quitIfLast: %d, dm: 0x%p\n", (void*)tab, (void*)win,
         HwndLogValue(win->hwndFrame), quitIfLast, (void*)tab->ctrl);
    // what the search and the helpers over the canvas said was about what is
    // closing; the tab shown next starts without them
    if (IsFindRunning(win)) {
        AboftFinding(win, true);
    }
    for (const char* group : {kNotifGroupPageInfoHelper, kNotifGroupAnnotation, kNotifGroupZoom}) {
        RemoveNotificationsForGroup(win->hwndCanvas, group);
    }
    if (!MaybeSaveAnnotations(tab) || !IsMainWindowValid(win)) {
        if (IsMainWindowValid(win)) {
            tab->askedToSaveAnnotations = false;
        }
        return;
    }
    // an open not yet recorded is, while its document lives
    RecordPendingOpens();
    // only a tab that really goes can be reopened
    RememberClosedFile(tab->filePath);
    int nTabs = win->TabCount();
    // A last document beside the Home tab is not the window's last tab: it
    // goes first and the Home tab closes after it (below), so a close that
    // quits saves a session without the document just closed.
    if (nTabs == 1 || (nTabs == 0 && quitIfLast)) {
        if (CanCloseWhilePrinting(win)) {
            CloseWindow(win, quitIfLast, false);
            return;
        }
    }
    if (nTabs > 1) {
        TabsRemove(win, tab);
        delete tab;
    }
    // A window left with its Home tab alone holds nothing of its own: while
    // other windows are open it goes (and saves the settings as it goes);
    // the only window closes the Home tab too and stays on its home page.
    bool onlyHomeLeft = IsMainWindowValid(win) && win->TabCount() == 1 && IsAboutTab(win->GetTab(0));
    if (onlyHomeLeft && gWindows.len > 1 && CanCloseWhilePrinting(win)) {
        CloseWindow(win, false, false);
        return;
    }
    if (onlyHomeLeft && gWindows.len == 1) {
        CloseTab(win->GetTab(0), quitIfLast);
        return;
    }
    // the window goes on: it does not wait for the disk
    SaveSettingsInBackground();
}

void CloseWindow(MainWindow* win, bool quitIfLast, bool forceClose) {
    logf("CloseWindow: win: 0x%p, hwndFrame: 0x%x, quitIfLast: %d, forceClose: %d\n", (void*)win,
         HwndLogValue(win->hwndFrame), quitIfLast, forceClose);
    ReportIf(forceClose && !quitIfLast);
    if (win->isBeingClosed && !forceClose) {
        return;
    }
    win->isBeingClosed = true;
    bool quitting = quitIfLast || forceClose;
    bool lastWindow = gWindows.len == 1;

    // no new renders for the documents of this window while it closes
    for (WindowTab* tab : win->tabs) {
        if (DisplayModel* dm = tab->AsFixed()) {
            dm->dontRenderFlag = true;
        }
    }
    ExitFullScreen(win);

    if (!forceClose) {
        // every tab is asked, also after one refused
        bool canceled = false;
        for (int i = 0; i < win->TabCount(); i++) {
            if (!MaybeSaveAnnotations(win->GetTab(i))) {
                canceled = true;
            }
            if (!IsMainWindowValid(win)) {
                return;
            }
        }
        if (canceled) {
            win->isBeingClosed = false;
            ClearAskedFlags(win);
            for (WindowTab* tab : win->tabs) {
                if (DisplayModel* dm = tab->AsFixed()) {
                    dm->dontRenderFlag = false;
                }
            }
            win->RedrawAll(false);
            return;
        }
    }
    RememberWindowState(win);
    // an open not yet recorded is, while its document lives
    RecordPendingOpens();
    if (!(lastWindow && !quitting)) {
        ShowWindow(win->hwndFrame, SW_HIDE);
    }
    // the tabs are still there, so the session keeps them; a program that
    // goes on (another window, or this one with its home page) does not wait
    // for the disk
    if (quitting && lastWindow) {
        SaveSettings();
    } else {
        SaveSettingsInBackground();
    }
    // the print thread reports to this window: it ends first
    AbortPrinting(win);
    // every tab goes; a forced close never stops halfway
    while (win->TabCount() > 0) {
        WindowTab* tab = win->GetTab(win->TabCount() - 1);
        TabsRemove(win, tab);
        delete tab;
    }
    win->currentTab = nullptr;
    win->ctrl = nullptr;

    if (forceClose) {
        DeleteMainWindow(win);
    } else if (lastWindow && !quitting) {
        CloseDocumentInCurrentTab(win, false, false);
        win->isBeingClosed = false;
        SetFocus(win->hwndFrame);
        return;
    } else {
        // WM_DESTROY closes the record with force
        DestroyWindow(win->hwndFrame);
    }
    if (quitting && lastWindow) {
        logf("Calling PostQuitMessage() in CloseWindow() because closing lastWindow, nWindows: %d\n",
             (int)gWindows.len);
        PostQuitMessage(0);
    }
}
