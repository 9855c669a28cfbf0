// Routes the commands of find, selection and the outline pane to their
// owners, however they are invoked (menu, toolbar,
// accelerator, palette).
#include "ui/commands/PaneAndFindCommands.h"

#include "core/Permissions.h"
#include "core/Translations.h"
#include "ui/canvas/Selection.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/find/Find.h"
#include "ui/frame/MainWindow.h"
#include "ui/notifications/Notifications.h"
#include "ui/panels/Sidebar.h"
#include "view/ChmModel.h"

namespace {

// find and selection need the text of a fixed-page document
bool HasFixedDoc(const CommandContext& ctx) {
    return ctx.win && ctx.win->IsDocLoaded() && ctx.win->AsFixed();
}

// an HTML page is selected, copied and searched by the browser showing it
ChmModel* ChmDoc(const CommandContext& ctx) {
    return ctx.win && ctx.win->IsDocLoaded() ? ctx.win->AsChm() : nullptr;
}

constexpr int kNoSelectionHintMs = 2000;

// the toolbar's find box or page box when it has the keyboard focus: the
// copy and select-all commands then act on its text, not on the document
HWND FocusedToolbarBox(MainWindow* win) {
    HWND focus = win ? GetFocus() : nullptr;
    bool isBox = focus && (focus == win->hwndFindEdit || focus == win->hwndPageEdit);
    return isBox ? focus : nullptr;
}

bool HasSelectionToCopy(MainWindow* win) {
    WindowTab* tab = win->CurrentTab();
    bool hasSel = tab && tab->selectionOnPage && tab->selectionOnPage->len > 0;
    return hasSel || win->mouseAction == MouseAction::SelectingText;
}

CmdResult OnFind(const CommandContext& ctx) {
    // the browser has only its own find dialog: no next, previous or match case
    bool chmFind = ctx.cmdId == CmdFindFirst && ChmDoc(ctx);
    if (!HasFixedDoc(ctx) && !chmFind) {
        return CmdResult::Refused;
    }
    switch (ctx.cmdId) {
        case CmdFindFirst:
            FindFirst(ctx.win);
            break;
        case CmdFindNext:
            FindNext(ctx.win);
            break;
        case CmdFindPrev:
            FindPrev(ctx.win);
            break;
        case CmdFindNextSel:
        case CmdFindPrevSel:
            FindSelection(ctx.win, ctx.cmdId == CmdFindNextSel);
            break;
        case CmdFindToggleMatchCase:
            FindToggleMatchCase(ctx.win);
            break;
    }
    return CmdResult::Done;
}

CmdResult OnCopySelection(const CommandContext& ctx) {
    if (!ctx.win || !ctx.win->CurrentTab()) {
        return CmdResult::Refused;
    }
    // copying the box's own text needs no permission: it is the user's
    // typing, not the document's content
    if (HWND box = FocusedToolbarBox(ctx.win)) {
        SendMessageW(box, WM_COPY, 0, 0);
        return CmdResult::Done;
    }
    ChmModel* chm = ChmDoc(ctx);
    if ((!chm && !HasFixedDoc(ctx)) || !HasPermission(Perm::CopySelection)) {
        return CmdResult::Refused;
    }
    if (chm) {
        chm->CopySelection();
    } else if (HasSelectionToCopy(ctx.win)) {
        CopySelectionToClipboard(ctx.win);
    } else {
        // nothing to copy: say how to select instead of copying nothing
        const char* hint = GetTranslation("Select content with Ctrl+left mouse button");
        ShowTemporaryNotification(ctx.win->hwndCanvas, hint, kNoSelectionHintMs);
    }
    return CmdResult::Done;
}

CmdResult OnSelectAll(const CommandContext& ctx) {
    if (!FocusedToolbarBox(ctx.win) && !HasFixedDoc(ctx) && !ChmDoc(ctx)) {
        return CmdResult::Refused;
    }
    SelectAll(ctx.win, false);
    return CmdResult::Done;
}

CmdResult OnToggleOutline(const CommandContext& ctx) {
    if (!ctx.win) {
        return CmdResult::Refused;
    }
    ToggleTocBox(ctx.win);
    return CmdResult::Done;
}

} // namespace

void RegisterPaneAndFindCommands() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    for (int id : {CmdFindFirst, CmdFindNext, CmdFindPrev, CmdFindNextSel, CmdFindPrevSel, CmdFindToggleMatchCase}) {
        SetCommandHandler(id, OnFind);
    }
    SetCommandHandler(CmdCopySelection, OnCopySelection);
    SetCommandHandler(CmdSelectAll, OnSelectAll);
    SetCommandHandler(CmdToggleBookmarks, OnToggleOutline);
    SetCommandHandler(CmdToggleTableOfContents, OnToggleOutline);
}
