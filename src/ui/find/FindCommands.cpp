// The find commands: find, find next and previous, find the selection,
// match case, and the find box and buttons of the toolbar as they see them.
#include "base/BaseUtil.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "view/ChmModel.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/find/Find.h"
#include "ui/toolbar/Toolbar.h"

#include <commctrl.h>

namespace {

// the find commands apply to the window's document
bool CanFind(MainWindow* win) {
    return win->IsDocLoaded() && win->HasFindUI() && win->AsFixed();
}

// the text of the model's text selection, glyphs joined with blanks;
// temporary, null without a selection
char* TextSelectionTextTemp(DisplayModel* dm) {
    if (dm->textSelection->result.len <= 0) {
        return nullptr;
    }
    WCHAR* ws = dm->textSelection->ExtractText(" ");
    str::NormalizeWhitespaceInPlace(ws);
    char* res = ToUtf8Temp(ws);
    str::Free(ws);
    return res;
}

void SetFindBoxModified(MainWindow* win, bool modified) {
    if (win->hwndFindEdit) {
        SendMessageW(win->hwndFindEdit, EM_SETMODIFY, modified ? TRUE : FALSE, 0);
    }
}

// the selection becomes the text to find and the search's last result, so
// that the next search continues after it
void FindFromSelection(MainWindow* win, DisplayModel* dm, const char* text) {
    AboftFinding(win, false);
    if (!IsSearchOfModelRunning(dm)) {
        dm->textSearch->SetLastResult(dm->textSelection);
    }
    SetFindBoxText(win, text);
}

// the choice is given to the search and shown on the toolbar's button
void SetFindMatchCase(MainWindow* win, bool matchCase) {
    // the search's state belongs to its thread while it runs
    AboftFinding(win, false);
    win->findMatchCase = matchCase;
    // a search that has not ended yet takes it at the next start
    DisplayModel* dm = win->AsFixed();
    if (!IsSearchOfModelRunning(dm)) {
        dm->textSearch->SetSensitive(matchCase);
    }
    ToolbarButtonCheck(win, kFindToggleMatchCaseCmdId, matchCase);
}

// Without a visible toolbar the find box is out of sight: the Find dialog
// asks for the text and whether case matters, starting from the find box,
// and the search then runs from the find box as if the user had typed there.
void FindWithDialog(MainWindow* win) {
    if (!win->hwndFindEdit) {
        return;
    }
    bool matchCase = win->findMatchCase;
    char* previous = str::Dup(HwndGetTextTemp(win->hwndFindEdit));
    char* text = Dialog_Find(win->hwndFrame, previous, &matchCase);
    str::Free(previous);
    // the dialog ran its own message loop: the window or its document may
    // have gone meanwhile
    if (!text || !IsMainWindowValid(win) || !CanFind(win)) {
        str::Free(text);
        return;
    }
    // an edited text starts the search over instead of continuing it
    SetFindBoxTextKept(win, text, true);
    str::Free(text);
    if (matchCase != win->findMatchCase) {
        SetFindMatchCase(win, matchCase);
    }
    FindTextFromFindBox(win, true, true);
}

bool IsToolbarButtonEnabled(MainWindow* win, int cmdId) {
    if (!win->hwndToolbar) {
        // no toolbar: the buttons would be disabled exactly while a search
        // that shows its progress runs
        return !AreFindButtonsHeld(win);
    }
    return SendMessageW(win->hwndToolbar, TB_ISBUTTONENABLED, cmdId, 0) != 0;
}

} // namespace

bool MainWindow::HasFindUI() const {
    if (!IsDocLoaded()) {
        return true;
    }
    DisplayModel* dm = AsFixed();
    return dm && !dm->GetEngine()->IsImageCollection();
}

void EnableFindButtons(MainWindow* win, bool enable) {
    if (!win->hwndToolbar) {
        return;
    }
    // through the toolbar's own call, which keeps its record of the states
    bool hasText = win->hwndFindEdit && GetWindowTextLengthW(win->hwndFindEdit) > 0;
    ToolbarButtonEnable(win, kFindPrevCmdId, enable && hasText);
    ToolbarButtonEnable(win, kFindNextCmdId, enable && hasText);
    ToolbarButtonEnable(win, kFindToggleMatchCaseCmdId, enable);
}

void SetFindBoxText(MainWindow* win, const char* text) {
    if (!win->hwndFindEdit) {
        return;
    }
    SetFindBoxModified(win, false);
    SetFindBoxTextKept(win, text, false);
}

void FindTextFromFindBox(MainWindow* win, bool forward, bool showProgress) {
    if (!win->hwndFindEdit) {
        return;
    }
    char* text = HwndGetTextTemp(win->hwndFindEdit);
    bool modified = SendMessageW(win->hwndFindEdit, EM_GETMODIFY, 0, 0) != 0;
    SetFindBoxModified(win, false);
    FindTextOnThread(win, forward, text, modified, showProgress);
}

void FindFirst(MainWindow* win) {
    // an HTML page has no page text of ours to search: the browser finds
    ChmModel* chm = win->IsDocLoaded() ? win->AsChm() : nullptr;
    if (chm) {
        chm->FindInCurrentPage();
        return;
    }
    if (!CanFind(win)) {
        return;
    }
    DisplayModel* dm = win->AsFixed();
    bool findBoxFocused = win->hwndFindEdit && HwndIsFocused(win->hwndFindEdit);
    if (!findBoxFocused) {
        char* text = TextSelectionTextTemp(dm);
        if (!str::IsEmpty(text)) {
            FindFromSelection(win, dm, text);
        }
    }
    bool toolbarShown = ViewSettings()->ShowToolbar && !win->isFullScreen && !win->InPresentation() &&
                        win->hwndFindEdit && IsWindowVisible(win->hwndFindEdit);
    if (!toolbarShown) {
        FindWithDialog(win);
    } else if (findBoxFocused) {
        FindTextFromFindBox(win, true, true);
    } else {
        SetFocus(win->hwndFindEdit);
    }
}

void FindNext(MainWindow* win) {
    if (CanFind(win) && IsToolbarButtonEnabled(win, kFindNextCmdId)) {
        FindTextFromFindBox(win, true, true);
    }
}

void FindPrev(MainWindow* win) {
    if (CanFind(win) && IsToolbarButtonEnabled(win, kFindPrevCmdId)) {
        FindTextFromFindBox(win, false, true);
    }
}

void FindSelection(MainWindow* win, bool forward) {
    WindowTab* tab = win->CurrentTab();
    if (!CanFind(win) || !tab || !tab->selectionOnPage) {
        return;
    }
    DisplayModel* dm = win->AsFixed();
    char* text = TextSelectionTextTemp(dm);
    if (str::IsEmpty(text)) {
        return;
    }
    FindFromSelection(win, dm, text);
    FindTextFromFindBox(win, forward, true);
}

bool FindToggleMatchCase(MainWindow* win) {
    if (!CanFind(win)) {
        return false;
    }
    SetFindMatchCase(win, !win->findMatchCase);
    SetFindBoxModified(win, true);
    return true;
}
