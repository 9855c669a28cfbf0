/*
 * Carries out the commands for going to a page, the options, the language and the properties, and
 * lends dialogs to other areas through global function pointers. RegisterDialogCommands connects
 * both, so it has to run before the commands or hooks can lead here. The handlers take their
 * window from the context and answer Refused when a document or a permission is missing; a dialog
 * the user cancels still counts as Done. Settings are shared by all windows, which is why changing
 * them ends in a repaint of each one.
 */
#include "ui/dialogs/DialogCommands.h"
#include "ui/services/Language.h"

#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/SettingsStructs.h"
#include "core/Translations.h"
#include "core/SettingsFile.h"
#include "base/StrUtil.h"
#include "view/DocController.h"
#include "view/Thumbnails.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/frame/Frame.h"
#include "ui/home/AuthorNotice.h"
#include "ui/home/HomePage.h"
#include "ui/menus/Menus.h"
#include "ui/panels/Sidebar.h"
#include "ui/print/PrintCommand.h"
#include "ui/properties/Properties.h"

namespace {

bool ToolbarPageBoxShown(MainWindow* win) {
    // The setting alone does not prove that the box can take the focus: full screen, a
    // presentation or a hidden control each send OnGoToPage to the dialog instead.
    return gGlobalPrefs->ShowToolbar && !win->isFullScreen && win->presentation == PresentationMode::Disabled &&
           win->hwndPageEdit && IsWindowVisible(win->hwndPageEdit);
}

CmdResult OnGoToPage(const CommandContext& ctx) {
    MainWindow* win = ctx.win;
    if (!win->IsDocLoaded()) {
        return CmdResult::Refused;
    }
    if (ToolbarPageBoxShown(win)) {
        // focusing it again selects its text
        if (GetFocus() == win->hwndPageEdit) {
            // SetFocus does nothing for a window that already has the focus, so the message is
            // sent by hand.
            SendMessageW(win->hwndPageEdit, WM_SETFOCUS, 0, 0);
        } else {
            SetFocus(win->hwndPageEdit);
        }
        return CmdResult::Done;
    }
    DocController* ctrl = win->ctrl;
    const char* label = ctrl->GetPageLabel(ctrl->CurrentPageNo());
    char* answer = Dialog_GoToPage(win->hwndFrame, label, ctrl->PageCount(), !ctrl->HasPageLabels());
    if (answer) {
        int pageNo = ctrl->GetPageByLabel(answer);
        if (IsMainWindowValid(win) && win->ctrl == ctrl && ctrl->ValidPageNo(pageNo)) {
            ctrl->GoToPage(pageNo, true);
        }
        str::Free(answer);
    }
    return CmdResult::Done;
}

void RepaintAllWindows() {
    for (MainWindow* win : gWindows) {
        win->RedrawAll(true);
    }
}

CmdResult OnOptions(const CommandContext& ctx) {
    if (!HasPermission(Perm::SavePreferences)) {
        return CmdResult::Refused;
    }
    if (Dialog_Settings(ctx.win->hwndFrame, gGlobalPrefs) == IDOK) {
        // Looks at the present value, not at a change: every OK with remembering off clears the
        // history and the thumbnails again.
        if (!gGlobalPrefs->RememberOpenedFiles) {
            gFileHistory.Clear(true);
            DeleteAllThumbnails();
        }
        // the colours follow the settings; the pages are drawn again only
        // when they changed
        UpdateDocumentColors();
        SaveSettings();
    }
    // the home page lists the history, which may have gone
    RepaintAllWindows();
    return CmdResult::Done;
}

CmdResult OnChangeLanguage(const CommandContext& ctx) {
    const char* code = Dialog_ChangeLanguage(ctx.win->hwndFrame, GetCurrentLangCode());
    ChangeLanguage(code);
    return CmdResult::Done;
}

CmdResult OnProperties(const CommandContext& ctx) {
    if (!ctx.win->ctrl) {
        return CmdResult::Refused;
    }
    ShowProperties(ctx.win->hwndFrame, ctx.win->ctrl, false);
    return CmdResult::Done;
}

// Fits the dialog to the hook's signature, which passes a window object instead of a handle. *name
// goes in as the suggestion and is replaced only when the result is true.
bool AskFavoriteName(MainWindow* win, const char* pageLabel, char** name) {
    return Dialog_AddFavorite(win->hwndFrame, pageLabel, name);
}

} // namespace

void RegisterDialogCommands() {
    static bool registered = false;
    // A second call leaves early, so handlers or hooks that were replaced in the meantime stay as
    // they are.
    if (registered) {
        return;
    }
    registered = true;
    SetCommandHandler(CmdGoToPage, OnGoToPage);
    SetCommandHandler(CmdOptions, OnOptions);
    SetCommandHandler(CmdChangeLanguage, OnChangeLanguage);
    SetCommandHandler(CmdProperties, OnProperties);
    gShowAuthorNotice = ShowAuthorNotice;
    gAskFavoriteName = AskFavoriteName;
    gCreatePrintAdvancedPage = CreatePrintAdvancedPage;
}
