// The tab strip of a frame window: the toolkit's TabsCtrl bound to the
// window's tab records (MainWindow::tabs), the start-page "Home" tab, tab
// switching, moving and closing in groups, the tab menu and moving a tab
// to another window. UI thread only.
#pragma once

#include "ui/frame/MainWindow.h"

class TabsCtrl;

// the strip of a new frame window, a child of the frame
void CreateTabsCtrl(MainWindow* win);
// frees the strip and the caption records of a window whose windows are gone
void DeleteWindowChrome(MainWindow* win);
// max(32, UI font height + 2), DPI-scaled, times factor
int GetTabbarHeight(HWND hwnd, float factor = 1.f);

// Places the caption or the visible tab strip at the top of rc (client
// coordinates of the frame) and returns what is left for the rest.
Rect LayoutTabStrip(MainWindow* win, Rect rc);
// shown with more than one tab, or one while UseTabs is on or the tabs are
// in the caption; the frame is laid out again when that changes
void UpdateTabsVisibility(MainWindow* win);
// makes the strip show win->tabs (order, texts, selection)
void SyncTabStrip(MainWindow* win);
void RepaintTabStrip(MainWindow* win);

// Before the first document tab of a window: with UseTabs on and NoHomeTab
// off, a pinned start-page tab "Home" goes first.
void AddHomeTabIfNeeded(MainWindow* win, WindowTab* newTab);
// whether the page information shows now, and after a tab switch its
// refresh when it did
bool IsPageInfoShown(MainWindow* win);
void AfterTabShown(MainWindow* win, bool pageInfoWasShown);
// the current tab's document changed: its text and tooltip follow
void TabsOnChangeDoc(MainWindow* win);

void SelectNextTab(MainWindow* win, bool backwards);
// dir +1 or -1; never swaps with a pinned tab; the strip follows. False
// when nothing moved
bool MoveTab(MainWindow* win, int dir);
void CloseAllTabs(MainWindow* win);
// the non-start-page tabs other than tab: all, those after it, those before
void CollectTabsForClose(MainWindow* win, WindowTab* tab, SmallArray<WindowTab*>& others,
                         SmallArray<WindowTab*>& right, SmallArray<WindowTab*>& left);
// closes a copy of tabs one by one; stops when the window is gone
void CloseTabsInList(MainWindow* win, const SmallArray<WindowTab*>& tabs);
void CloseOtherTabs(MainWindow* win, WindowTab* tab);
void CloseTabsToTheRight(MainWindow* win, WindowTab* tab);
void CloseTabsToTheLeft(MainWindow* win, WindowTab* tab);

// Moves tab to the frame window under screenPt (a new one when there is
// none). The document is loaded in the target first; the old tab goes only
// when that worked. False when nothing moved.
bool MigrateTab(MainWindow* win, WindowTab* tab, Point screenPt);
// the same with the target given; null: a new window
bool MigrateTabTo(MainWindow* win, WindowTab* tab, MainWindow* target);

// the tab menu of tab: the group closes are disabled when they hold no tab
HMENU BuildTabMenu(MainWindow* win, WindowTab* tab);
// the tab menu at a screen point for the tab at idx; nothing for the
// start page
void ShowTabContextMenu(MainWindow* win, int idx, Point screenPt);
// what other areas of the window provide to the tabs (unset: nothing)
struct TabHooks {
    // posts the page-information command so its notification follows the
    // newly shown tab
    void (*showPageInfoAgain)(MainWindow* win) = nullptr;
};
extern TabHooks gTabHooks;

// puts the strip into the self-drawn caption or back under the frame's top
void SetTabsInTitlebar(MainWindow* win, bool on);
