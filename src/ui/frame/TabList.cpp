// The tabs of a frame window in strip order and the selected one. The
// visible tab strip draws these and calls these functions.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "ui/frame/Frame.h"

void TabsAdd(MainWindow* win, WindowTab* tab) {
    win->tabs.Append(tab);
    win->selectedTabIdx = win->TabCount() - 1;
    win->tabSelectionHistory.Remove(tab);
    win->tabSelectionHistory.Append(tab);
}

void TabsSelect(MainWindow* win, int idx) {
    WindowTab* tab = win->GetTab(idx);
    if (!tab) {
        return;
    }
    win->selectedTabIdx = idx;
    win->tabSelectionHistory.Remove(tab);
    win->tabSelectionHistory.Append(tab);
    LoadModelIntoTab(tab);
}

void TabsRemove(MainWindow* win, WindowTab* tab) {
    int idx = win->GetTabIdx(tab);
    if (idx < 0) {
        return;
    }
    bool wasCurrent = win->CurrentTab() == tab;
    if (wasCurrent) {
        CloseDocumentInCurrentTab(win, true, false);
    }
    win->tabs.RemoveAt(idx);
    win->tabSelectionHistory.Remove(tab);
    if (win->currentTab == tab) {
        win->currentTab = nullptr;
    }
    if (win->TabCount() == 0) {
        win->selectedTabIdx = -1;
        win->ctrl = nullptr;
        return;
    }
    if (!wasCurrent) {
        if (win->selectedTabIdx > idx) {
            win->selectedTabIdx--;
        }
        return;
    }
    // the tab selected before this one, else its neighbour
    int next = std::min(idx, win->TabCount() - 1);
    if (win->tabSelectionHistory.len > 0) {
        next = win->GetTabIdx(*win->tabSelectionHistory.Last());
    }
    TabsSelect(win, next);
}
