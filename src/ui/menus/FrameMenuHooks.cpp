// The frame window's side of menus and toolbar: building them with the
// window, the menu messages of the frame procedure, and releasing them.
#include "base/Log.h"
#include "base/StartupSteps.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/frame/Frame.h"
#include "ui/menus/FrameMenuHooks.h"
#include "ui/menus/Menus.h"
#include "ui/toolbar/Toolbar.h"

#include <commctrl.h>
#include <windowsx.h>

void MenusOnFrameCreated(MainWindow* win) {
    RegisterMenuCommandHandlers();
    // built either way: the menu key and F9 bring a hidden bar back. Tabs
    // in the caption take the bar's place (its menus open from the caption's
    // Window button), so the bar starts hidden there whatever the setting.
    win->isMenuHidden = !ViewSettings()->ShowMenubar || win->tabsInTitlebar;
    RebuildMenuBar(win);
    NoteStartupStep("frame: menu bar built");
    // made in the state of the current tab: no refresh follows
    CreateToolbar(win);
    NoteStartupStep("frame: toolbar made");
}

// The bar's own items do not change with the document; its popups are made
// again for the current tab when they next open, not all of them here.
void MenusOnUiForCurrentTab(MainWindow* win) {
    win->staleMenuPopups = ~(u32)0;
    if (win->IsDocLoaded()) {
        ShowPageInPageBox(win, win->ctrl->CurrentPageNo());
    }
    UpdateFindPageBoxes(win);
    UpdateToolbarFitButtons(win);
    ToolbarUpdateForCurrentTab(win);
}

void MenusOnFrameDestroyed(MainWindow* win) {
    if (!win->menu) {
        return;
    }
    UndoOwnerDrawMenu(win->menu);
    // an attached menu goes with its window; a hidden one is ours to free
    if (GetMenu(win->hwndFrame) != win->menu) {
        DestroyMenu(win->menu);
    }
    win->menu = nullptr;
}

static void OnContextMenu(MainWindow* win, HWND hwndFrom, LPARAM lp) {
    if (hwndFrom != win->hwndCanvas || !win->AsFixed()) {
        return;
    }
    POINT pt;
    if (lp == -1) {
        // from the keyboard (Shift+F10, the menu key): the canvas centre
        Rect rc = ClientRect(win->hwndCanvas);
        pt = {rc.dx / 2, rc.dy / 2};
    } else {
        // screen coordinates; negative on monitors left of or above the
        // primary one, so only -1 means "no point"
        pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ScreenToClient(win->hwndCanvas, &pt);
    }
    OnCanvasContextMenu(win, pt.x, pt.y);
}

// A hidden menu bar comes back for one menu loop of the menu key (Alt, or
// Alt and a letter) and goes again when that loop ends: the user reaches
// every menu without F9. Full screen and presentation keep their frame bare.
static bool ShowsHiddenMenuBarForKeyMenu(MainWindow* win) {
    return win->isMenuHidden && win->menu && !win->isFullScreen && !win->InPresentation();
}

bool HandleFrameMenuMessage(MainWindow* win, UINT msg, WPARAM wp, LPARAM lp, LRESULT* res) {
    if (!win) {
        return false;
    }
    switch (msg) {
        case WM_SYSCOMMAND:
            // the low four bits of the command are the system's own
            if ((wp & 0xFFF0) == SC_KEYMENU && ShowsHiddenMenuBarForKeyMenu(win) &&
                GetMenu(win->hwndFrame) != win->menu) {
                SetMenu(win->hwndFrame, win->menu);
            }
            return false;
        case WM_EXITMENULOOP:
            // FALSE: the loop of the menu bar, not of a popup menu
            if (!wp && win->isMenuHidden && win->menu && GetMenu(win->hwndFrame) == win->menu) {
                SetMenu(win->hwndFrame, nullptr);
            }
            return false;
        case WM_INITMENUPOPUP:
            if (!HIWORD(lp)) {
                UpdateMenuOnPopup(win, (HMENU)wp);
            }
            *res = 0;
            return true;
        case WM_MENUCHAR:
            *res = MenuOnMenuChar((WCHAR)LOWORD(wp), (HMENU)lp);
            return HIWORD(*res) != MNC_IGNORE;
        case WM_MEASUREITEM: {
            auto* mis = (MEASUREITEMSTRUCT*)lp;
            if (mis->CtlType != ODT_MENU) {
                return false;
            }
            MenuMeasureItem(win->hwndFrame, mis);
            *res = TRUE;
            return true;
        }
        case WM_DRAWITEM: {
            auto* dis = (DRAWITEMSTRUCT*)lp;
            if (dis->CtlType != ODT_MENU) {
                return false;
            }
            MenuDrawItem(win->hwndFrame, dis);
            *res = TRUE;
            return true;
        }
        case WM_CONTEXTMENU:
            OnContextMenu(win, (HWND)wp, lp);
            *res = 0;
            return true;
        case WM_NOTIFY: {
            auto* hdr = (NMHDR*)lp;
            if (hdr->hwndFrom == win->hwndReBar && hdr->code == RBN_HEIGHTCHANGE) {
                RelayoutWindow(win);
            }
            return false;
        }
    }
    return false;
}
