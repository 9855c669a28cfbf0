// Routes the commands of find, selection and the outline pane to their
// owners, however they are invoked (menu, toolbar,
// accelerator, palette).
#include "ui/commands/PaneAndFindCommands.h"

#include "app/Permissions.h"
#include "ui/canvas/Selection.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/find/Find.h"
#include "ui/frame/MainWindow.h"
#include "ui/panels/Sidebar.h"

namespace {

// find and selection need the text of a fixed-page document
bool HasFixedDoc(const CommandContext& ctx) {
    return ctx.win && ctx.win->IsDocLoaded() && ctx.win->AsFixed();
}

CmdResult OnFind(const CommandContext& ctx) {
    if (!HasFixedDoc(ctx)) {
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
    if (!HasFixedDoc(ctx) || !HasPermission(Perm::CopySelection)) {
        return CmdResult::Refused;
    }
    CopySelectionToClipboard(ctx.win);
    return CmdResult::Done;
}

CmdResult OnSelectAll(const CommandContext& ctx) {
    if (!HasFixedDoc(ctx)) {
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
