// The tabs of a frame window in strip order and the selected one. The
// visible tab strip draws these and calls these functions.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/frame/Frame.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/SaveRename.h"

void TabsAdd(MainWindow* win, WindowTab* tab) {
    AddHomeTabIfNeeded(win, tab);
    win->tabs.Append(tab);
    win->selectedTabIdx = win->TabCount() - 1;
    win->tabSelectionHistory.Remove(tab);
    win->tabSelectionHistory.Append(tab);
    SyncTabStrip(win);
    ShowNotificationsForTab(win->hwndCanvas, tab);
}

void TabsSelect(MainWindow* win, int idx) {
    logf("TabsSelect: tabIndex: %d, nTabs: %d\n", idx, win->TabCount());
    if (win->TabCount() == 0) {
        logf("TabsSelect: skipping because nTabs = %d\n", win->TabCount());
        return;
    }
    if (idx < 0 || idx >= win->TabCount()) {
        log("TabsSelect: fixing tabIndex to 0\n");
        idx = 0;
    }
    WindowTab* tab = win->GetTab(idx);
    bool pageInfoShown = IsPageInfoShown(win);
    win->selectedTabIdx = idx;
    win->tabSelectionHistory.Remove(tab);
    win->tabSelectionHistory.Append(tab);
    // what was said over another tab's document hides with that tab
    ShowNotificationsForTab(win->hwndCanvas, tab);
    LoadModelIntoTab(tab);
    SyncTabStrip(win);
    AfterTabShown(win, pageInfoShown);
}

void TabsRemove(MainWindow* win, WindowTab* tab) {
    int idx = win->GetTabIdx(tab);
    if (idx < 0) {
        return;
    }
    // the view it leaves is where the document opens next time
    UpdateTabFileDisplayState(tab);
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
        SyncTabStrip(win);
        return;
    }
    if (!wasCurrent) {
        if (win->selectedTabIdx > idx) {
            win->selectedTabIdx--;
        }
        SyncTabStrip(win);
        return;
    }
    // the tab that moved into its place, or the new last one: the user sees
    // the strip close up where the tab was
    TabsSelect(win, std::min(idx, win->TabCount() - 1));
}
