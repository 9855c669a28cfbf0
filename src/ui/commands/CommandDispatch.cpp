// FrameOnCommand: from a command id to its action. The actions of parts
// of the window that live elsewhere come through SetCommandHandler; an id
// whose action is missing from this build answers Unavailable and does
// nothing, so no command can crash a frame.
#include "base/BaseUtil.h"
#include "base/Clipboard.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/WindowPlacement.h"
#include "base/StrUtil.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "core/SettingsFile.h"
#include "engines/EngineBase.h"
#include "toolkit/TreeViewCtrl.h"
#include "view/DisplayModel.h"
#include "ui/canvas/Canvas.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/AnnotationCommands.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/CommandOps.h"
#include "ui/commands/Commands.h"
#include "ui/commands/CustomCommands.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/frame/Frame.h"
#include "ui/frame/LoadIntoTab.h"
#include "ui/frame/RtlLayout.h"
#include "ui/notifications/Notifications.h"
#include "ui/panels/Sidebar.h"

namespace {

// One routing: the handler serves the ids from firstId to lastId, both ends included. The two
// bounds together also identify the entry, because SetCommandHandler replaces or removes one only
// when both match. Ranges with other bounds may overlap it; FindRoute then decides by age.
struct HandlerRoute {
    int firstId;
    int lastId;
    CommandHandler handler;
};

// Kept in the order of registration, which FindRoute depends on. No lock guards it, so routing and
// dispatching have to stay on the same thread.
SmallArray<HandlerRoute> gHandlerRoutes;
// Written once a command has returned. While a handler runs it still holds the previous command's
// result, and a command nested in a dialog's message loop has its result replaced by that of the
// outer one.
CmdResult gLastResult = CmdResult::NotHandled;

// Null means that no range covers id. What follows then depends on the caller: RunCommand goes on
// to Dispatch for named commands, but answers NotHandled or Unavailable for the history, favorite
// and viewer ids.
CommandHandler FindRoute(int id) {
    // the newest routing wins
    for (size_t i = gHandlerRoutes.len; i > 0; i--) {
        // The index is unsigned, so the loop counts from len down to 1 and reads at i - 1; a test
        // for i >= 0 would never end.
        const HandlerRoute& r = gHandlerRoutes[i - 1];
        if (id >= r.firstId && id <= r.lastId) {
            return r.handler;
        }
    }
    return nullptr;
}

// For a custom command the logged name is that of the command it is built on, since RunCommand has
// already put origId into ctx.cmdId.
CmdResult Unavailable(const CommandContext& ctx) {
    logf("FrameOnCommand: %s is not available in this build\n", GetCommandName(ctx.cmdId));
    return CmdResult::Unavailable;
}

// Handlers ask this before they go through win->ctrl, which can be null in a window without a
// document.
bool IsLoaded(const CommandContext& ctx) {
    return ctx.win->IsDocLoaded();
}

// A false becomes Refused, which still counts as handled: FrameOnCommand returns 0 for it and does
// not pass the message on to DefWindowProcW.
CmdResult Run(bool ran) {
    return ran ? CmdResult::Done : CmdResult::Refused;
}

// The "n" argument of a custom command, 1 when it has none. The upper limit keeps a huge value
// from holding the UI thread in the callers' loops.
int RepeatCount(const CommandContext& ctx) {
    return GetCommandIntArgClamped(ctx.custom, "n", 1, kMinCommandRepeat, kMaxCommandRepeat);
}

// --- scrolling and pages

CmdResult ScrollLines(const CommandContext& ctx, bool up) {
    // Without a loaded document there is no controller to turn pages with, so the test comes
    // before both the scrolling and the page turn below.
    if (!IsLoaded(ctx)) {
        return CmdResult::Refused;
    }
    MainWindow* win = ctx.win;
    DisplayModel* dm = win->AsFixed();
    // Line scrolling falls back to turning the page when the document has no fixed pages (dm is
    // null) or already fits the canvas in height. The repeat count belongs to the scrolling only:
    // n = 5 sends five line messages, but turns a single page.
    if (dm && dm->NeedVScroll()) {
        int n = RepeatCount(ctx);
        for (int i = 0; i < n; i++) {
            SendMessageW(win->hwndCanvas, WM_VSCROLL, up ? SB_LINEUP : SB_LINEDOWN, 0);
        }
    } else if (up) {
        win->ctrl->GoToPrevPage(true);
    } else {
        win->ctrl->GoToNextPage();
    }
    return CmdResult::Done;
}

CmdResult ScrollColumns(const CommandContext& ctx, bool left) {
    if (!IsLoaded(ctx)) {
        return CmdResult::Refused;
    }
    MainWindow* win = ctx.win;
    DisplayModel* dm = win->AsFixed();
    // The same fallback as in ScrollLines, decided by the width: with nothing to scroll sideways,
    // left and right turn the pages. There is no repeat count here.
    if (dm && dm->NeedHScroll()) {
        SendMessageW(win->hwndCanvas, WM_HSCROLL, left ? SB_LINELEFT : SB_LINERIGHT, 0);
    } else if (left) {
        win->ctrl->GoToPrevPage(false);
    } else {
        win->ctrl->GoToNextPage();
    }
    return CmdResult::Done;
}

CmdResult ScrollHorizontalPage(const CommandContext& ctx, bool left) {
    // the canvas scrolls only a fixed-page document
    if (!ctx.win->AsFixed()) {
        return CmdResult::Refused;
    }
    // Unlike ScrollColumns this has no page turn to fall back on; at the edge of the page the
    // message simply has nothing left to scroll.
    SendMessageW(ctx.win->hwndCanvas, WM_HSCROLL, left ? SB_PAGELEFT : SB_PAGERIGHT, 0);
    return CmdResult::Done;
}

CmdResult ScrollPage(const CommandContext& ctx, bool up) {
    if (!IsLoaded(ctx)) {
        return CmdResult::Refused;
    }
    MainWindow* win = ctx.win;
    DisplayModel* dm = win->AsFixed();
    bool moved = false;
    // With fit content zoom the scrolling is skipped, moved stays false and the command goes
    // straight to the neighbouring page.
    if (dm && dm->GetZoomVirtual(false) != kZoomFitContent) {
        // SendMessageW returns only after the canvas has dealt with the message, so reading the
        // position before and after shows whether anything scrolled. At the bottom, say position
        // 1200 before and 1200 after, moved is false and the next page is asked for; from 900 to
        // 1200 it is true and the page turn is left out. Posting the message instead would break
        // the comparison.
        int before = GetScrollPos(win->hwndCanvas, SB_VERT);
        SendMessageW(win->hwndCanvas, WM_VSCROLL, up ? SB_PAGEUP : SB_PAGEDOWN, 0);
        moved = GetScrollPos(win->hwndCanvas, SB_VERT) != before;
    }
    if (!moved) {
        if (up) {
            win->ctrl->GoToPrevPage(true);
        } else {
            win->ctrl->GoToNextPage();
        }
    }
    return CmdResult::Done;
}

CmdResult ScrollHalfPage(const CommandContext& ctx, bool up) {
    if (!IsLoaded(ctx)) {
        return CmdResult::Refused;
    }
    MainWindow* win = ctx.win;
    DisplayModel* dm = win->AsFixed();
    if (dm && dm->NeedVScroll()) {
        // The half page codes are the program's own and not among the SB_ values of Windows, so
        // the canvas has to handle them in its WM_VSCROLL code; the default scrolling does not
        // know them.
        SendMessageW(win->hwndCanvas, WM_VSCROLL, up ? kSbHalfPageUp : kSbHalfPageDown, 0);
    } else if (up) {
        win->ctrl->GoToPrevPage(false);
    } else {
        win->ctrl->GoToNextPage();
    }
    return CmdResult::Done;
}

CmdResult GoToPages(const CommandContext& ctx, bool next) {
    if (!IsLoaded(ctx)) {
        return CmdResult::Refused;
    }
    int n = RepeatCount(ctx);
    for (int i = 0; i < n; i++) {
        // Stops at the first move that fails. With n = 10 and two pages left, two moves succeed,
        // the third returns false and the loop ends. The command answers Done even when the first
        // move fails.
        bool moved = next ? ctx.win->ctrl->GoToNextPage() : ctx.win->ctrl->GoToPrevPage(false);
        if (!moved) {
            break;
        }
    }
    return CmdResult::Done;
}

CmdResult GoToLastPage(const CommandContext& ctx) {
    if (!IsLoaded(ctx)) {
        return CmdResult::Refused;
    }
    // Lives until the function returns, so it covers the jump to the page as well as the scroll
    // message that may follow.
    ChromeFollowsCanvas follow(ctx.win);
    // When the controller reports no move, for instance because the last page is already the
    // current one, a fixed-page document is scrolled to its very bottom instead.
    if (!ctx.win->ctrl->GoToLastPage() && ctx.win->AsFixed()) {
        SendMessageW(ctx.win->hwndCanvas, WM_VSCROLL, SB_BOTTOM, 0);
    }
    return CmdResult::Done;
}

// --- views and zoom

CmdResult ToggleContinuous(const CommandContext& ctx) {
    if (!IsLoaded(ctx)) {
        return CmdResult::Refused;
    }
    DisplayMode mode = ctx.win->ctrl->GetDisplayMode();
    DisplayMode next = mode;
    // The modes form three pairs of a paged and a continuous form, so running the command twice
    // leads back to the start: Facing, ContinuousFacing, Facing. A mode outside the pairs keeps
    // its value and is set again unchanged.
    switch (mode) {
        case DisplayMode::BookView: next = DisplayMode::ContinuousBookView; break;
        case DisplayMode::ContinuousBookView: next = DisplayMode::BookView; break;
        case DisplayMode::Facing: next = DisplayMode::ContinuousFacing; break;
        case DisplayMode::ContinuousFacing: next = DisplayMode::Facing; break;
        case DisplayMode::SinglePage: next = DisplayMode::Continuous; break;
        case DisplayMode::Continuous: next = DisplayMode::SinglePage; break;
        default: break;
    }
    SwitchToDisplayMode(ctx.win, next, false);
    return CmdResult::Done;
}

CmdResult ToggleMangaMode(const CommandContext& ctx) {
    DisplayModel* dm = ctx.win->AsFixed();
    if (!dm) {
        return CmdResult::Refused;
    }
    dm->SetDisplayR2L(!dm->GetDisplayR2L());
    // The scroll state is taken before Relayout and put back after it, because the new layout
    // moves the pages. Swapping these steps would save a position from the new layout and lose the
    // reader's place. Zoom and rotation are passed in as they are, so only the reading direction
    // changes.
    ScrollState state = dm->GetScrollState();
    dm->Relayout(dm->GetZoomVirtual(false), dm->GetRotation());
    dm->SetScrollState(state);
    return CmdResult::Done;
}

CmdResult Rotate(const CommandContext& ctx, int delta) {
    DisplayModel* dm = ctx.win->AsFixed();
    if (!dm) {
        return CmdResult::Refused;
    }
    // delta is in degrees and relative to the current rotation; Dispatch passes -90 for left and
    // 90 for right.
    dm->RotateBy(delta);
    return CmdResult::Done;
}

CmdResult ZoomPreset(const CommandContext& ctx) {
    // Has no check of its own for a loaded document: the answer of SmartZoom decides between Done
    // and Refused.
    return Run(SmartZoom(ctx.win, ZoomForPresetCommand(ctx.cmdId), nullptr, true));
}

CmdResult ZoomCustom(const CommandContext& ctx) {
    // A "level" argument of type Float sets the zoom directly. Without one, or with one of another
    // type, the user is asked in the dialog.
    CommandArg* level = GetCommandArg(ctx.custom, "level");
    if (level && level->type == CommandArgType::Float) {
        float zoom = level->floatVal;
        // Only a positive level is clamped. Clamping zero or a negative value would turn it into
        // kZoomMin, so such a value is passed on unchanged if IsValidZoom accepts it as a special
        // zoom, and refused otherwise.
        if (zoom > 0) {
            zoom = std::clamp(zoom, kZoomMin, kZoomMax);
        } else if (!IsValidZoom(zoom)) {
            return CmdResult::Refused;
        }
        return Run(SmartZoom(ctx.win, zoom, nullptr, true));
    }
    if (!IsLoaded(ctx)) {
        return CmdResult::Refused;
    }
    MainWindow* win = ctx.win;
    float zoom = win->ctrl->GetZoomVirtual(false);
    // Messages are processed while the dialog is open, so the window or its document may be gone
    // afterwards. IsMainWindowValid has to come before win is used again. Cancelling counts as
    // Done, since the command did run.
    if (!Dialog_CustomZoom(win->hwndFrame, win->AsChm() != nullptr, &zoom) || !IsMainWindowValid(win) ||
        !win->IsDocLoaded()) {
        return CmdResult::Done;
    }
    return Run(SmartZoom(win, zoom, nullptr, true));
}

CmdResult ZoomStep(const CommandContext& ctx, bool in) {
    if (!IsLoaded(ctx)) {
        return CmdResult::Refused;
    }
    MainWindow* win = ctx.win;
    // The limit passed in gives the direction: the controller returns the next step from the
    // current zoom towards kZoomMax or kZoomMin.
    float zoom = win->ctrl->GetNextZoomStep(in ? kZoomMax : kZoomMin);
    Point pt = MousePosInCanvas(win);
    Rect rc = ClientRect(win->hwndCanvas);
    // With the mouse over the canvas the zoom gets that point to work around. Otherwise, as when
    // the command comes from a menu outside the canvas, it gets no point and the last argument
    // turns true.
    bool inside = rc.ContainsPoint(pt);
    SmartZoom(win, zoom, inside ? &pt : nullptr, !inside);
    return CmdResult::Done;
}

// fit zoom and display mode together; a second time back to what was before
CmdResult ToggleFitZoomAndMode(const CommandContext& ctx, float fitZoom, DisplayMode mode) {
    MainWindow* win = ctx.win;
    WindowTab* tab = win->CurrentTab();
    if (!IsLoaded(ctx) || !tab) {
        return CmdResult::Refused;
    }
    DocController* ctrl = win->ctrl;
    // Both the zoom and the mode have to match for this to count as the second time. If they match
    // but nothing was saved, because the view was already like this, the command leaves it alone
    // and answers Done.
    if (ctrl->GetZoomVirtual(false) == fitZoom && ctrl->GetDisplayMode() == mode) {
        if (tab->prevZoomVirtual != kInvalidZoom) {
            float zoom = tab->prevZoomVirtual;
            // Cleared so that the next toggle saves a fresh view; kInvalidZoom is the mark for
            // "nothing saved". The value is copied to a local first, as it is still needed below.
            tab->prevZoomVirtual = kInvalidZoom;
            SwitchToDisplayMode(win, tab->prevDisplayMode, false);
            SmartZoom(win, zoom, nullptr, true);
        }
        return CmdResult::Done;
    }
    // the view from before the first of several toggles is what comes back
    if (tab->prevZoomVirtual == kInvalidZoom) {
        // Example: from 125% in single page, the fit width command saves 125% and SinglePage. The
        // fit page command after it finds a saved view and leaves it alone. Fit page once more
        // then matches the current view and restores 125% in single page, not fit width.
        tab->prevZoomVirtual = ctrl->GetZoomVirtual(false);
        tab->prevDisplayMode = ctrl->GetDisplayMode();
    }
    SwitchToDisplayMode(win, mode, false);
    SmartZoom(win, fitZoom, nullptr, true);
    return CmdResult::Done;
}

// --- full screen and presentation

CmdResult ToggleFullscreenCmd(const CommandContext& ctx, bool presentationWanted) {
    if (!HasPermission(Perm::FullscreenAccess)) {
        return CmdResult::Refused;
    }
    // Presentation needs a fixed-page document; with another kind, or with none, the command gives
    // plain full screen instead of being refused.
    bool presentation = presentationWanted && ctx.win->AsFixed();
    ToggleFullScreen(ctx.win, presentation);
    return CmdResult::Done;
}

CmdResult PresentationBackground(const CommandContext& ctx, PresentationMode mode) {
    // The blank backgrounds belong to a running presentation. Outside one the mode must not be
    // set, so the command is refused.
    if (!ctx.win->InPresentation()) {
        return CmdResult::Refused;
    }
    ctx.win->SetPresentationMode(mode);
    return CmdResult::Done;
}

// --- tabs

CmdResult CloseTabsBeside(const CommandContext& ctx, int which) {
    MainWindow* win = ctx.win;
    WindowTab* current = win->CurrentTab();
    int idx = win->GetTabIdx(current);
    if (!current || idx < 0) {
        return CmdResult::Refused;
    }
    SmallArray<WindowTab*> toClose;
    for (int i = 0; i < win->TabCount(); i++) {
        // With five tabs and the current one at index 2: which = 0 closes 0, 1, 3 and 4, which = 1
        // closes 3 and 4, and which = -1 closes 0 and 1. The tabs are collected first, because
        // closing one shifts the indices of those after it.
        bool close = (which == 0 && i != idx) || (which > 0 && i > idx) || (which < 0 && i < idx);
        if (close) {
            toClose.Append(win->GetTab(i));
        }
    }
    for (WindowTab* tab : toClose) {
        // a tab whose close asks about annotations may close the window
        if (!IsMainWindowValid(win) || win->GetTabIdx(tab) < 0) {
            continue;
        }
        CloseTab(tab, false);
    }
    return CmdResult::Done;
}

CmdResult CloseAllTabs(const CommandContext& ctx) {
    MainWindow* win = ctx.win;
    // A copy of the list, since CloseTab changes win->tabs and the loop must not walk an array
    // that shrinks under it.
    SmallArray<WindowTab*> toClose;
    for (WindowTab* tab : win->tabs) {
        toClose.Append(tab);
    }
    for (WindowTab* tab : toClose) {
        // The window is checked before the tab, as closing an earlier tab may have taken the
        // window along; a tab that is no longer in it is skipped.
        if (!IsMainWindowValid(win) || win->GetTabIdx(tab) < 0) {
            continue;
        }
        CloseTab(tab, false);
    }
    return CmdResult::Done;
}

CmdResult SelectTabBy(const CommandContext& ctx, int delta) {
    MainWindow* win = ctx.win;
    int n = win->TabCount();
    if (n < 2) {
        return CmdResult::Refused;
    }
    int idx = win->GetTabIdx(win->CurrentTab());
    // Adding n keeps the left side of % from going negative, so the selection wraps at both ends.
    // With four tabs, going back from 0 gives (0 - 1 + 4) % 4 = 3, and going on from 3 gives (3 +
    // 1 + 4) % 4 = 0.
    TabsSelect(win, (idx + delta + n) % n);
    return CmdResult::Done;
}

// the strip is laid out from the tabs again: a click on a tab it shows
// must reach that tab's document
CmdResult MoveTabBy(const CommandContext& ctx, int delta) {
    return MoveTab(ctx.win, delta) ? CmdResult::Done : CmdResult::Refused;
}

CmdResult DuplicateInNewTab(const CommandContext& ctx) {
    MainWindow* win = ctx.win;
    WindowTab* tab = win->CurrentTab();
    if (!tab || !tab->IsDocLoaded() || !tab->filePath) {
        return CmdResult::Refused;
    }
    SaveSettings();
    // A copy, so the path does not depend on the life of the current tab. It is freed as soon as
    // LoadDocumentAsync returns, while the load may still be running, so the load must not rely on
    // this buffer.
    char* path = str::Dup(tab->filePath);
    LoadArgs args(path, win);
    args.showFrame = true;
    args.noPlaceWindow = true;
    // its tab comes at once; the document loads on a loading thread
    args.tabWhileLoading = true;
    LoadDocumentAsync(&args);
    str::Free(path);
    return CmdResult::Done;
}

CmdResult DuplicateInNewWindow(const CommandContext& ctx) {
    WindowTab* tab = ctx.win->CurrentTab();
    if (!tab || !tab->IsDocLoaded() || !tab->filePath) {
        return CmdResult::Refused;
    }
    return Run(OpenTabInNewWindow(tab));
}

// --- settings toggles

void RedrawAllWindows() {
    // The preferences are shared by all windows, so a toggle has to show in each of them and not
    // just in the one that got the command.
    for (MainWindow* w : gWindows) {
        w->RedrawAll(true);
    }
}

CmdResult ToggleScrollbars(const CommandContext&) {
    gGlobalPrefs->FixedPageUI.HideScrollbars = !gGlobalPrefs->FixedPageUI.HideScrollbars;
    // The setting is stored with those of the fixed pages and applies to every window, hence the
    // call for all of them. The new value stays in memory; this command does not write the
    // settings.
    RerenderAllWindows();
    return CmdResult::Done;
}

CmdResult ToggleLinks(const CommandContext&) {
    gGlobalPrefs->ShowLinks = !gGlobalPrefs->ShowLinks;
    RedrawAllWindows();
    return CmdResult::Done;
}

CmdResult InvertColors(const CommandContext&) {
    gGlobalPrefs->FixedPageUI.InvertColors = !gGlobalPrefs->FixedPageUI.InvertColors;
    // the render cache maps the pages to the new colours and renders again
    UpdateDocumentColors();
    for (MainWindow* win : gWindows) {
        UpdateTreeCtrlColors(win);
    }
    // Written at once, unlike the toggles for scrollbars, links and the start page, which leave
    // saving to a later occasion.
    SaveSettings();
    return CmdResult::Done;
}

CmdResult ToggleFrequentlyRead(const CommandContext& ctx) {
    gGlobalPrefs->ShowStartPage = !gGlobalPrefs->ShowStartPage;
    ctx.win->RedrawAll(true);
    return CmdResult::Done;
}

CmdResult SetAnnotationsHidden(const CommandContext& ctx, int how) {
    WindowTab* tab = ctx.win->CurrentTab();
    if (!tab) {
        return CmdResult::Refused;
    }
    // how is 0 to flip, positive to hide and negative to show. With the annotations hidden, 0 and
    // -1 both give hide = false, while 1 gives true and ends at the next test without a new
    // rendering.
    bool hide = how == 0 ? !tab->hideAnnotations : how > 0;
    if (hide == tab->hideAnnotations) {
        return CmdResult::Done;
    }
    tab->hideAnnotations = hide;
    // The flag is held twice: in the tab, and in the engine when there is one. Both have to agree
    // before the rerender below, so a change to one must be made to the other.
    if (EngineBase* engine = tab->GetEngine()) {
        engine->hideAnnotations = hide;
    }
    MainWindowRerender(ctx.win, false);
    return CmdResult::Done;
}

CmdResult SetRenderQuality(const CommandContext& ctx) {
    // The level is the distance from the first id, so Fast gives 0. The three quality ids must
    // stay consecutive and in the order of the levels; an id put between them would shift the
    // numbers.
    int level = ctx.cmdId - CmdRenderQualityFast;
    ApplyRenderQuality(level);
    return CmdResult::Done;
}

// --- files

CmdResult ShowInFolder(const CommandContext& ctx) {
    if (!IsLoaded(ctx)) {
        return CmdResult::Refused;
    }
    return Run(ShowInFolderIfAllowed(ctx.win->ctrl->FilePath()));
}

CmdResult CopyFilePath(const CommandContext& ctx) {
    WindowTab* tab = ctx.win->CurrentTab();
    if (!tab || !tab->filePath) {
        return CmdResult::Refused;
    }
    return Run(CopyTextToClipboard(tab->filePath));
}

CmdResult OpenSettingsFile(const CommandContext& ctx) {
    if (!HasPermission(Perm::DiskAccess | Perm::SavePreferences)) {
        return CmdResult::Refused;
    }
    char* path = GetSettingsPathTemp();
    // The file may not exist yet, for instance before the settings were first saved; there is
    // nothing to open then.
    if (!path || !file::Exists(path)) {
        return CmdResult::Refused;
    }
    if (GetShellLauncher()->OpenFile(path)) {
        return CmdResult::Done;
    }
    // no program is set up for the file: the user can still edit it by hand
    const char* msg = str::FormatTemp(
        GetTranslation("The settings file could not be opened in an editor:\n%s\n\nShow it in its folder?"), path);
    int res = MessageBoxW(ctx.win->hwndFrame, ToWStrTemp(msg), ToWStrTemp(GetTranslation("Advanced Options")),
                          MB_YESNO | MB_ICONWARNING | MessageBoxRtlFlags());
    // The answer stays Refused even when the folder is shown, because the file itself was not
    // opened.
    if (res == IDYES) {
        GetShellLauncher()->ShowInFolder(path);
    }
    return CmdResult::Refused;
}

CmdResult OpenWebPage(const char* url) {
    return Run(OpenUrlIfAllowed(url));
}

CmdResult CloseCurrentDocument(const CommandContext& ctx) {
    // Saving is held back while the tab closes, and a single save follows at the end. The previous
    // value is put back rather than false, so a caller that had already switched saving off keeps
    // it off.
    bool prev = gDontSaveSettings;
    gDontSaveSettings = true;
    CloseCurrentTab(ctx.win, true);
    gDontSaveSettings = prev;
    SaveSettings();
    return CmdResult::Done;
}

CmdResult MoveFrameFocus(const CommandContext& ctx) {
    MainWindow* win = ctx.win;
    // The command switches between two places: from anywhere else the focus goes to the frame, and
    // from the frame to the outline tree. If the outline is hidden or its tree has no window yet,
    // the focus stays on the frame.
    if (GetFocus() != win->hwndFrame) {
        SetFocus(win->hwndFrame);
        return CmdResult::Done;
    }
    // the tree lives in the outline's box, not directly in the frame
    if (win->tocVisible && win->tocTreeView && win->tocTreeView->hwnd) {
        SetFocus(win->tocTreeView->hwnd);
    }
    return CmdResult::Done;
}

CmdResult Navigate(const CommandContext& ctx, int dir) {
    // Tests the controller itself and not IsLoaded, since it is the controller that keeps the
    // history being walked.
    if (!ctx.win->ctrl) {
        return CmdResult::Refused;
    }
    ctx.win->ctrl->Navigate(dir);
    return CmdResult::Done;
}

// --- commands that reach other programs

CmdResult SelectionToBrowser(const CommandContext& ctx, const char* urlTemplate) {
    // The permission is tested before the hook, so a forbidden command answers Refused whether or
    // not the hook is set.
    if (!HasPermission(Perm::InternetAccess | Perm::CopySelection)) {
        return CmdResult::Refused;
    }
    if (!gLaunchBrowserWithSelection) {
        return Unavailable(ctx);
    }
    return Run(gLaunchBrowserWithSelection(ctx.win, urlTemplate));
}

CmdResult SelectionHandler(const CommandContext& ctx) {
    const char* url = GetCommandStringArg(ctx.custom, "url", nullptr);
    if (str::IsEmpty(url)) {
        return CmdResult::Refused;
    }
    char* full = str::Contains(url, "://") ? str::Dup(url) : str::Join("https://", url);
    CmdResult res = SelectionToBrowser(ctx, full);
    str::Free(full);
    return res;
}

// programs run by a command need the disk and must not run in a host page
CmdResult RunExternal(const CommandContext& ctx, const char* argName) {
    if (IsPluginMode() || !HasPermission(Perm::DiskAccess)) {
        return CmdResult::Refused;
    }
    WindowTab* tab = ctx.win->CurrentTab();
    const char* program = GetCommandStringArg(ctx.custom, argName, nullptr);
    // The program comes from the command's argument, "exe" for CmdExec and "cmdline" for the
    // external viewer. The tab's file has to exist on disk at this moment, since the program is
    // going to work with it.
    if (str::IsEmpty(program) || !tab || !tab->filePath || !file::Exists(tab->filePath)) {
        return CmdResult::Refused;
    }
    if (!gRunExternalForTab) {
        return Unavailable(ctx);
    }
    const char* filter = GetCommandStringArg(ctx.custom, "filter", nullptr);
    // A missing filter is passed on as null. The last argument tells the two users of this
    // function apart: true for CmdExec, false for the external viewer.
    return Run(gRunExternalForTab(tab, program, filter, ctx.cmdId == CmdExec));
}

CmdResult ExitApp(const CommandContext& ctx) {
    (void)ctx;
    // In plugin mode the window sits inside a host's page, so a command from it must not end the
    // program.
    if (IsPluginMode()) {
        return CmdResult::Refused;
    }
    return Run(ExitAllWindows());
}

// The built-in actions. RunCommand comes here only after FindRoute found nothing, so a handler set
// for one of these ids takes the place of its case below. For a custom command ctx.cmdId is
// already the id of the underlying command.
CmdResult Dispatch(const CommandContext& ctx) {
    MainWindow* win = ctx.win;
    switch (ctx.cmdId) {
        case CmdOpenFile:
            // Commands that reach the user's files or other programs are refused in plugin mode or
            // without the disk permission, before any dialog opens. A new command of this kind
            // needs the same test.
            if (IsPluginMode() || !HasPermission(Perm::DiskAccess)) {
                return CmdResult::Refused;
            }
            return Run(OpenFilesWithDialog(win));
        case CmdClose:
            CloseCurrentTab(win, false);
            return CmdResult::Done;
        case CmdCloseCurrentDocument:
            return CloseCurrentDocument(ctx);
        case CmdCloseOtherTabs:
            return CloseTabsBeside(ctx, 0);
        case CmdCloseTabsToTheRight:
            return CloseTabsBeside(ctx, 1);
        case CmdCloseTabsToTheLeft:
            return CloseTabsBeside(ctx, -1);
        case CmdCloseAllTabs:
            return CloseAllTabs(ctx);
        case CmdShowInFolder:
            if (IsPluginMode()) {
                return CmdResult::Refused;
            }
            return ShowInFolder(ctx);
        case CmdDeleteFile:
            if (IsPluginMode() || !HasPermission(Perm::DiskAccess) || !IsLoaded(ctx)) {
                return CmdResult::Refused;
            }
            return Run(DeleteCurrentFile(win));
        case CmdExit:
            return ExitApp(ctx);
        case CmdReloadDocument:
            return Run(ReloadDocumentOnLoadingThread(win, false));
        case CmdCreateShortcutToFile:
            if (IsPluginMode() || !HasPermission(Perm::DiskAccess) || !IsLoaded(ctx)) {
                return CmdResult::Refused;
            }
            return Run(CreateShortcutWithDialog(win));
        case CmdSinglePageView:
            return Run(SwitchToDisplayMode(win, DisplayMode::SinglePage, true));
        case CmdFacingView:
            return Run(SwitchToDisplayMode(win, DisplayMode::Facing, true));
        case CmdBookView:
            return Run(SwitchToDisplayMode(win, DisplayMode::BookView, true));
        case CmdToggleContinuousView:
            return ToggleContinuous(ctx);
        case CmdToggleMangaMode:
            return ToggleMangaMode(ctx);
        case CmdRotateLeft:
            return Rotate(ctx, -90);
        case CmdRotateRight:
            return Rotate(ctx, 90);
        case CmdToggleFullscreen:
            return ToggleFullscreenCmd(ctx, false);
        case CmdTogglePresentationMode:
            return ToggleFullscreenCmd(ctx, true);
        case CmdPresentationWhiteBackground:
            return PresentationBackground(ctx, PresentationMode::WhiteScreen);
        case CmdPresentationBlackBackground:
            return PresentationBackground(ctx, PresentationMode::BlackScreen);
        case CmdToggleScrollbars:
            return ToggleScrollbars(ctx);
        case CmdTranslateSelectionWithGoogle:
        case CmdTranslateSelectionWithDeepL:
        case CmdSearchSelectionWithGoogle:
        case CmdSearchSelectionWithBing:
        case CmdSearchSelectionWithWikipedia:
        case CmdSearchSelectionWithGoogleScholar:
            return SelectionToBrowser(ctx, SelectionUrlTemplate(ctx.cmdId));
        case CmdNewWindow:
            return Run(CreateAndShowMainWindow() != nullptr);
        case CmdDuplicateInNewWindow:
            return DuplicateInNewWindow(ctx);
        case CmdDuplicateInNewTab:
            return DuplicateInNewTab(ctx);
        case CmdCopyFilePath:
            return CopyFilePath(ctx);
        case CmdScrollUp:
            return ScrollLines(ctx, true);
        case CmdScrollDown:
            return ScrollLines(ctx, false);
        case CmdScrollLeft:
            return ScrollColumns(ctx, true);
        case CmdScrollRight:
            return ScrollColumns(ctx, false);
        case CmdScrollLeftPage:
            return ScrollHorizontalPage(ctx, true);
        case CmdScrollRightPage:
            return ScrollHorizontalPage(ctx, false);
        case CmdScrollUpPage:
            return ScrollPage(ctx, true);
        case CmdScrollDownPage:
            return ScrollPage(ctx, false);
        case CmdScrollUpHalfPage:
            return ScrollHalfPage(ctx, true);
        case CmdScrollDownHalfPage:
            return ScrollHalfPage(ctx, false);
        case CmdGoToNextPage:
            return GoToPages(ctx, true);
        case CmdGoToPrevPage:
            return GoToPages(ctx, false);
        // The case has its own block because follow has a constructor: C++ does not allow the
        // later case labels to jump past its initialization.
        case CmdGoToFirstPage: {
            if (!IsLoaded(ctx)) {
                return CmdResult::Refused;
            }
            ChromeFollowsCanvas follow(win);
            win->ctrl->GoToFirstPage();
            return CmdResult::Done;
        }
        case CmdGoToLastPage:
            return GoToLastPage(ctx);
        case CmdZoomCustom:
            return ZoomCustom(ctx);
        case CmdZoomIn:
            return ZoomStep(ctx, true);
        case CmdZoomOut:
            return ZoomStep(ctx, false);
        case CmdZoomFitWidthAndContinuous:
            return ToggleFitZoomAndMode(ctx, kZoomFitWidth, DisplayMode::Continuous);
        case CmdZoomFitPageAndSinglePage:
            return ToggleFitZoomAndMode(ctx, kZoomFitPage, DisplayMode::SinglePage);
        case CmdContributeTranslation:
            return OpenWebPage(kTranslationPageUrl);
        case CmdHelpOpenManualOnWebsite:
            return OpenWebPage(kManualOnWebsiteUrl);
        case CmdHelpVisitWebsite:
            return OpenWebPage(kWebsiteUrl);
        case CmdAdvancedOptions:
        case CmdAdvancedSettings:
            return OpenSettingsFile(ctx);
        case CmdMoveFrameFocus:
            return MoveFrameFocus(ctx);
        case CmdToggleLinks:
            return ToggleLinks(ctx);
        case CmdToggleShowAnnotations:
            return SetAnnotationsHidden(ctx, 0);
        case CmdShowAnnotations:
            return SetAnnotationsHidden(ctx, -1);
        case CmdHideAnnotations:
            return SetAnnotationsHidden(ctx, 1);
        case CmdInvertColors:
            return InvertColors(ctx);
        case CmdToggleZoom:
            if (!IsLoaded(ctx)) {
                return CmdResult::Refused;
            }
            win->ToggleZoom();
            return CmdResult::Done;
        case CmdNavigateBack:
            return Navigate(ctx, -1);
        case CmdNavigateForward:
            return Navigate(ctx, 1);
        case CmdOpenNextFileInFolder:
        case CmdOpenPrevFileInFolder:
            if (IsPluginMode() || !HasPermission(Perm::DiskAccess) || !IsLoaded(ctx)) {
                return CmdResult::Refused;
            }
            // Both ids share the checks above; only the direction differs, 1 for the next file and
            // -1 for the previous one.
            return Run(OpenFileInFolderBy(win, ctx.cmdId == CmdOpenNextFileInFolder ? 1 : -1));
        case CmdNextTab:
            return SelectTabBy(ctx, 1);
        case CmdPrevTab:
            return SelectTabBy(ctx, -1);
        case CmdMoveTabLeft:
            return MoveTabBy(ctx, -1);
        case CmdMoveTabRight:
            return MoveTabBy(ctx, 1);
        case CmdToggleFrequentlyRead:
            return ToggleFrequentlyRead(ctx);
        case CmdExec:
            return RunExternal(ctx, "exe");
        case CmdViewWithExternalViewer:
            return RunExternal(ctx, "cmdline");
        case CmdSelectionHandler:
            return SelectionHandler(ctx);
        case CmdToggleInverseSearch:
            gNoInverseSearch = !gNoInverseSearch;
            return CmdResult::Done;
        case CmdDebugTogglePredictiveRender:
            gPredictiveRender = !gPredictiveRender;
            // a developer's switch: its words are not translated
            ShowTemporaryNotification(win->hwndCanvas,
                                      gPredictiveRender ? "Enabled predictive render" : "Disabled predictie render",
                                      kResponseToActionMs);
            return CmdResult::Done;
        case CmdCreateAnnotText:
        case CmdCreateAnnotFreeText:
        case CmdCreateAnnotLine:
        case CmdCreateAnnotSquare:
        case CmdCreateAnnotCircle:
        case CmdCreateAnnotStamp:
        case CmdCreateAnnotCaret:
            // ctx.lp carries the point, or 0 or a window handle when the command did not come with
            // one. Done can also mean that the annotation is still to be made, once a render lets
            // go of the document.
            return Run(CreateAnnotationAtPoint(win, ctx.cmdId, ctx.custom, ctx.lp));
        case CmdRenderQualityFast:
        case CmdRenderQualityStandard:
        case CmdRenderQualityHigh:
            return SetRenderQuality(ctx);
        default:
            break;
    }
    // The zoom presets are recognised by range, so their ids must stay together between these two.
    // This comes after the switch, which means that an id with its own case never gets here.
    if (ctx.cmdId >= CmdZoomFitPage && ctx.cmdId <= CmdZoomFitContent) {
        return ZoomPreset(ctx);
    }
    // These ids are known to have no action in the frame, so they go on to DefWindowProcW. Any
    // other id that gets this far is logged and answered with Unavailable.
    if (IsWithoutFrameAction(ctx.cmdId)) {
        return CmdResult::NotHandled;
    }
    // printing, panels, menus, find, selection, dialogs, annotations,
    // themes and the other parts that plug in with SetCommandHandler
    return Unavailable(ctx);
}

// Sorts the id into its block and picks the handler. The order of the tests matters: the history
// and favorite blocks come before the check of win, the viewers before the custom commands, and
// named commands last, where a route goes ahead of the built-in action.
CmdResult RunCommand(MainWindow* win, HWND hwnd, WPARAM wp, LPARAM lp) {
    // Only the low word of a WM_COMMAND is the id; the high word tells a menu from an accelerator
    // or holds a control's notification code.
    int id = LOWORD(wp);
    CommandContext ctx;
    ctx.win = win;
    ctx.hwnd = hwnd;
    ctx.cmdId = id;
    ctx.wp = wp;
    ctx.lp = lp;
    if (id >= kFirstFileHistoryCmdId && id <= kLastFileHistoryCmdId) {
        // Opening a recent file reads the disk, so without the permission, or without a window, no
        // handler is looked up and the message goes on as NotHandled.
        CommandHandler h = HasPermission(Perm::DiskAccess) && win ? FindRoute(id) : nullptr;
        return h ? h(ctx) : CmdResult::NotHandled;
    }
    if (id >= kFirstFavoriteCmdId && id <= kLastFavoriteCmdId) {
        // Runs ahead of the test for a missing or closing window, so a handler for the favorites
        // has to be prepared for ctx.win being null.
        CommandHandler h = FindRoute(id);
        return h ? h(ctx) : CmdResult::NotHandled;
    }
    if (!win || win->isBeingClosed) {
        return CmdResult::NotHandled;
    }
    if (IsKnownExternalViewerCmd(id)) {
        // A viewer needs a document to show, and the about tab has none.
        if (win->IsCurrentTabAbout() || !win->CurrentTab()) {
            return CmdResult::NotHandled;
        }
        CommandHandler h = FindRoute(id);
        return h ? h(ctx) : Unavailable(ctx);
    }
    // Turns a custom command into the one it is built on: cmdId becomes origId and the arguments
    // travel in ctx.custom. One built on CmdScrollDown with n = 3 is routed as CmdScrollDown and,
    // with no handler set, ends in ScrollLines, which sends three line messages if the page can
    // scroll. ctx.wp keeps the id that was sent.
    if (id >= kFirstCustomCmdId) {
        CustomCommand* cmd = FindCustomCommand(id);
        if (!cmd) {
            return CmdResult::NotHandled;
        }
        ctx.custom = cmd;
        ctx.cmdId = cmd->origId;
    }
    // Checks the id after the replacement above, so the origId of a custom command has to be a
    // named command too. CmdNone is the end of the range and not part of it.
    if (ctx.cmdId < kFirstNamedCmdId || ctx.cmdId >= CmdNone) {
        return CmdResult::NotHandled;
    }
    if (CommandHandler h = FindRoute(ctx.cmdId)) {
        return h(ctx);
    }
    return Dispatch(ctx);
}

} // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new result that lacks a name. The "?" is for a value outside the enumeration.
const char* CmdResultName(CmdResult res) {
    switch (res) {
        case CmdResult::Done: return "Done";
        case CmdResult::Refused: return "Refused";
        case CmdResult::Unavailable: return "Unavailable";
        case CmdResult::NotHandled: return "NotHandled";
    }
    return "?";
}

// A null handler removes the routing with exactly these bounds. Setting a range again first drops
// the old entry and then appends the new one, which makes it the newest. With 100 to 200 going to
// A and then 150 to 150 going to B, id 150 reaches B; setting 100 to 200 to C afterwards sends 150
// to C as well.
void SetCommandHandler(int firstId, int lastId, CommandHandler handler) {
    for (size_t i = 0; i < gHandlerRoutes.len; i++) {
        if (gHandlerRoutes[i].firstId == firstId && gHandlerRoutes[i].lastId == lastId) {
            gHandlerRoutes.RemoveAt(i);
            // One match is enough, as this function is where entries are added and it leaves at
            // most one for a pair of bounds.
            break;
        }
    }
    if (handler) {
        gHandlerRoutes.Append({firstId, lastId, handler});
    }
}

LRESULT FrameOnCommand(MainWindow* win, HWND hwnd, WPARAM wp, LPARAM lp) {
    // system commands (window menu, accelerators of the system)
    if (LOWORD(wp) >= kFirstSystemCmdId) {
        gLastResult = CmdResult::NotHandled;
        return SendMessageW(hwnd, WM_SYSCOMMAND, wp, lp);
    }
    CmdResult res = RunCommand(win, hwnd, wp, lp);
    gLastResult = res;
    // Only NotHandled goes to the default procedure. Refused and Unavailable return 0 like Done,
    // so the window's caller cannot tell them apart.
    if (res == CmdResult::NotHandled) {
        return DefWindowProcW(hwnd, WM_COMMAND, wp, lp);
    }
    return 0;
}

// The way to learn how the last command ended, since the return value of FrameOnCommand is 0 for
// three of the four results. Read it right after the call, before another command replaces it.
CmdResult LastCommandResult() {
    return gLastResult;
}
