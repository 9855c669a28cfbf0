// Input as a user makes it on a frame's canvas: clicks, double clicks and
// right clicks posted as the system sends them, keys with their modifier
// state, and the canvas context menu caught when it is tracked (its items
// read, one chosen as a user would).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "view/DisplayModel.h"
#include "ui/frame/Frame.h"
#include "ui/home/StaticLinks.h"
#include "ui/menus/Menus.h"

inline LPARAM CanvasLp(Point pt) {
    return MAKELPARAM((WORD)(short)pt.x, (WORD)(short)pt.y);
}

// a point of a page (points from its top-left) on the canvas
inline Point CanvasPointOnPage(MainWindow* win, int pageNo, float x, float yFromTop) {
    return win->AsFixed()->CvtToScreen(pageNo, PointF(x, yFromTop));
}

// the modifier keys as GetKeyState reports them to the UI thread
class HeldKeys {
  public:
    explicit HeldKeys(std::vector<int> vks) {
        GetKeyboardState(saved);
        BYTE state[256];
        memcpy(state, saved, sizeof(state));
        for (int vk : vks) {
            state[vk] |= 0x80;
        }
        SetKeyboardState(state);
    }
    ~HeldKeys() {
        SetKeyboardState(saved);
    }

  private:
    BYTE saved[256];
};

inline void LeftClick(MainWindow* win, Point pt, WPARAM keys = 0) {
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON | keys, CanvasLp(pt));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, keys, CanvasLp(pt));
}

// the messages of a double click, in the order the system sends them
inline void LeftDoubleClick(MainWindow* win, Point pt) {
    LeftClick(win, pt);
    SendMessageW(win->hwndCanvas, WM_LBUTTONDBLCLK, MK_LBUTTON, CanvasLp(pt));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(pt));
}

inline void RightClick(MainWindow* win, Point pt) {
    SendMessageW(win->hwndCanvas, WM_RBUTTONDOWN, MK_RBUTTON, CanvasLp(pt));
    SendMessageW(win->hwndCanvas, WM_RBUTTONUP, 0, CanvasLp(pt));
}

// the pointer at a canvas point, and the cursor the canvas sets there
inline HCURSOR CursorAt(MainWindow* win, Point pt) {
    POINT screen = {pt.x, pt.y};
    ClientToScreen(win->hwndCanvas, &screen);
    SetCursorPos(screen.x, screen.y);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    SendMessageW(win->hwndCanvas, WM_SETCURSOR, (WPARAM)win->hwndCanvas, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
}

inline bool IsSystemCursor(HCURSOR cursor, LPCWSTR id) {
    return cursor == LoadCursorW(nullptr, id);
}

// One tracked canvas context menu: where it opened (screen), its items
// (id, text, enabled) and the command chosen (0: dismissed).
struct TrackedMenuItem {
    int id = 0;
    std::string text;
    bool enabled = false;
    // drawn by the program in the theme's colours
    bool ownerDrawn = false;
};

struct TrackedContextMenu {
    int count = 0;
    POINT at = {};
    std::vector<TrackedMenuItem> items;
    int choose = 0;

    const TrackedMenuItem* Find(int id) const {
        for (const TrackedMenuItem& it : items) {
            if (it.id == id) {
                return &it;
            }
        }
        return nullptr;
    }
};

inline TrackedContextMenu* gTrackedMenu = nullptr;

inline void CollectMenuItems(HMENU menu, std::vector<TrackedMenuItem>* items) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        WCHAR buf[256] = {};
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING | MIIM_FTYPE;
        mii.dwTypeData = buf;
        mii.cch = 255;
        GetMenuItemInfoW(menu, i, TRUE, &mii);
        if (mii.hSubMenu) {
            CollectMenuItems(mii.hSubMenu, items);
            continue;
        }
        if (mii.fType & MFT_SEPARATOR) {
            continue;
        }
        char text[512] = {};
        WideCharToMultiByte(CP_UTF8, 0, buf, -1, text, sizeof(text), nullptr, nullptr);
        bool ownerDrawn = (mii.fType & MFT_OWNERDRAW) != 0;
        items->push_back({(int)mii.wID, text, !(mii.fState & (MFS_DISABLED | MFS_GRAYED)), ownerDrawn});
    }
}

// every item of the frame's menu bar, each popup and submenu opened first as
// the system does before showing it (they fill themselves then)
inline std::vector<TrackedMenuItem> OpenedMenuBarItems(MainWindow* win) {
    std::vector<HMENU> popups;
    for (int i = 0; i < GetMenuItemCount(win->menu); i++) {
        popups.push_back(GetSubMenu(win->menu, i));
    }
    for (size_t k = 0; k < popups.size(); k++) {
        SendMessageW(win->hwndFrame, WM_INITMENUPOPUP, (WPARAM)popups[k], MAKELPARAM(k, FALSE));
        for (int j = 0; j < GetMenuItemCount(popups[k]); j++) {
            if (HMENU sub = GetSubMenu(popups[k], j)) {
                popups.push_back(sub);
            }
        }
    }
    std::vector<TrackedMenuItem> items;
    CollectMenuItems(win->menu, &items);
    return items;
}

// Stands in for the modal tracking of the canvas context menu while it
// lives: the menu's items are read and menu.choose is returned, as if the
// user picked it (only an enabled item can be picked).
class ContextMenuCatcher {
  public:
    TrackedContextMenu menu;

    ContextMenuCatcher() {
        prev = gTrackContextMenuHook;
        gTrackedMenu = &menu;
        gTrackContextMenuHook = [](HMENU m, HWND, int x, int y) {
            TrackedContextMenu* t = gTrackedMenu;
            t->count++;
            t->at = {x, y};
            t->items.clear();
            CollectMenuItems(m, &t->items);
            const TrackedMenuItem* it = t->Find(t->choose);
            return it && it->enabled ? it->id : 0;
        };
    }
    ~ContextMenuCatcher() {
        gTrackContextMenuHook = prev;
        gTrackedMenu = nullptr;
    }

  private:
    int (*prev)(HMENU, HWND, int, int) = nullptr;
};

inline POINT CanvasToScreen(MainWindow* win, Point pt) {
    POINT p = {pt.x, pt.y};
    ClientToScreen(win->hwndCanvas, &p);
    return p;
}

// the text of the first tool of a tooltip window owned by the canvas's
// frame that has one (the canvas's tooltip)
inline std::string CanvasTooltipText(MainWindow* win) {
    struct Search {
        HWND canvas;
        std::string text;
    } search = {win->hwndCanvas, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* s = (Search*)lp;
            WCHAR cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (lstrcmpiW(cls, TOOLTIPS_CLASSW) != 0) {
                return TRUE;
            }
            WCHAR buf[1024] = {};
            TTTOOLINFOW ti = {sizeof(ti)};
            ti.lpszText = buf;
            if (SendMessageW(hwnd, TTM_ENUMTOOLSW, 0, (LPARAM)&ti) && ti.hwnd == s->canvas) {
                s->text = ToUtf8Temp(buf);
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&search);
    return search.text;
}

// the rectangle of the start page's link to target, empty when not painted
inline Rect StartPageLinkRect(MainWindow* win, const char* target) {
    for (StaticLinkInfo* link : win->staticLinks) {
        if (str::Eq(link->target, target)) {
            return link->rect;
        }
    }
    return Rect();
}
