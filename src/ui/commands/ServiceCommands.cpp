// The commands of the window-side services, plugged into the frame's
// command dispatch.
#include "base/BaseUtil.h"
#include "base/StrUtil.h"
#include "core/Translations.h"
#include "core/FavoritesModel.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/SettingsFile.h"
#include "engines/DocumentHold.h"
#include "engines/EngineCreate.h"
#include "view/Annotations.h"
#include "view/DisplayModel.h"
#include "ui/chrome/AllTabsPopup.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/AnnotationCommands.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/CommandOps.h"
#include "ui/commands/Commands.h"
#include "ui/commands/CustomCommands.h"
#include "ui/commands/ServiceCommands.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/frame/Frame.h"
#include "ui/frame/RtlLayout.h"
#include "ui/home/AboutWindow.h"
#include "ui/integration/ExternalViewers.h"
#include "ui/integration/SourceSync.h"
#include "ui/panels/Sidebar.h"
#include "ui/print/PrintCommand.h"
#include "ui/services/ClearHistory.h"
#include "ui/services/CursorPosition.h"
#include "ui/services/DocumentWork.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/HelpAndLog.h"
#include "ui/services/PageInfo.h"
#include "ui/services/SaveRename.h"
#include "ui/services/SelectionSearch.h"
#include "ui/services/TextMarkup.h"
#include "ui/thumbnails/ThumbnailsPanel.h"

namespace {

// Turns the bool a service returns into the command's result. Handlers whose service call returns
// nothing, or whose outcome isn't looked at, return Done themselves.
CmdResult Run(bool ran) {
    return ran ? CmdResult::Done : CmdResult::Refused;
}

// Accepts a context without a window: the null test comes first, so IsDocLoaded() is not reached
// through a null pointer. Handlers that begin with this check can use ctx.win freely afterwards.
bool IsLoaded(const CommandContext& ctx) {
    return ctx.win && ctx.win->IsDocLoaded();
}

// Null both when there is no window and when its document isn't loaded, so the callers need a
// single null test before they use the tab.
WindowTab* DocTab(const CommandContext& ctx) {
    return IsLoaded(ctx) ? ctx.win->CurrentTab() : nullptr;
}

// --- saving and renaming

CmdResult OnSaveAs(const CommandContext& ctx) {
    if (!IsLoaded(ctx) || !HasPermission(Perm::DiskAccess)) {
        return CmdResult::Refused;
    }
    return Run(SaveCurrentFileAs(ctx.win));
}

CmdResult OnRename(const CommandContext& ctx) {
    // Renaming has one more condition than saving a copy: it is refused in plugin mode, even with
    // disk access granted.
    if (!IsLoaded(ctx) || IsPluginMode() || !HasPermission(Perm::DiskAccess)) {
        return CmdResult::Refused;
    }
    return Run(RenameCurrentFile(ctx.win));
}

// Serves both save commands and tells them apart by the command id. A tab whose document is not
// fixed-page gives a null dm, and that test must stay ahead of dm->GetEngine().
CmdResult OnSaveAnnotations(const CommandContext& ctx) {
    WindowTab* tab = DocTab(ctx);
    DisplayModel* dm = tab ? tab->AsFixed() : nullptr;
    if (!dm || !EngineSupportsAnnotations(dm->GetEngine()) || !HasPermission(Perm::DiskAccess)) {
        return CmdResult::Refused;
    }
    // Saving to a new file skips the unsaved-changes test below, so a document with no pending
    // annotations can still be written out under another name.
    bool toNew = ctx.cmdId == CmdSaveAnnotationsNewFile;
    // the shortcut reaches here while the menu item is disabled: with
    // nothing to write, saving into the file would only report a failure
    if (!toNew && !HasUnsavedAnnotations(tab)) {
        return CmdResult::Refused;
    }
    return Run(toNew ? SaveAnnotationsToNewFile(tab) : SaveAnnotationsToExistingFile(tab));
}

// --- printing and handing the document on

CmdResult OnPrint(const CommandContext& ctx) {
    if (!IsLoaded(ctx) || !HasPermission(Perm::PrinterAccess)) {
        return CmdResult::Refused;
    }
    // Nothing comes back from the print call, so Done means that printing was handed over, not
    // that a page was printed.
    OnMenuPrint(ctx.win);
    return CmdResult::Done;
}

CmdResult OnSendByEmail(const CommandContext& ctx) {
    WindowTab* tab = DocTab(ctx);
    if (!tab || !HasPermission(Perm::DiskAccess)) {
        return CmdResult::Refused;
    }
    // Goes through the replaceable pointer, which is called without a null test, unlike
    // gStartUpdateCheck: whatever replaces the default must be a real function.
    return Run(gSendTabByMail(tab));
}

CmdResult OnOpenWithKnownViewer(const CommandContext& ctx) {
    WindowTab* tab = DocTab(ctx);
    // The viewer is checked against this tab as well as the id, so a registered command can still
    // be refused for a particular document.
    if (!tab || !CanViewWithKnownExternalViewer(tab, ctx.cmdId)) {
        return CmdResult::Refused;
    }
    return Run(ViewWithKnownExternalViewer(tab, ctx.cmdId));
}

CmdResult OnInverseSearch(const CommandContext& ctx) {
    if (!ctx.win->CurrentTab() || !ctx.win->AsFixed() || !gGlobalPrefs->EnableTeXEnhancements) {
        return CmdResult::Refused;
    }
    // The point is read when the handler runs, so a command started from the keyboard also
    // searches from wherever the mouse pointer is at that moment.
    Point pt = MousePosInCanvas(ctx.win);
    // Not a recursion: the three arguments pick the function of the same name outside this
    // namespace, found because MainWindow is declared in the global namespace.
    OnInverseSearch(ctx.win, pt.x, pt.y);
    return CmdResult::Done;
}

// --- favorites

CmdResult OnFavorite(const CommandContext& ctx) {
    // The load check is made per case, not up front, because toggling the favorites must also work
    // in a window that has no document.
    switch (ctx.cmdId) {
        case CmdFavoriteAdd:
            if (!IsLoaded(ctx)) {
                return CmdResult::Refused;
            }
            AddFavoriteForCurrentPage(ctx.win);
            return CmdResult::Done;
        case CmdFavoriteDel:
            // A favorite is deleted by file path and page number, so a document without a path has
            // nothing to look up and the command is refused.
            if (!IsLoaded(ctx) || !ctx.win->ctrl->FilePath()) {
                return CmdResult::Refused;
            }
            DelFavoriteAndUpdate(ctx.win->ctrl->FilePath(), ctx.win->ctrl->CurrentPageNo());
            return CmdResult::Done;
        case CmdFavoriteToggle:
            ToggleFavorites(ctx.win);
            return CmdResult::Done;
    }
    return CmdResult::NotHandled;
}

// Registered for a whole range of ids. An id that leads to no favorite gives NotHandled, not
// Refused, the same answer as for a missing window.
CmdResult OnFavoriteMenuItem(const CommandContext& ctx) {
    return ctx.win && GoToFavoriteByMenuId(ctx.win, ctx.cmdId) ? CmdResult::Done : CmdResult::NotHandled;
}

// --- themes, help, history

CmdResult OnTheme(const CommandContext& ctx) {
    if (ctx.cmdId == CmdSelectNextTheme) {
        SelectNextTheme();
        SaveSettings();
        return CmdResult::Done;
    }
    const char* name = GetCommandStringArg(ctx.custom, "theme", nullptr);
    // Checked before the theme is touched, so a command without a theme name changes nothing and
    // writes no settings.
    if (str::IsEmpty(name)) {
        return CmdResult::Refused;
    }
    SelectThemeByName(name);
    SaveSettings();
    return CmdResult::Done;
}

CmdResult OnAbout(const CommandContext& ctx) {
    ShowAboutWindow(ctx.win);
    return CmdResult::Done;
}

CmdResult OnCheckUpdate(const CommandContext& ctx) {
    if (!HasPermission(Perm::InternetAccess) || !gStartUpdateCheck) {
        return CmdResult::Refused;
    }
    gStartUpdateCheck(ctx.win->hwndFrame);
    return CmdResult::Done;
}

CmdResult OnManual(const CommandContext& ctx) {
    const char* page = ctx.cmdId == CmdHelpOpenKeyboardShortcuts ? kManualShortcutsPage : kManualMainPage;
    if (OpenManualAtFile(page)) {
        return CmdResult::Done;
    }
    // the user asked for help: silence would look like a broken menu
    ShowWarningNotification(ctx.win->hwndCanvas, GetTranslation("The manual could not be opened."));
    return CmdResult::Refused;
}

CmdResult OnShowLog(const CommandContext&) {
    return Run(ShowLogFile());
}

CmdResult OnClearHistory(const CommandContext& ctx) {
    return Run(ClearHistoryAsync(ctx.win));
}

CmdResult OnReopenLastClosed(const CommandContext& ctx) {
    // These checks come before the pop: a refused command must not take an entry off the list of
    // closed files.
    if (IsPluginMode() || !HasPermission(Perm::DiskAccess)) {
        return CmdResult::Refused;
    }
    // The popped string belongs to this function and is freed below whether or not the load could
    // be started.
    char* path = PopLastClosedFile();
    if (!path) {
        return CmdResult::Refused;
    }
    LoadArgs args(path, ctx.win);
    args.activateExisting = true;
    // its tab comes back at once; the document loads on a loading thread
    args.tabWhileLoading = true;
    // Only tells whether the load was started. The document is still loading when Done is
    // returned, so a later failure does not show in this result.
    bool ok = LoadDocumentAsync(&args) != nullptr;
    str::Free(path);
    return Run(ok);
}

// --- panes and popups

CmdResult OnToggleThumbs(const CommandContext& ctx) {
    ToggleThumbs(ctx.win);
    return CmdResult::Done;
}

CmdResult OnShowAllTabs(const CommandContext& ctx) {
    // One tab is enough for the popup; only a frame with no tabs at all is refused.
    if (ctx.win->TabCount() < 1) {
        return CmdResult::Refused;
    }
    ShowAllTabsPopup(ctx.win);
    return CmdResult::Done;
}

// --- annotations from the selection, cursor position

// Markup made from the selection as it was asked for, once no render holds
// the document; dropped when the tab or its selection is gone by then.
class TextMarkupWork : public DocumentWork {
  public:
    // Kept as a raw pointer and compared with the current tab before it is used, since the tab may
    // have been closed while the work waited.
    WindowTab* tab;
    // A copy, because the handler that queued the work has returned, and its local arguments are
    // gone, by the time this runs.
    AnnotCreateArgs args;
    bool openEdit;
    int focus;
    // Carries the result from Run to AfterRun. It stays null when the tab is no longer current or
    // no markup was made, and AfterRun then shows nothing.
    Annotation* made = nullptr;
    TextMarkupWork(WindowTab* tab, const AnnotCreateArgs& args, bool openEdit, int focus)
        : tab(tab), args(args), openEdit(openEdit), focus(focus) {
    }
    void Run(MainWindow* win, DocController*) override {
        if (win->CurrentTab() == tab) {
            made = MakeTextMarkupFromSelection(tab, &args);
        }
    }
    void AfterRun(MainWindow* win) override {
        if (!made) {
            return;
        }
        ShowTextMarkupMade(win);
        if (openEdit && gAnnotationCreatedHook) {
            gAnnotationCreatedHook(win, made, true, focus);
        }
    }
};

// Tries to make the markup at once, retrying for a brief time while a render holds the document,
// and otherwise queues a TextMarkupWork. Both ways end in the same steps, ShowTextMarkupMade and
// then the created hook, so a change to one belongs in the other too.
CmdResult OnTextMarkup(const CommandContext& ctx) {
    WindowTab* tab = DocTab(ctx);
    DisplayModel* dm = tab ? tab->AsFixed() : nullptr;
    // without a selection there is nothing to mark, however long a render
    // holds the document
    if (!dm || !HasSelectionToMark(tab) || !HasPermission(Perm::DiskAccess)) {
        return CmdResult::Refused;
    }
    AnnotCreateArgs args;
    args.type = CmdIdToAnnotationType(ctx.cmdId);
    SetAnnotCreateArgs(&args, ctx.custom);
    // A custom command decides by its own argument and ignores the keyboard; a plain one opens the
    // editor when Shift is down, which GetKeyState reports in the high bit, 0x8000.
    bool openEdit = ctx.custom ? GetCommandBoolArg(ctx.custom, "openedit", false) : (GetKeyState(VK_SHIFT) & 0x8000);
    // 1 for focusedit, 2 for focuslist, 0 for neither. With both set, focusedit wins and the value
    // is 1.
    int focus = GetCommandBoolArg(ctx.custom, "focusedit", false) ? 1
                                                                   : (GetCommandBoolArg(ctx.custom, "focuslist", false) ? 2 : 0);
    Annotation* annot = nullptr;
    // making the annotations reads the page's text and changes the
    // document: not while a render has it for longer than a moment
    for (DWORD start = GetTickCount();; Sleep(1)) {
        // Scoped to one pass of the loop, so it is destroyed before the Sleep(1) that precedes the
        // next try.
        DocumentHold hold(dm->GetEngine());
        if (!hold.Busy()) {
            annot = MakeTextMarkupFromSelection(tab, &args);
            break;
        }
        // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 0x20, 32 ms. The test follows the attempt, so at least one try is made however
        // short the limit is.
        if (GetTickCount() - start >= kBriefDocumentWaitMs) {
            RunWhenDocumentFree(ctx.win, nullptr, new TextMarkupWork(tab, args, openEdit, focus));
            // Done here means accepted: the markup is still to be made, and may yet be dropped.
            return CmdResult::Done;
        }
    }
    if (!annot) {
        return CmdResult::Refused;
    }
    ShowTextMarkupMade(ctx.win);
    if (openEdit && gAnnotationCreatedHook) {
        gAnnotationCreatedHook(ctx.win, annot, true, focus);
    }
    return CmdResult::Done;
}

CmdResult OnToggleCursorPosition(const CommandContext& ctx) {
    return Run(ToggleCursorPositionHelper(ctx.win));
}

CmdResult OnTogglePageInfo(const CommandContext& ctx) {
    return Run(TogglePageInfoHelper(ctx.win));
}

// the helper shown over the tab left behind follows to the tab now shown
void ShowPageInfoAgain(MainWindow* win) {
    // A toggle would switch off a helper that is already showing, so that one is refreshed in
    // place and only a hidden one is toggled.
    if (IsPageInfoShown(win)) {
        RefreshPageInfoHelper(win, -1);
    } else {
        TogglePageInfoHelper(win);
    }
}

CmdResult OnDebugToggleRtl(const CommandContext&) {
    ToggleDebugRtl();
    return CmdResult::Done;
}

} // namespace

// Both pointers are defined outside the unnamed namespace because the header declares them extern
// for other code to set.
void (*gStartUpdateCheck)(HWND hwndFrame) = nullptr;
bool (*gSendTabByMail)(WindowTab* tab) = SendCurrentFileAsEmail;

void RegisterServiceCommands() {
    static bool registered = false;
    // A second call changes nothing, so hooks or handlers replaced after the first one are not set
    // back.
    if (registered) {
        return;
    }
    registered = true;
    gLaunchBrowserWithSelection = LaunchBrowserWithSelection;
    gTabHooks.showPageInfoAgain = ShowPageInfoAgain;

    SetCommandHandler(CmdSaveAs, OnSaveAs);
    SetCommandHandler(CmdRenameFile, OnRename);
    SetCommandHandler(CmdSaveAnnotations, OnSaveAnnotations);
    SetCommandHandler(CmdSaveAnnotationsNewFile, OnSaveAnnotations);
    SetCommandHandler(CmdPrint, OnPrint);
    SetCommandHandler(CmdSendByEmail, OnSendByEmail);
    // The range includes its last id, and ids in it that belong to no known viewer get no handler
    // here.
    for (int id = kCmdOpenWithFirst; id <= kCmdOpenWithLast; id++) {
        if (IsKnownExternalViewerCmd(id)) {
            SetCommandHandler(id, OnOpenWithKnownViewer);
        }
    }
    SetCommandHandler(CmdInvokeInverseSearch, OnInverseSearch);
    for (int id : {CmdFavoriteAdd, CmdFavoriteDel, CmdFavoriteToggle}) {
        SetCommandHandler(id, OnFavorite);
    }
    // One call covers the whole range of favorite ids; the handler finds the favorite from the id
    // it receives.
    SetCommandHandler(kFirstFavoriteCmdId, kLastFavoriteCmdId, OnFavoriteMenuItem);
    SetCommandHandler(CmdSelectNextTheme, OnTheme);
    SetCommandHandler(CmdSetTheme, OnTheme);
    SetCommandHandler(CmdHelpAbout, OnAbout);
    SetCommandHandler(CmdCheckUpdate, OnCheckUpdate);
    SetCommandHandler(CmdHelpOpenManual, OnManual);
    SetCommandHandler(CmdHelpOpenKeyboardShortcuts, OnManual);
    SetCommandHandler(CmdShowLog, OnShowLog);
    SetCommandHandler(CmdClearHistory, OnClearHistory);
    SetCommandHandler(CmdReopenLastClosedFile, OnReopenLastClosed);
    SetCommandHandler(CmdToggleThumbs, OnToggleThumbs);
    SetCommandHandler(CmdShowAllTabs, OnShowAllTabs);
    for (int id : {CmdCreateAnnotHighlight, CmdCreateAnnotUnderline, CmdCreateAnnotSquiggly, CmdCreateAnnotStrikeOut}) {
        SetCommandHandler(id, OnTextMarkup);
    }
    SetCommandHandler(CmdToggleCursorPosition, OnToggleCursorPosition);
    SetCommandHandler(CmdTogglePageInfo, OnTogglePageInfo);
    SetCommandHandler(CmdDebugToggleRtl, OnDebugToggleRtl);
}
