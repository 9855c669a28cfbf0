// Menus of a frame window: the menu bar and the context menus, built from
// constant definitions and trimmed by the restriction policies and the
// state of the current document. UI thread only.
#pragma once

#include "base/BaseUtil.h"
#include "base/Geometry.h"
#include "ui/menus/CommandIds.h"

struct MainWindow;
struct WindowTab;
class Annotation;

// One entry of a menu definition; a definition ends with an entry without
// text. An entry with sub set is a submenu; "-----" is a separator.
struct MenuDef {
    const char* title;
    int cmdId;
    const MenuDef* sub;
};

constexpr const char* kMenuSeparator = "-----";

extern const MenuDef gMenuBar[];
extern const MenuDef gFileMenu[];
extern const MenuDef gFavoritesMenu[];
extern const MenuDef gZoomMenu[];
extern const MenuDef gZoomMenuShort[];
extern const MenuDef gSelectionMenu[];
extern const MenuDef gThemeMenu[];
extern const MenuDef gCanvasContextMenu[];
extern const MenuDef gCanvasSelectionMenu[];
extern const MenuDef gCreateAnnotFromSelectionMenu[];
extern const MenuDef gCreateAnnotUnderCursorMenu[];
extern const MenuDef gTabContextMenu[];
extern const MenuDef gTocContextMenu[];
extern const MenuDef gFavTreeContextMenu[];

// The context of one menu build: made by NewMenuState, freed by the caller.
struct MenuState {
    WindowTab* tab = nullptr;
    bool isComicBook = false;
    bool isChm = false;
    bool hasSelection = false;
    bool supportsAnnotations = false;
    bool hasUnsavedAnnotations = false;
    bool canSendByEmail = false;
    int pageUnderPoint = -1;
    Annotation* annotationUnderPoint = nullptr;
};

// the state of the current tab of win at canvas point pt
MenuState* NewMenuState(MainWindow* win, Point pt);

struct MenuCmdState {
    bool remove = false;
    bool disable = false;
};

// what the policies and the document's state make of a command or a submenu
// (cmdId 0 with sub set); state may be null
MenuCmdState GetMenuCmdState(const MenuState* state, int cmdId, const MenuDef* sub = nullptr);

HMENU BuildMenuFromDef(const MenuDef* def, HMENU menu, const MenuState* state);
// removes separators at both ends and runs of them
void MenuCleanSeparators(HMENU menu);
void AppendFileHistoryToMenu(HMENU menu, const MenuState* state);
HMENU BuildMainMenu(MainWindow* win);
// replaces the window's menu bar (when it has one) by a new build
void RebuildMenuBar(MainWindow* win);
// the frame's WM_INITMENUPOPUP for a popup of its menu bar
void UpdateMenuOnPopup(MainWindow* win, HMENU popup);
void ToggleMenuBar(MainWindow* win, bool forceShown);

int ZoomToMenuCmd(float zoom);
float ZoomMenuCmdToZoom(int cmdId);

// the shortcut text of a command ("Ctrl + O"), empty when it has none
// (temporary)
const char* ShortcutTextTemp(int cmdId);
// text + "\t" + shortcut when the command has one (temporary)
const char* AppendShortcutTextTemp(const char* text, int cmdId);

// the base name shortened in the middle to at most maxChars characters (not
// bytes; never inside a UTF-8 sequence), heap string
char* ShortenMiddleUtf8(const char* s, int maxChars);

// --- context menus (CanvasContextMenu.cpp)
void OnCanvasContextMenu(MainWindow* win, int x, int y);
void OnHomePageContextMenu(MainWindow* win, int x, int y);

// --- running a context menu (ContextMenuRun.cpp)
// Themes menu like every other menu, tracks it at a screen point with the
// right button, owned by owner, then undoes the owner drawing and destroys
// it. Returns the chosen command, 0 for none.
int RunContextMenu(HMENU menu, HWND owner, Point screenPt);
// Tracking is modal; tests set this to choose an item instead of the user
// (called with the themed menu; the result is the chosen command).
extern int (*gTrackContextMenuHook)(HMENU menu, HWND owner, int x, int y);

// --- theming and owner drawing (OwnerDrawMenu.cpp)
// the theme asks for self-drawn menus (set by the theme code)
extern bool gMenusOwnerDrawn;
void ApplyMenuTheme(HMENU menu);
void MarkMenuOwnerDrawn(HMENU menu);
void UndoOwnerDrawMenu(HMENU menu);
void FreeAllOwnerDrawMenuItems();
// records currently alive (tests)
int OwnerDrawMenuRecordCount();
void MenuMeasureItem(HWND hwnd, MEASUREITEMSTRUCT* mis);
void MenuDrawItem(HWND hwnd, DRAWITEMSTRUCT* dis);
// WM_MENUCHAR for owner-drawn items: MNC_EXECUTE with the item of the
// mnemonic, MNC_IGNORE (0) when none matches
LRESULT MenuOnMenuChar(WCHAR ch, HMENU menu);
// a popup of the window's menu bar, recognised by handle
bool IsMenuBarPopup(MainWindow* win, HMENU popup);
