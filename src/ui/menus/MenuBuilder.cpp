// Building menus from their definitions: translated texts with shortcut
// texts, items removed or disabled per command, separators cleaned up, the
// file history in the File menu.
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Menus.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/StrTemp.h"
#include "ui/commands/Accelerators.h"
#include "ui/commands/CustomCommands.h"
#include "ui/frame/Frame.h"
#include "ui/menus/MenuLists.h"
#include "ui/menus/Menus.h"


namespace {

// history entries shown in the File menu
constexpr int kMaxHistoryMenuItems = 10;
// a history entry's name is shortened in the middle to this many characters
constexpr int kMaxHistoryNameChars = 70;

bool IsSeparatorDef(const MenuDef& d) {
    return str::Eq(d.title, kMenuSeparator);
}

// The range test needs the ids from CmdZoom6400 to CmdZoom8_33 to be consecutive, with no other
// command between them. ItemText shows every title in this range untranslated.
bool IsZoomPercentItem(int id) {
    return id >= CmdZoom6400 && id <= CmdZoom8_33;
}

// Separators carry kMenuSeparatorId because IsSeparatorAt recognizes them by id, not by item type.
// One added without this id would be overlooked by MenuCleanSeparators.
void AppendSeparator(HMENU menu) {
    AppendMenuW(menu, MF_SEPARATOR, (UINT_PTR)(INT_PTR)kMenuSeparatorId, nullptr);
}

// GetMenuItemID returns -1 for an item that opens a submenu, so kMenuSeparatorId has to be a
// different value or submenus would pass for separators.
bool IsSeparatorAt(HMENU menu, int pos) {
    return (int)GetMenuItemID(menu, pos) == kMenuSeparatorId;
}

// tags a popup with the definition it was built from, so that the frame
// can tell its popups apart by handle when they open
void TagMenuWithDef(HMENU menu, const MenuDef* def) {
    MENUINFO mi{};
    mi.cbSize = sizeof(mi);
    // Only the data field is named in the mask, so SetMenuInfo leaves the menu's other settings
    // alone. The pointer itself is stored, so the definition must outlive the menu.
    mi.fMask = MIM_MENUDATA;
    mi.dwMenuData = (ULONG_PTR)def;
    SetMenuInfo(menu, &mi);
}

const char* ItemText(const MenuDef& d) {
    if (IsZoomPercentItem(d.cmdId)) {
        return d.title;
    }
    return GetTranslation(d.title);
}

// the display name, else the program's file name without its extension
const char* CustomCommandTextTemp(CustomCommand* cmd) {
    if (!str::IsEmpty(cmd->name)) {
        return cmd->name;
    }
    const char* cmdLine = GetCommandStringArg(cmd, "cmdline", nullptr);
    if (str::IsEmpty(cmdLine)) {
        return nullptr;
    }
    // A quoted program path runs to the closing quote, an unquoted one to the first space, and
    // either runs to the end of the text if that character is absent. For example, "C:\My
    // Tools\view.exe" in quotes followed by arguments gives view.
    const char* start = cmdLine;
    char end = ' ';
    if (*start == '"') {
        start++;
        end = '"';
    }
    const char* stop = str::FindChar(start, end);
    char* program = str::DupTemp(start, stop ? (size_t)(stop - start) : str::Len(start));
    const char* base = path::GetBaseNameNoFree(program);
    const char* dot = str::FindCharLast(base, '.');
    // A dot at the very start is not taken for an extension, otherwise a name such as .tool would
    // become an empty text.
    return dot && dot != base ? str::DupTemp(base, dot - base) : base;
}

// an item for a custom command that has a text to show
void AppendCustomCommandItem(HMENU menu, CustomCommand* cmd, bool enabled) {
    const char* text = CustomCommandTextTemp(cmd);
    if (!text) {
        return;
    }
    text = AppendShortcutTextTemp(text, cmd->id);
    UINT flags = MF_STRING | (enabled ? 0 : MF_DISABLED | MF_GRAYED);
    AppendMenuW(menu, flags, (UINT_PTR)cmd->id, ToWStrTemp(text));
}

void AppendCustomCommands(HMENU menu, int origin, bool enabled) {
    SmallArray<CustomCommand*> cmds;
    CollectCustomCommandsFor(cmds, origin);
    for (CustomCommand* cmd : cmds) {
        AppendCustomCommandItem(menu, cmd, enabled);
    }
}

// Without an open file the viewers are still listed, but greyed, and their filters are not
// applied. With one, the file must exist on disk and match the command's filter, if it has one.
void AppendExternalViewers(HMENU menu, const MenuState* state) {
    WindowTab* tab = state->tab;
    const char* path = tab ? tab->filePath : nullptr;
    if (!CanAccessDisk() || (path && !file::Exists(path))) {
        return;
    }
    SmallArray<CustomCommand*> cmds;
    CollectCustomCommandsFor(cmds, CmdViewWithExternalViewer);
    for (CustomCommand* cmd : cmds) {
        const char* cmdLine = GetCommandStringArg(cmd, "cmdline", nullptr);
        if (str::IsEmpty(cmdLine) || str::IsWhitespaceOnly(cmdLine)) {
            continue;
        }
        const char* filter = GetCommandStringArg(cmd, "filter", nullptr);
        if (filter && path && !path::MatchFilter(path, filter)) {
            continue;
        }
        AppendCustomCommandItem(menu, cmd, path != nullptr);
    }
}

} // namespace

const MenuDef* GetMenuDefTag(HMENU menu) {
    MENUINFO mi{};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIM_MENUDATA;
    if (!menu || !GetMenuInfo(menu, &mi)) {
        return nullptr;
    }
    return (const MenuDef*)mi.dwMenuData;
}

const char* AppendShortcutTextTemp(const char* text, int cmdId) {
    return AppendShortcutText(text, cmdId);
}

// AppendShortcutText puts a tab between text and shortcut, so an empty text yields a leading tab
// when there is a shortcut. Without that tab the result is an empty string, not null.
const char* ShortcutTextTemp(int cmdId) {
    const char* s = AppendShortcutText("", cmdId);
    return s && s[0] == '\t' ? s + 1 : "";
}

// The result is a new string on both paths, even when nothing was cut, and the caller must free
// it. Limits below 5 leave the text whole, as the dots would take up most of it.
char* ShortenMiddleUtf8(const char* s, int maxChars) {
    // count whole characters: a cut inside a multi-byte sequence would make
    // the menu show garbage (or nothing) for non-Latin names
    WCHAR* ws = ToWStr(s);
    int n = str::Leni(ws);
    if (n <= maxChars || maxChars < 5) {
        str::Free(ws);
        return str::Dup(s);
    }
    // Three characters go to the dots and an odd remainder favors the tail, which holds the
    // extension. With maxChars 70, keep is 67, head 33 and tail 34.
    int keep = maxChars - 3;
    int head = keep / 2;
    int tail = keep - head;
    // never split a surrogate pair either
    if (head > 0 && IS_HIGH_SURROGATE(ws[head - 1])) {
        head--;
    }
    if (tail > 0 && IS_LOW_SURROGATE(ws[n - tail])) {
        tail--;
    }
    WStr out;
    out.Append(ws, head);
    out.Append(L"...");
    out.Append(ws + n - tail, tail);
    str::Free(ws);
    return ToUtf8(out.Get());
}

// Strips separators at the top, then at the bottom, then repeated ones. Separator, A, separator,
// separator, B, separator ends up as A, separator, B. A menu made up only of separators ends up
// empty.
void MenuCleanSeparators(HMENU menu) {
    while (GetMenuItemCount(menu) > 0 && IsSeparatorAt(menu, 0)) {
        RemoveMenu(menu, 0, MF_BYPOSITION);
    }
    while (GetMenuItemCount(menu) > 0 && IsSeparatorAt(menu, GetMenuItemCount(menu) - 1)) {
        RemoveMenu(menu, GetMenuItemCount(menu) - 1, MF_BYPOSITION);
    }
    // Walking backwards keeps the positions still to be visited valid after a removal.
    for (int i = GetMenuItemCount(menu) - 1; i > 0; i--) {
        if (IsSeparatorAt(menu, i) && IsSeparatorAt(menu, i - 1)) {
            RemoveMenu(menu, i, MF_BYPOSITION);
        }
    }
}

// Fills the given menu and returns it, calling itself for each submenu. A submenu attached with
// MF_POPUP belongs to its parent and is destroyed with it. The state may be null, which skips the
// external viewers and the tests on selection and page.
HMENU BuildMenuFromDef(const MenuDef* def, HMENU menu, const MenuState* state) {
    if (ReportIf(!menu)) {
        return nullptr;
    }
    TagMenuWithDef(menu, def);
    // Definitions are recognized by address, so a copy of one of these arrays would not get its
    // custom commands. Here they are added before the loop and therefore come first in the menu.
    if (def == gCanvasSelectionMenu) {
        AppendCustomCommands(menu, CmdSelectionHandler, state && state->hasSelection);
    } else if (def == gThemeMenu) {
        AppendCustomCommands(menu, CmdSetTheme, true);
    }
    for (int i = 0; def[i].title; i++) {
        const MenuDef& d = def[i];
        // Looks at the previous definition entry, not the previous menu item, so the viewers find
        // their place even if the HTML Help item was removed.
        if (state && i > 0 && def[i - 1].cmdId == CmdOpenWithHtmlHelp) {
            AppendExternalViewers(menu, state);
        }
        if (def == gSelectionMenu && d.cmdId == CmdTranslateSelectionWithGoogle) {
            AppendCustomCommands(menu, CmdSelectionHandler, true);
        }
        if (IsSeparatorDef(d)) {
            AppendSeparator(menu);
            continue;
        }
        MenuCmdState cs = GetMenuCmdState(state, d.cmdId, d.sub);
        if (state && d.sub == gCreateAnnotUnderCursorMenu && state->pageUnderPoint <= 0) {
            cs.remove = true;
        }
        if (state && d.sub == gCreateAnnotFromSelectionMenu && !state->hasSelection) {
            cs.remove = true;
        }
        if (cs.remove) {
            continue;
        }
        const char* text = ItemText(d);
        UINT flags = cs.disable ? MF_DISABLED | MF_GRAYED : 0;
        if (d.sub) {
            HMENU sub = BuildMenuFromDef(d.sub, CreatePopupMenu(), state);
            // The history goes in after the submenu is complete, because it is placed relative to
            // the finished Exit item.
            if (d.sub == gFileMenu) {
                AppendFileHistoryToMenu(sub, state);
            }
            AppendMenuW(menu, MF_POPUP | MF_STRING | flags, (UINT_PTR)sub, ToWStrTemp(text));
            continue;
        }
        text = AppendShortcutTextTemp(text, d.cmdId);
        AppendMenuW(menu, MF_STRING | flags, (UINT_PTR)d.cmdId, ToWStrTemp(text));
    }
    // This has to follow the loop: only once items have been left out is it known which separators
    // have nothing to divide.
    MenuCleanSeparators(menu);
    return menu;
}

void AppendFileHistoryToMenu(HMENU menu, const MenuState* state) {
    if (!CanAccessDisk() || !gGlobalPrefs || !gGlobalPrefs->FileStates) {
        return;
    }
    int nAdded = 0;
    SmallArray<FileState*>* states = gGlobalPrefs->FileStates;
    for (int i = 0; i < kMaxHistoryMenuItems && i < (int)states->len; i++) {
        FileState* fs = (*states)[i];
        if (!fs || !fs->FilePath || fs->IsMissing) {
            break;
        }
        char* name = ShortenMiddleUtf8(path::GetBaseNameNoFree(fs->FilePath), kMaxHistoryNameChars);
        // The digit after the ampersand is the access key: entries 1 to 9 use their own number and
        // the tenth uses 0. Ampersands in the name are escaped after shortening, so the cut can't
        // split an escaped pair.
        char* text = str::Format("&%d) %s", (i + 1) % 10, EscapeMenuAmpersandsTemp(name));
        // Each entry goes directly before Exit, which keeps them in history order. The id encodes
        // the index that OnFileHistoryItem uses to look up the path, so the menu must be rebuilt
        // when the history order changes.
        InsertMenuW(menu, CmdExit, MF_BYCOMMAND | MF_STRING, (UINT_PTR)(kCmdFileHistoryFirst + i), ToWStrTemp(text));
        str::Free(text);
        str::Free(name);
        nAdded++;
    }
    if (nAdded > 0) {
        // The definition already has a separator above Exit, which now precedes the history. This
        // second one divides the history from Exit and is needed only if an entry was added.
        InsertMenuW(menu, CmdExit, MF_BYCOMMAND | MF_SEPARATOR, (UINT_PTR)(INT_PTR)kMenuSeparatorId, nullptr);
    }
    for (int id = CmdOpenWithExplorer; id < CmdOpenWithKnownExternalViewerLast; id++) {
        MenuCmdState cs = GetMenuCmdState(state, id);
        // Viewers that BuildMenuFromDef would merely grey are taken out here.
        if (cs.remove || cs.disable) {
            RemoveMenu(menu, id, MF_BYCOMMAND);
        }
    }
}

HMENU BuildMainMenu(MainWindow* win) {
    MenuState* state = NewMenuState(win, Point(0, 0));
    HMENU menu = BuildMenuFromDef(gMenuBar, CreateMenu(), state);
    delete state;
    ApplyMenuTheme(menu);
    return menu;
}

// The new menu takes the old one's place only if that was attached, so a hidden bar stays hidden.
// If there was no menu before, it is attached unless the bar is hidden or the window is in
// fullscreen or presentation.
void RebuildMenuBar(MainWindow* win) {
    HMENU old = win->menu;
    bool attached = old && GetMenu(win->hwndFrame) == old;
    win->menu = BuildMainMenu(win);
    win->staleMenuPopups = 0;
    if (attached || (!old && !win->isMenuHidden && !win->isFullScreen && !win->InPresentation())) {
        SetMenu(win->hwndFrame, win->menu);
    }
    // SetMenu does not destroy the menu it replaces, so the old one is destroyed here, after the
    // frame has stopped using it.
    if (old) {
        UndoOwnerDrawMenu(old);
        DestroyMenu(old);
    }
}

// With forceShown the bar is shown whatever its current state. In fullscreen and presentation
// nothing changes, not even isMenuHidden. Detaching keeps win->menu alive for the next toggle.
void ToggleMenuBar(MainWindow* win, bool forceShown) {
    if (ReportIf(!win->menu)) {
        return;
    }
    if (win->isFullScreen || win->InPresentation()) {
        return;
    }
    bool attached = GetMenu(win->hwndFrame) == win->menu;
    if (forceShown || !attached) {
        SetMenu(win->hwndFrame, win->menu);
        win->isMenuHidden = false;
        return;
    }
    SetMenu(win->hwndFrame, nullptr);
    win->isMenuHidden = true;
}

struct ZoomRow {
    int cmdId;
    float zoom;
};

// Both lookups take the first match, so order matters: 100 maps to CmdZoom100 because its row
// precedes CmdZoomActualSize. The negative values stand for the fit modes.
static const ZoomRow gZoomRows[] = {
    {CmdZoom6400, 6400.f},      {CmdZoom3200, 3200.f},    {CmdZoom1600, 1600.f},     {CmdZoom800, 800.f},
    {CmdZoom400, 400.f},        {CmdZoom200, 200.f},      {CmdZoom150, 150.f},       {CmdZoom125, 125.f},
    {CmdZoom100, 100.f},        {CmdZoom50, 50.f},        {CmdZoom25, 25.f},         {CmdZoom12_5, 12.5f},
    {CmdZoom8_33, 8.33f},       {CmdZoomCustom, 0.f},     {CmdZoomFitPage, -1.f},    {CmdZoomFitWidth, -2.f},
    {CmdZoomFitContent, -3.f},  {CmdZoomActualSize, 100.f},
};

// Exact comparison works for values that came from this table. A zoom in between, such as 110, is
// reported as CmdZoomCustom.
int ZoomToMenuCmd(float zoom) {
    for (const ZoomRow& r : gZoomRows) {
        if (r.zoom == zoom) {
            return r.cmdId;
        }
    }
    return CmdZoomCustom;
}

// CmdZoomCustom gives 0, which is not a usable zoom factor, so callers must treat it separately.
// An id without a row is reported and falls back to 100.
float ZoomMenuCmdToZoom(int cmdId) {
    for (const ZoomRow& r : gZoomRows) {
        if (r.cmdId == cmdId) {
            return r.zoom;
        }
    }
    ReportIf(true);
    return 100.f;
}
