// The strip mirrors the window's tab records: every change of the records
// ends with SyncTabStrip, and the strip's own events (clicks, drags, close
// boxes) change the records through the frame's tab functions.
#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "core/UiFonts.h"
#include "base/Clipboard.h"
#include "base/Dpi.h"
#include "base/DynamicFunctions.h"
#include "base/Log.h"
#include "base/Menus.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/TabsCtrl.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/chrome/AllTabsPopup.h"
#include "ui/chrome/Caption.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/commands/CommandOps.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/frame/Frame.h"
#include "ui/menus/Menus.h"
#include "ui/notifications/Notifications.h"
#include "ui/properties/Properties.h"

// A hook may stay unset: AfterTabShown tests showPageInfoAgain before calling it.
TabHooks gTabHooks;

namespace {

// Kept untranslated, because TabText passes it to GetTranslation at each use.
const char* kHomeTabText = "Home";

const char* TabText(WindowTab* tab) {
    if (IsAboutTab(tab)) {
        return GetTranslation(kHomeTabText);
    }
    return tab->GetTabTitle();
}

// Compares tab identity and order through the userData pointers, not titles or paths. SyncTabStrip
// relies on this to choose between rebuilding the records and only refreshing their texts.
bool StripMatchesTabs(MainWindow* win) {
    TabsCtrl* strip = win->tabsCtrl;
    if (strip->TabsCount() != win->TabCount()) {
        return false;
    }
    for (int i = 0; i < win->TabCount(); i++) {
        if (strip->GetTab(i)->userData != win->GetTab(i)) {
            return false;
        }
    }
    return true;
}

// Text and tooltip are copies, so the record does not depend on the tab's own strings. userData is
// a plain pointer back to the tab, which StripMatchesTabs compares. The tooltip is null for a tab
// without a path.
TabInfo* NewTabInfo(WindowTab* tab) {
    auto* ti = new TabInfo();
    ti->text = str::Dup(TabText(tab));
    ti->tooltip = tab->filePath ? str::Dup(tab->filePath) : nullptr;
    ti->isPinned = IsAboutTab(tab);
    // the Home tab cannot be dragged away, but it can be closed like any tab
    ti->canClose = true;
    ti->userData = tab;
    return ti;
}

// Returns null once DeleteWindowChrome has cleared win->tabsCtrl, so the event handlers ignore
// whatever a strip still sends while it is torn down.
MainWindow* WinOfStrip(TabsCtrl* strip) {
    for (MainWindow* win : gWindows) {
        if (win->tabsCtrl == strip) {
            return win;
        }
    }
    return nullptr;
}

// the tab being left keeps its place in the selection history
void SaveCurrentTabState(MainWindow* win) {
    WindowTab* tab = win->CurrentTab();
    if (!tab) {
        return;
    }
    // Removing first keeps each tab in the history once, with the latest at the end: leaving A in
    // the history A, B, C gives B, C, A.
    win->tabSelectionHistory.Remove(tab);
    win->tabSelectionHistory.Append(tab);
}

void OnSelectionChanging(TabsSelectionChangingEvent* ev) {
    MainWindow* win = WinOfStrip(ev->tabs);
    if (win) {
        SaveCurrentTabState(win);
    }
}

void OnSelectionChanged(TabsSelectionChangedEvent* ev) {
    MainWindow* win = WinOfStrip(ev->tabs);
    if (!win) {
        return;
    }
    int idx = ev->tabs->GetSelected();
    // The indices are already equal when the strip merely took over the window's selection, as
    // SyncTabStrip makes it do; only a real difference switches the tab.
    if (idx != win->selectedTabIdx) {
        TabsSelect(win, idx);
    }
}

void OnTabClosed(TabClosedEvent* ev) {
    MainWindow* win = WinOfStrip(ev->tabs);
    WindowTab* tab = win ? win->GetTab(ev->tabIdx) : nullptr;
    if (tab) {
        CloseTab(tab, false);
    }
}

void OnTabDragged(TabDraggedEvent* ev) {
    MainWindow* win = WinOfStrip(ev->tabs);
    if (!win) {
        return;
    }
    // the strip moves its record right after this; the window's list follows
    int from = ev->tabIdxFrom;
    int to = ev->tabIdxTo;
    WindowTab* tab = win->GetTab(from);
    // A target equal to TabCount is valid and means behind the last tab, hence the test with > and
    // not >=.
    if (!tab || to < 0 || to > win->TabCount()) {
        return;
    }
    // Read before the list changes, since selectedTabIdx still refers to the old order.
    WindowTab* current = win->CurrentTab();
    win->tabs.RemoveAt(from);
    // The target index counts the tab itself, so removing it from further left shifts the target
    // down by one. Moving A from 0 to 3 in A B C D leaves B C D, to becomes 2, and the result is B
    // C A D. Moving D from 3 to 1 needs no correction and gives A D B C.
    if (from < to) {
        to--;
    }
    win->tabs.InsertAt(to, tab);
    // The selected tab stays the same but its position may have moved, so its index is looked up
    // again by pointer.
    win->selectedTabIdx = win->GetTabIdx(current);
}

void OnTabDraggedOut(TabDraggedOutEvent* ev) {
    MainWindow* win = WinOfStrip(ev->tabs);
    WindowTab* tab = win ? win->GetTab(ev->tabIdx) : nullptr;
    if (tab && !IsAboutTab(tab)) {
        MigrateTab(win, tab, ev->screenPos);
    }
}

void OnTabContextMenu(ContextMenuEvent* ev) {
    MainWindow* win = WinOfStrip((TabsCtrl*)ev->w);
    if (!win || ev->mouseWindow.x < 0) {
        return;
    }
    TabMouseState st = win->tabsCtrl->TabFromMousePosition(ev->mouseWindow);
    if (st.tabIdx >= 0) {
        ShowTabContextMenu(win, st.tabIdx, ev->mouseScreen);
    }
}

} // namespace

// The height is 32 scaled to the window's DPI, or the UI font's text height plus a scaled 2 when
// that is larger, so a big font is not cut off. The factor is applied last and the result
// truncated: at 96 DPI with text 16 high, 32 wins over 18, and a factor of 1.25 gives 40.
int GetTabbarHeight(HWND hwnd, float factor) {
    int dy = DpiScale(hwnd, 32);
    HFONT font = GetDefaultUiFont();
    HDC hdc = GetDC(hwnd);
    HGDIOBJ prev = SelectObject(hdc, font);
    SIZE sz = {};
    GetTextExtentPoint32W(hdc, L"A", 1, &sz);
    // The previous font goes back in before the DC is released; the UI font must not stay selected
    // in it.
    SelectObject(hdc, prev);
    ReleaseDC(hwnd, hdc);
    dy = std::max(dy, (int)sz.cy + DpiScale(hwnd, 2));
    return (int)(dy * factor);
}

// On failure win->tabsCtrl is left as it was, which is why the functions here test the strip and
// its hwnd before using them.
void CreateTabsCtrl(MainWindow* win) {
    auto* strip = new TabsCtrl();
    TabsCreateArgs args;
    // a strip for the caption is made in it: moving a window to another
    // parent costs as much as making it
    args.parent = win->hwndCaption ? win->hwndCaption : win->hwndFrame;
    // shown once it has a tab (UpdateTabsVisibility)
    args.visible = false;
    args.font = GetDefaultUiFont();
    args.withToolTips = true;
    args.tabDefaultDx = ViewSettings()->TabWidth;
    args.isRtl = IsCurrLangRtl();
    if (!strip->Create(args)) {
        logf("CreateTabsCtrl: the tab strip was not created: %d\n", (int)GetLastError());
        delete strip;
        return;
    }
    strip->onSelectionChanging = MkFnCallback(OnSelectionChanging);
    strip->onSelectionChanged = MkFnCallback(OnSelectionChanged);
    strip->onTabClosed = MkFnCallback(OnTabClosed);
    strip->onTabDragged = MkFnCallback(OnTabDragged);
    strip->onTabDraggedOut = MkFnCallback(OnTabDraggedOut);
    strip->onContextMenu = MkFnCallback(OnTabContextMenu);
    // Assigned last, when the strip exists and its callbacks are set. Until then WinOfStrip finds
    // no window for it, so earlier events have no effect.
    win->tabsCtrl = strip;
}

static void SafeDeleteTabsCtrlTask(TabsCtrl* strip) {
    logf("SafeDeleteTabsCtrl: 0x%p\n", (void*)strip);
    delete strip;
}

// Takes down what hangs on the window in a fixed order: the popup and notifications, then the
// strip, and the caption last because the strip's window may be its child.
void DeleteWindowChrome(MainWindow* win) {
    HWND popup = GetAllTabsPopup();
    // The popup is looked up without naming a window, so its owner is checked to avoid closing one
    // that belongs to another frame.
    if (popup && GetWindow(popup, GW_OWNER) == win->hwndFrame) {
        CloseAllTabsPopup();
    }
    RemoveNotificationsForCanvas(win->hwndCanvas);
    if (TabsCtrl* strip = win->tabsCtrl) {
        // Cleared before anything is destroyed, so that events raised during the teardown no
        // longer find this window through WinOfStrip.
        win->tabsCtrl = nullptr;
        logf("~MainWindow: destroy tabsCtrl: 0x%p, HWND: 0x%p\n", (void*)strip, (void*)strip->hwnd);
        if (strip->hwnd) {
            strip->RemoveAllTabs();
        } else {
            // Without a window the records are freed by hand, and the list is then emptied so that
            // the strip's destructor meets no deleted pointers.
            for (TabInfo* ti : strip->tabs) {
                delete ti;
            }
            strip->tabs.Reset();
        }
        // The window may be closing from inside the strip's own window
        // procedure (a tab dragged out of it): its window goes now, the
        // object once that procedure has returned.
        strip->Destroy();
        if (!uitask::Post(MkFnCallback(SafeDeleteTabsCtrlTask, strip), "SafeDeleteTabsCtrl")) {
            // no task runs any more: nothing can be inside the strip either
            SafeDeleteTabsCtrlTask(strip);
        }
    }
    DeleteCaption(win);
}

// Brings the strip in line with the window's list, selection and visibility. It can be called
// after any change of the tabs, and does nothing while the strip has no window.
void SyncTabStrip(MainWindow* win) {
    TabsCtrl* strip = win->tabsCtrl;
    if (!strip || !strip->hwnd) {
        return;
    }
    // New records are made only when tabs were added, removed or reordered; a changed title or
    // path is updated in place.
    if (!StripMatchesTabs(win)) {
        SmallArray<TabInfo*> records;
        for (int i = 0; i < win->TabCount(); i++) {
            records.Append(NewTabInfo(win->GetTab(i)));
        }
        strip->SetAllTabs(records, win->selectedTabIdx);
    } else {
        for (int i = 0; i < win->TabCount(); i++) {
            WindowTab* tab = win->GetTab(i);
            strip->SetTextAndTooltip(i, TabText(tab), tab->filePath);
        }
    }
    // The range test covers a window without tabs or without a selection, where there is nothing
    // to select in the strip.
    if (win->selectedTabIdx >= 0 && win->selectedTabIdx < strip->TabsCount() &&
        strip->GetSelected() != win->selectedTabIdx) {
        strip->SetSelected(win->selectedTabIdx);
    }
    strip->ScheduleRepaint();
    UpdateTabsVisibility(win);
}

void RepaintTabStrip(MainWindow* win) {
    if (win->tabsCtrl && win->tabsCtrl->hwnd) {
        win->tabsCtrl->ScheduleRepaint();
    }
}

// Puts a Home tab in front just before the first document tab goes into an empty window. Once the
// window has any tab this does nothing, so a closed Home tab does not return with the next
// document. It changes neither selectedTabIdx nor the strip; the caller has to see to both.
void AddHomeTabIfNeeded(MainWindow* win, WindowTab* newTab) {
    GlobalPrefs* prefs = ViewSettings();
    if (!prefs->UseTabs || prefs->NoHomeTab || win->TabCount() > 0 || IsAboutTab(newTab)) {
        return;
    }
    auto* home = new WindowTab(win);
    home->type = WindowTab::Type::About;
    home->canvasRc = win->canvasRc;
    win->tabs.InsertAt(0, home);
}

// Looks for a notification of the page-info group on this window's canvas. AfterTabShown takes
// such an answer as pageInfoWasShown, so it has to be asked for before the tab changes.
bool IsPageInfoShown(MainWindow* win) {
    return GetNotificationForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper) != nullptr;
}

void AfterTabShown(MainWindow* win, bool pageInfoWasShown) {
    if (pageInfoWasShown && gTabHooks.showPageInfoAgain && IsMainWindowValid(win)) {
        gTabHooks.showPageInfoAgain(win);
    }
}

void TabsOnChangeDoc(MainWindow* win) {
    WindowTab* tab = win->CurrentTab();
    // Reports when just one of the two is missing: there must be a current tab exactly when the
    // window has tabs.
    ReportIf(!tab != !win->TabCount());
    if (!tab) {
        return;
    }
    int idx = win->GetTabIdx(tab);
    // A mismatch is only logged here; SyncTabStrip below moves the strip to the window's
    // selection.
    if (win->tabsCtrl && idx != win->tabsCtrl->GetSelected()) {
        logf("TabsOnChangeDoc: tabIdx (%d) != selectedIdx (%d)\n", idx, win->tabsCtrl->GetSelected());
    }
    SyncTabStrip(win);
}

void UpdateTabsVisibility(MainWindow* win) {
    TabsCtrl* strip = win->tabsCtrl;
    if (!strip || !strip->hwnd) {
        return;
    }
    // Read anew at each call, so a changed TabWidth setting reaches an existing strip.
    strip->tabDefaultDx = ViewSettings()->TabWidth;
    int n = win->TabCount();
    // Two or more tabs always qualify. A single tab does so only with the UseTabs setting or with
    // the tabs in the title bar, and no tabs never do. Full screen and presentation then override
    // the result.
    bool show = n > 1 || (n == 1 && (ViewSettings()->UseTabs || win->tabsInTitlebar));
    if (win->isFullScreen || win->InPresentation()) {
        show = false;
    }
    // every change of the tabs asks; only a change of the answer shows
    if (HwndHasStyle(strip->hwnd, WS_VISIBLE) != show) {
        ShowWindow(strip->hwnd, show ? SW_SHOW : SW_HIDE);
    }
    // tabsVisible is set before the relayout because LayoutTabStrip reads it when reserving the
    // strip's height. Relayout is skipped when the answer is unchanged, which keeps frequent calls
    // cheap.
    if (show != win->tabsVisible) {
        win->tabsVisible = show;
        RelayoutWindow(win);
    }
}

// Places the caption or the strip at the top of rc and returns what is left for the rest of the
// frame. In full screen and presentation nothing is reserved and rc comes back whole.
Rect LayoutTabStrip(MainWindow* win, Rect rc) {
    if (win->isFullScreen || win->InPresentation()) {
        if (win->hwndCaption) {
            ShowWindow(win->hwndCaption, SW_HIDE);
        }
        return rc;
    }
    if (win->tabsInTitlebar && win->hwndCaption) {
        // The caption of a window that is not maximized is a quarter taller: a base height of 32
        // becomes 40, so an rc 600 high at y 0 comes back as 560 high at y 40.
        float scale = IsZoomed(win->hwndFrame) ? 1.f : 1.25f;
        int dy = GetTabbarHeight(win->hwndFrame, scale);
        ShowWindow(win->hwndCaption, SW_SHOW);
        MoveWindow(win->hwndCaption, rc.x, rc.y, rc.dx, dy, TRUE);
        rc.y += dy;
        // A frame lower than the caption leaves a height of 0, not a negative one.
        rc.dy = std::max(0, rc.dy - dy);
        return rc;
    }
    if (win->tabsVisible && win->tabsCtrl && win->tabsCtrl->hwnd) {
        int dy = GetTabbarHeight(win->hwndFrame, 1.f);
        MoveWindow(win->tabsCtrl->hwnd, rc.x, rc.y, rc.dx, dy, TRUE);
        // With the Home tab current the returned rectangle is not reduced, so the strip lies over
        // its top edge.
        if (!win->IsCurrentTabAbout()) {
            rc.y += dy;
            rc.dy = std::max(0, rc.dy - dy);
        }
    }
    return rc;
}

// Wraps around at both ends: with three tabs, index 2 goes forward to 0 and index 0 goes backwards
// to 2. Fewer than two tabs leave nothing to switch to.
void SelectNextTab(MainWindow* win, bool backwards) {
    int n = win->TabCount();
    if (n < 2) {
        return;
    }
    int idx = win->GetTabIdx(win->CurrentTab());
    idx += backwards ? -1 : 1;
    if (idx < 0) {
        idx = n - 1;
    } else if (idx >= n) {
        idx = 0;
    }
    TabsSelect(win, idx);
}

// Swaps the current tab with the one dir places away, without wrapping. False means that nothing
// moved, either at the end of the list or next to the Home tab.
bool MoveTab(MainWindow* win, int dir) {
    WindowTab* tab = win->CurrentTab();
    int idx = win->GetTabIdx(tab);
    int other = idx + dir;
    if (idx < 0 || other < 0 || other >= win->TabCount()) {
        return false;
    }
    // the start page stays first: nothing swaps places with it
    if (IsAboutTab(tab) || IsAboutTab(win->GetTab(other))) {
        return false;
    }
    // The selection follows the moved tab. SyncTabStrip then finds the order changed and rebuilds
    // the strip's records.
    std::swap(win->tabs[idx], win->tabs[other]);
    win->selectedTabIdx = other;
    SyncTabStrip(win);
    return true;
}

// Sorts the document tabs around the given one into lists and closes nothing. For Home, A, B, C
// and tab B, others gets A and C, right gets C and left gets A. The Home tab and the tab itself
// are in none of them.
void CollectTabsForClose(MainWindow* win, WindowTab* tab, SmallArray<WindowTab*>& others,
                         SmallArray<WindowTab*>& right, SmallArray<WindowTab*>& left) {
    int idx = win->GetTabIdx(tab);
    for (int i = 0; i < win->TabCount(); i++) {
        WindowTab* t = win->GetTab(i);
        if (t == tab || IsAboutTab(t)) {
            continue;
        }
        others.Append(t);
        if (i > idx) {
            right.Append(t);
        } else {
            left.Append(t);
        }
    }
}

void CloseTabsInList(MainWindow* win, const SmallArray<WindowTab*>& tabs) {
    // a copy: closing changes the window's list, and the last close may
    // take the window (and its list) away
    SmallArray<WindowTab*> copy;
    for (WindowTab* t : tabs) {
        copy.Append(t);
    }
    for (WindowTab* t : copy) {
        // Checked again before each close, since the previous one may have destroyed the window or
        // begun closing it.
        if (!IsMainWindowValid(win) || win->isBeingClosed) {
            return;
        }
        // Looks the pointer up without following it, so a tab that has already gone is skipped.
        if (win->GetTabIdx(t) < 0) {
            continue;
        }
        CloseTab(t, false);
    }
}

// Gathers the document tabs alone; the Home tab is not asked to close.
void CloseAllTabs(MainWindow* win) {
    SmallArray<WindowTab*> docs;
    for (WindowTab* t : win->tabs) {
        if (!IsAboutTab(t)) {
            docs.Append(t);
        }
    }
    CloseTabsInList(win, docs);
}

void CloseOtherTabs(MainWindow* win, WindowTab* tab) {
    SmallArray<WindowTab*> others, right, left;
    CollectTabsForClose(win, tab, others, right, left);
    CloseTabsInList(win, others);
}

void CloseTabsToTheRight(MainWindow* win, WindowTab* tab) {
    SmallArray<WindowTab*> others, right, left;
    CollectTabsForClose(win, tab, others, right, left);
    CloseTabsInList(win, right);
}

void CloseTabsToTheLeft(MainWindow* win, WindowTab* tab) {
    SmallArray<WindowTab*> others, right, left;
    CollectTabsForClose(win, tab, others, right, left);
    CloseTabsInList(win, left);
}

// WindowFromPoint can return a child such as the canvas or the strip, so the search climbs to the
// top-level window before it is compared with the frames.
static MainWindow* FrameUnderPoint(Point screenPt) {
    HWND hwnd = WindowFromPoint(POINT{screenPt.x, screenPt.y});
    if (!hwnd) {
        return nullptr;
    }
    return FindMainWindowByHwnd(GetAncestor(hwnd, GA_ROOT));
}

// Finds a tab by path, ignoring case, and asks for a ctrl as well, so a tab whose document did not
// load does not count as found.
static WindowTab* LoadedTabOf(MainWindow* win, const char* path) {
    if (!IsMainWindowValid(win)) {
        return nullptr;
    }
    for (WindowTab* t : win->tabs) {
        if (t->ctrl && t->filePath && str::EqI(t->filePath, path)) {
            return t;
        }
    }
    return nullptr;
}

bool MigrateTab(MainWindow* win, WindowTab* tab, Point screenPt) {
    MainWindow* target = FrameUnderPoint(screenPt);
    // A drop on the tab's own window is treated like a drop outside the frames: the null target
    // asks MigrateTabTo for a new window.
    return MigrateTabTo(win, tab, target == win ? nullptr : target);
}

// Moves a tab by opening its file again in the target and removing the old tab only once that
// worked. A return of false leaves the old tab in place. A null target means a new window, made
// here.
bool MigrateTabTo(MainWindow* win, WindowTab* tab, MainWindow* target) {
    // Moving the only document into a new window would just replace one window by another.
    if (!target && DocumentTabCount(win) == 1) {
        return false;
    }
    // The document is reloaded from its path, so unsaved annotations would be lost on the way, and
    // a tab without a path cannot be reopened.
    if (HasUnsavedAnnotations(tab) || !tab->filePath) {
        return false;
    }
    bool madeTarget = false;
    if (!target) {
        target = CreateAndShowMainWindow();
        if (!target) {
            return false;
        }
        madeTarget = true;
    }
    // the view the user had goes along
    TabState* state = nullptr;
    if (tab->ctrl) {
        // The FileState only carries the view from the controller to the TabState and is freed at
        // once.
        FileState* fs = NewFileState(tab->filePath);
        tab->ctrl->GetDisplayState(fs);
        state = NewTabState(fs);
        DeleteFileState(fs);
    }
    // A copy of the path outlives the tab's own string through the load, the lookup and the log
    // line.
    char* path = str::Dup(tab->filePath);
    {
        LoadArgs args(path, target);
        args.noSavePrefs = true;
        args.tabState = state;
        LoadDocument(&args);
    }
    WindowTab* moved = LoadedTabOf(target, path);
    if (state) {
        // The state is freed here, so a new tab still pointing to it must let go first, or it
        // would keep a dangling pointer.
        if (moved && moved->tabState == state) {
            moved->tabState = nullptr;
        }
        FreeStruct(&gTabStateInfo, state);
    }
    if (!moved) {
        // the document could not be opened again (gone meanwhile): the old
        // tab stays, and a window made for it goes
        logf("MigrateTab: '%s' did not load in the target, keeping the tab\n", path);
        str::Free(path);
        // Only a window made for this move is destroyed; an existing target stays open.
        if (madeTarget && IsMainWindowValid(target)) {
            DestroyWindow(target->hwndFrame);
        }
        return false;
    }
    str::Free(path);
    // The load may have closed the old window or tab, so both are checked before the tab is
    // removed and deleted.
    if (IsMainWindowValid(win) && win->GetTabIdx(tab) >= 0) {
        TabsRemove(win, tab);
        delete tab;
        // A source window left with no document tabs is closed, even if its Home tab remains.
        if (DocumentTabCount(win) == 0) {
            CloseWindow(win, true, false);
        }
    }
    return true;
}

// --- the tab menu

HMENU BuildTabMenu(MainWindow* win, WindowTab* tab) {
    SmallArray<WindowTab*> others, right, left;
    CollectTabsForClose(win, tab, others, right, left);
    // no document state: only the restriction policies trim it
    HMENU menu = BuildMenuFromDef(gTabContextMenu, CreatePopupMenu(), nullptr);
    // The three bulk commands are greyed when their list is empty. The Home tab is in no list, so
    // Home and one document leave all three disabled.
    MenuSetEnabled(menu, CmdCloseOtherTabs, others.len > 0);
    MenuSetEnabled(menu, CmdCloseTabsToTheRight, right.len > 0);
    MenuSetEnabled(menu, CmdCloseTabsToTheLeft, left.len > 0);
    return menu;
}

void ShowTabContextMenu(MainWindow* win, int idx, Point screenPt) {
    WindowTab* tab = win->GetTab(idx);
    if (!tab || IsAboutTab(tab)) {
        return;
    }
    // The result is the chosen command; a value without a case below does nothing.
    int cmd = RunContextMenu(BuildTabMenu(win, tab), win->hwndFrame, screenPt);
    // the menu loop may have closed the tab or the window
    if (!IsMainWindowValid(win) || win->GetTabIdx(tab) < 0) {
        return;
    }
    switch (cmd) {
        case CmdProperties:
            // A tab can exist without a ctrl, and then there are no properties to show.
            if (tab->ctrl) {
                ShowProperties(win->hwndFrame, tab->ctrl, false);
            }
            break;
        case CmdShowInFolder:
            ShowInFolderIfAllowed(tab->filePath);
            break;
        case CmdCopyFilePath:
            CopyTextToClipboard(tab->filePath);
            break;
        case CmdDuplicateInNewWindow:
            OpenTabInNewWindow(tab);
            break;
        case CmdClose:
            CloseTab(tab, false);
            break;
        case CmdCloseOtherTabs:
            CloseOtherTabs(win, tab);
            break;
        case CmdCloseTabsToTheRight:
            CloseTabsToTheRight(win, tab);
            break;
        case CmdCloseTabsToTheLeft:
            CloseTabsToTheLeft(win, tab);
            break;
        case CmdCloseAllTabs:
            CloseAllTabs(win);
            break;
    }
}

// Moves the strip between the frame and the caption and switches the menu bar, the frame's border
// and the layout along with it. Nothing happens when the state is already right or the strip has
// no window.
void SetTabsInTitlebar(MainWindow* win, bool on) {
    if (win->tabsInTitlebar == on || !win->tabsCtrl || !win->tabsCtrl->hwnd) {
        return;
    }
    bool captionMadeNow = false;
    if (on && !win->hwndCaption) {
        CreateCaption(win);
        // Returns before any flag has changed, so without a caption the tabs simply stay below the
        // title bar.
        if (!win->hwndCaption) {
            return;
        }
        captionMadeNow = true;
    }
    // Set ahead of the window calls below, because the layout and the frame's message handling go
    // by this flag.
    win->tabsInTitlebar = on;
    win->tabsCtrl->inTitleBar = on;
    HWND stripParent = on ? win->hwndCaption : win->hwndFrame;
    // A strip created while the caption existed is already its child and needs no move.
    if (GetParent(win->tabsCtrl->hwnd) != stripParent) {
        SetParent(win->tabsCtrl->hwnd, stripParent);
    }
    ShowWindow(win->hwndCaption, on ? SW_SHOW : SW_HIDE);
    // the menu bar lives in the caption's "Window" menu meanwhile: hidden
    // while the tabs are up there, back when they leave
    if (on != win->isMenuHidden) {
        // ToggleMenuBar flips the current state, so it may run only when isMenuHidden differs from
        // the wanted value.
        if (win->menu) {
            ToggleMenuBar(win, false);
        } else {
            // not built yet: it is built hidden
            win->isMenuHidden = on;
        }
    }
    if (on) {
        // a caption made just now has read its theme and colours already
        if (!captionMadeNow) {
            UpdateCaptionColors(win);
        }
        // one without a size yet is laid out when it gets one (WM_SIZE)
        if (!ClientRect(win->hwndCaption).IsEmpty()) {
            LayoutCaption(win);
        }
    } else if (dynamic::IsCompositionEnabled()) {
        // the frame no longer reaches into the client area under a caption
        MARGINS none = {0, 0, 0, 0};
        dynamic::ExtendFrameIntoClientArea(win->hwndFrame, &none);
        win->extendFrameHeight = 0;
    }
    // SWP_FRAMECHANGED makes Windows compute the non-client area again although size and position
    // stay the same; without it the frame would keep its former border until the next resize.
    SetWindowPos(win->hwndFrame, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Comes last, when parent, flags and border are settled, so that the content is fitted to the
    // new arrangement.
    RelayoutWindow(win);
}
