// Refreshing the menu bar when one of its popups opens: the popup is
// rebuilt for the current tab, then check marks, radio marks and
// enabled states of the whole bar follow the current document.
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "base/File.h"
#include "base/Menus.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "engines/EngineBase.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/CustomCommands.h"
#include "ui/frame/Frame.h"
#include "ui/menus/MenuLists.h"
#include "ui/menus/Menus.h"
#include "ui/panels/Sidebar.h"

// Brings the menu bar up to date at the moment one of its popups opens, in passes whose order
// matters. The popup's position in the bar selects its bit in the window's staleMenuPopups, and
// that bit together with the popup's definition tag decides whether its items are made again.
// Enabled states, check marks and radio marks are then set across the whole bar, after the rebuild
// because new items would otherwise miss them. The theme is applied last, since a rebuild releases
// the popup's self-drawn records.
const MenuDef* GetMenuDefTag(HMENU menu);

namespace {

// The list ends at its first 0, so 0 can't be an entry.
void EnableList(HMENU m, const int* list, bool on) {
    for (const int* p = list; *p; p++) {
        MenuSetEnabled(m, *p, on);
    }
}

// Both ends are included, so this relies on the ids being numbered in sequence: a command inserted
// between first and last is switched along with the rest.
void EnableRange(HMENU m, int first, int last, bool on) {
    for (int id = first; id <= last; id++) {
        MenuSetEnabled(m, id, on);
    }
}

// the menu or submenu that holds the item id directly
HMENU FindMenuHolding(HMENU m, int id) {
    int n = GetMenuItemCount(m);
    for (int i = 0; i < n; i++) {
        // An item that opens a submenu is searched, not compared with the id. The walk goes depth
        // first, so the first match in menu order wins.
        if (HMENU sub = GetSubMenu(m, i)) {
            if (HMENU found = FindMenuHolding(sub, id)) {
                return found;
            }
        } else if ((int)GetMenuItemID(m, i) == id) {
            return m;
        }
    }
    return nullptr;
}

// a radio mark on id among first..last; none when id is 0
void SetRadio(HMENU m, int first, int last, int id) {
    // Clears the whole range first because the marks may sit in different submenus, while the
    // radio call below clears only within the one it is given.
    for (int i = first; i <= last; i++) {
        MenuSetChecked(m, i, false);
    }
    // the radio call looks only at the menu it is given
    HMENU holder = id != 0 ? FindMenuHolding(m, id) : nullptr;
    if (holder) {
        CheckMenuRadioItem(holder, first, last, id, MF_BYCOMMAND);
    }
}

// Looks at all windows, so Close stays enabled in an empty window while another one has a
// document.
bool AnyWindowHasDocument() {
    for (MainWindow* w : gWindows) {
        if (w->IsDocLoaded()) {
            return true;
        }
    }
    return false;
}

void RebuildPopup(HMENU popup, const MenuDef* def, const MenuState* state) {
    // the popup's own submenus go with it; the records of self-drawn items
    // are released first so that nothing is kept for the removed items
    UndoOwnerDrawMenu(popup);
    MenuEmpty(popup);
    // The items go into the same menu handle, so the bar's entry for this popup stays valid.
    BuildMenuFromDef(def, popup, state);
}

// Paged and continuous variants share a command: ContinuousFacing gives CmdFacingView, and the
// separate continuous check mark tells them apart. Other modes, such as Automatic, give 0, which
// SetRadio takes as no mark.
int DisplayModeCmd(DisplayMode mode) {
    switch (mode) {
        case DisplayMode::SinglePage:
        case DisplayMode::Continuous:
            return CmdSinglePageView;
        case DisplayMode::Facing:
        case DisplayMode::ContinuousFacing:
            return CmdFacingView;
        case DisplayMode::BookView:
        case DisplayMode::ContinuousBookView:
            return CmdBookView;
        default:
            return 0;
    }
}

void UpdateViewStates(MainWindow* win, HMENU m) {
    bool loaded = win->IsDocLoaded();
    GlobalPrefs* prefs = ViewSettings();
    DocController* ctrl = win->ctrl;

    // ctrl may be null here, so loaded has to be tested before each use of it.
    MenuSetEnabled(m, CmdToggleBookmarks, loaded && ctrl->GetToc() != nullptr);
    MenuSetChecked(m, CmdToggleBookmarks, loaded ? win->tocVisible : prefs->ShowToc);
    MenuSetEnabled(m, CmdToggleThumbs, loaded);
    MenuSetChecked(m, CmdToggleThumbs, win->thumbsVisible);
    MenuSetChecked(m, CmdFavoriteToggle, prefs->ShowFavorites);
    MenuSetChecked(m, CmdToggleToolbar, prefs->ShowToolbar);
    MenuSetChecked(m, CmdToggleScrollbars, !prefs->FixedPageUI.HideScrollbars);
    MenuSetChecked(m, CmdToggleLinks, prefs->ShowLinks);

    EnableRange(m, CmdSinglePageView, CmdToggleMangaMode, loaded);
    DisplayMode mode =
        loaded ? ctrl->GetDisplayMode() : DisplayModeFromString(prefs->DefaultDisplayMode, DisplayMode::Automatic);
    SetRadio(m, CmdSinglePageView, CmdBookView, DisplayModeCmd(mode));
    MenuSetChecked(m, CmdToggleContinuousView, IsContinuous(mode));
    if (loaded && win->CurrentTab()->GetEngineKind() == kindEngineComicBooks && win->AsFixed()) {
        MenuSetChecked(m, CmdToggleMangaMode, win->AsFixed()->GetDisplayR2L());
    }

    int quality = prefs->RenderQuality;
    // Values outside 0 to 2 still get a mark: -1 counts as fast, 5 as high.
    int qualityCmd = quality < 1 ? CmdRenderQualityFast : quality == 1 ? CmdRenderQualityStandard : CmdRenderQualityHigh;
    SetRadio(m, CmdRenderQualityFast, CmdRenderQualityHigh, qualityCmd);

    float zoom = loaded ? ctrl->GetZoomVirtual(false) : ZoomFromString(prefs->DefaultZoom, 100.f);
    EnableRange(m, CmdZoomFitPage, CmdZoomCustom, loaded);
    int zoomCmd = ZoomToMenuCmd(zoom);
    // Brings the two 100% commands down to one, so that a single test below finds the case where
    // both need a mark.
    if (zoomCmd == CmdZoom100) {
        zoomCmd = CmdZoomActualSize;
    }
    SetRadio(m, CmdZoomFitPage, CmdZoomCustom, zoomCmd);
    if (zoomCmd == CmdZoomActualSize) {
        // both name 100%: the radio call above leaves one of them marked
        MenuSetChecked(m, CmdZoom100, true);
        MenuSetChecked(m, CmdZoomActualSize, true);
    }
    MenuSetEnabled(m, CmdNavigateBack, loaded && ctrl->CanNavigate(-1));
    MenuSetEnabled(m, CmdNavigateForward, loaded && ctrl->CanNavigate(1));
}

void UpdateFileStates(MainWindow* win, HMENU m) {
    WindowTab* tab = win->CurrentTab();
    bool loaded = win->IsDocLoaded();
    const char* path = tab ? tab->filePath : nullptr;
    bool exists = path && file::Exists(path);
    // The engine kind is asked for only when the tab has a controller; a tab without one is
    // treated like a PDF here.
    if (exists) {
        bool isPdf = !tab->ctrl || tab->GetEngineKind() == kindEngineMupdf;
        EnableList(m, kCmdsFileItems, isPdf);
    }
    // Comes after the test above so that a document that is a folder ends with these items
    // disabled.
    if (tab && tab->ctrl && path && dir::Exists(path)) {
        EnableList(m, kCmdsFileItems, false);
    }
    // The document can stay open after its file is gone from disk; then there is nothing to rename
    // or delete.
    if (loaded && path && !exists) {
        MenuSetEnabled(m, CmdRenameFile, false);
        MenuSetEnabled(m, CmdDeleteFile, false);
    }
    if (loaded && win->AsFixed()) {
        MenuSetEnabled(m, CmdFindFirst, !win->AsFixed()->GetEngine()->IsImageCollection());
    }
}

} // namespace

// the popup's position in the bar, -1 when it is none of the bar's
static int BarPopupPosition(MainWindow* win, HMENU popup) {
    if (!win || !win->menu || !popup) {
        return -1;
    }
    int n = GetMenuItemCount(win->menu);
    for (int i = 0; i < n; i++) {
        if (GetSubMenu(win->menu, i) == popup) {
            return i;
        }
    }
    return -1;
}

bool IsMenuBarPopup(MainWindow* win, HMENU popup) {
    return BarPopupPosition(win, popup) >= 0;
}

void UpdateMenuOnPopup(MainWindow* win, HMENU popup) {
    int pos = BarPopupPosition(win, popup);
    // Submenus and context menus send the same message when they open. They leave here, before any
    // state is changed.
    if (pos < 0) {
        return;
    }
    // One bit per position: position 2 uses the value 4. From position 32 on the bit is 0, as a
    // wider shift is undefined, so such a popup never counts as stale.
    u32 bit = pos < 32 ? (u32)1 << pos : 0;
    bool stale = (win->staleMenuPopups & bit) != 0;
    win->staleMenuPopups &= ~bit;
    const MenuDef* def = GetMenuDefTag(popup);
    bool customZoomLevels = gGlobalPrefs && gGlobalPrefs->ZoomLevels && gGlobalPrefs->ZoomLevels->len > 0;
    bool isZoom = def == gZoomMenu || def == gZoomMenuShort;
    // Made again at each opening, whatever the stale bit says.
    if (def == gFavoritesMenu) {
        RebuildPopup(popup, gFavoritesMenu, nullptr);
        RebuildFavMenu(win, popup, CmdFavoriteAdd, CmdFavoriteDel, CmdFavoriteToggle);
    } else if (isZoom && customZoomLevels) {
        RebuildPopup(popup, gZoomMenuShort, nullptr);
        SmallArray<float>* levels = gGlobalPrefs->ZoomLevels;
        // Runs from the last level to the first: settings of 50, 100, 200 are listed as 200%,
        // 100%, 50%.
        for (int i = (int)levels->len - 1; i >= 0; i--) {
            float z = (*levels)[i];
            // The fit modes are special zoom values and must be tested before the number is
            // formatted. Percentages are shown without decimals, so 66.7 reads 67%.
            const char* text = z == kZoomFitPage      ? GetTranslation("Fit Page")
                               : z == kZoomFitWidth   ? GetTranslation("Fit Width")
                               : z == kZoomFitContent ? GetTranslation("Fit Content")
                                                      : str::FormatTemp("%.f%%", z);
            // the custom command made for this level, when the settings made one
            SmallArray<int>* ids = gGlobalPrefs->zoomLevelsCmdIds;
            // The ids run parallel to the levels by index; a level without an id falls back to
            // CmdZoomCustom.
            int cmdId = ids && i < (int)ids->len ? (*ids)[i] : (int)CmdZoomCustom;
            AppendMenuW(popup, MF_STRING, cmdId, ToWStrTemp(AppendShortcutTextTemp(text, cmdId)));
        }
    } else if (def == gFileMenu || (def && stale)) {
        // made for the document shown now: the bar is not rebuilt when a
        // document arrives or another tab is shown. The file history
        // changes without either, so File is made each time.
        const MenuDef* rebuildDef = isZoom ? gZoomMenu : def;
        MenuState* state = NewMenuState(win, Point(0, 0));
        RebuildPopup(popup, rebuildDef, state);
        if (rebuildDef == gFileMenu) {
            // The history is added before the separators are cleaned, so the clean-up sees the
            // finished menu. It still needs state, which is freed only afterwards.
            AppendFileHistoryToMenu(popup, state);
            MenuCleanSeparators(popup);
        }
        delete state;
    }

    HMENU m = win->menu;
    bool hasCtrl = win->ctrl != nullptr;
    EnableRange(m, CmdOpenWithKnownExternalViewerFirst, CmdOpenWithPdfDjvuBookmarker, hasCtrl);
    EnableList(m, kCmdsNeedDocument, hasCtrl);
    EnableList(m, kCmdsNeedSelection, win->showSelection);
    // Handlers made from the settings get their ids at run time, so they are collected here and
    // follow the selection like the fixed list.
    SmallArray<CustomCommand*> handlers;
    CollectCustomCommandsFor(handlers, CmdSelectionHandler);
    for (CustomCommand* cmd : handlers) {
        MenuSetEnabled(m, cmd->id, win->showSelection);
    }
    MenuSetEnabled(m, CmdClose, AnyWindowHasDocument());
    const char* printText = AppendShortcutTextTemp(GetTranslation("&Print..."), CmdPrint);
    MenuSetText(m, CmdPrint, printText);
    MenuSetEnabled(m, CmdPrint, win->IsDocLoaded());
    UpdateViewStates(win, m);
    // Has to follow the lists above: it disables items for particular files, and a later pass over
    // the same ids would enable them again.
    UpdateFileStates(win, m);
    if (FirstThemeCmdId() != 0) {
        SetRadio(m, FirstThemeCmdId(), LastThemeCmdId(), CurrentThemeCmdId());
    }
    ApplyMenuTheme(m);
}
