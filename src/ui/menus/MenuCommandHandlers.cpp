// The commands whose actions live with the menus, the toolbar and the
// command palette, plugged into the frame's command dispatch.
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/StrUtil.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/CustomCommands.h"
#include "ui/frame/Frame.h"
#include "ui/menus/FrameMenuHooks.h"
#include "ui/menus/Menus.h"
#include "ui/palette/CommandPalette.h"
#include "ui/toolbar/Toolbar.h"

namespace {

CmdResult OnCommandPalette(const CommandContext& ctx) {
    if (gCommandPaletteWnd) {
        return CmdResult::Refused;
    }
    const char* mode = GetCommandStringArg(ctx.custom, "mode", nullptr);
    ShowCommandPalette(ctx.win, mode, 0);
    return CmdResult::Done;
}

CmdResult OnSmartTab(const CommandContext& ctx) {
    // the switcher is for choosing among tabs; one tab leaves nothing to choose
    if (ctx.win->TabCount() < 2 || gCommandPaletteWnd) {
        return CmdResult::Refused;
    }
    ShowCommandPalette(ctx.win, "@", ctx.cmdId == CmdNextTabSmart ? 1 : -1);
    return CmdResult::Done;
}

CmdResult OnToggleToolbar(const CommandContext&) {
    GlobalPrefs* prefs = gGlobalPrefs;
    if (!prefs) {
        return CmdResult::Refused;
    }
    prefs->ShowToolbar = !prefs->ShowToolbar;
    for (MainWindow* w : gWindows) {
        ShowOrHideToolbar(w);
    }
    SaveSettings();
    return CmdResult::Done;
}

CmdResult OnToggleMenuBar(const CommandContext& ctx) {
    if (!ctx.win->menu) {
        return CmdResult::Refused;
    }
    ToggleMenuBar(ctx.win, false);
    return CmdResult::Done;
}

CmdResult OnFileHistoryItem(const CommandContext& ctx) {
    int idx = ctx.cmdId - kCmdFileHistoryFirst;
    SmallArray<FileState*>* states = gGlobalPrefs ? gGlobalPrefs->FileStates : nullptr;
    if (!states || idx < 0 || idx >= (int)states->len || !(*states)[idx]->FilePath) {
        return CmdResult::Refused;
    }
    // the path is copied: loading reorders the history
    char* path = str::Dup((*states)[idx]->FilePath);
    LoadArgs args(path, ctx.win);
    args.activateExisting = true;
    // its tab comes at once; the document loads on a loading thread
    args.tabWhileLoading = true;
    LoadDocumentAsync(&args);
    str::Free(path);
    return CmdResult::Done;
}

} // namespace

void RegisterMenuCommandHandlers() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    SetCommandHandler(CmdCommandPalette, OnCommandPalette);
    SetCommandHandler(CmdNextTabSmart, CmdPrevTabSmart, OnSmartTab);
    SetCommandHandler(CmdToggleToolbar, OnToggleToolbar);
    SetCommandHandler(CmdToggleMenuBar, OnToggleMenuBar);
    SetCommandHandler(kFirstFileHistoryCmdId, kLastFileHistoryCmdId, OnFileHistoryItem);
}
