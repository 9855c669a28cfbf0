// The favorites pane and the favorites commands: a tree of the documents
// with favorites, rebuilt in every window after each change, the menu list
// of favorites, and going to a favorite (opening its document if need be).
#include "core/FavoritesModel.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "core/SettingsFile.h"
#include "core/UiFonts.h"
#include "base/BaseUtil.h"
#include "base/FontCache.h"
#include "base/Log.h"
#include "base/Menus.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/commands/Accelerators.h"
#include "ui/frame/Frame.h"
#include "ui/menus/Menus.h"
#include "ui/panels/Sidebar.h"

#include <commctrl.h>

void TocTreeKeyDown(MainWindow* win, TreeKeyDownEvent* ev);

namespace {

// One row of the favorites tree. A file item with several favorites has
// them as children; a file with one favorite is one row. Rows name their
// favorite by path and page, never by pointer into the settings, which a
// reload frees.
struct FavTreeItem {
    // Filled in through SetHandle and read back through GetHandle, so the row and its entry in the
    // tree control can be matched.
    HTREEITEM hItem = nullptr;
    // Null for a file row, although the row also hangs in the model root's children.
    // OnFavContextMenu relies on this to tell a file row from a single favorite below it.
    FavTreeItem* parent = nullptr;
    char* text = nullptr; // owned
    char* path = nullptr; // owned
    // On a file row with children this is the page of the file's first favorite, so choosing the
    // file goes there.
    int pageNo = 0;
    // The state the row is built with. It does not follow the user's clicks:
    // RememberFavTreeExpansionState asks the control for the live state.
    bool isExpanded = false;
    // Owned: deleting a row deletes everything below it.
    SmallArray<FavTreeItem*> children;

    ~FavTreeItem() {
        for (FavTreeItem* c : children) {
            delete c;
        }
        str::Free(text);
        str::Free(path);
    }
};

FavTreeItem* AsItem(TreeItem ti) {
    return (FavTreeItem*)ti;
}

class FavTreeModel : public TreeModel {
  public:
    // Has neither text nor path and only holds the file rows. Deleting it with the model frees
    // every row, so no FavTreeItem pointer may be used after its model is gone.
    FavTreeItem* root = new FavTreeItem();

    ~FavTreeModel() override {
        delete root;
    }
    TreeItem Root() override {
        return (TreeItem)root;
    }
    const char* Text(TreeItem ti) override {
        return AsItem(ti)->text;
    }
    TreeItem Parent(TreeItem ti) override {
        return (TreeItem)AsItem(ti)->parent;
    }
    int ChildCount(TreeItem ti) override {
        return (int)AsItem(ti)->children.len;
    }
    TreeItem ChildAt(TreeItem ti, int idx) override {
        FavTreeItem* item = AsItem(ti);
        if (ReportIf(idx < 0) || ReportIf((size_t)idx >= item->children.len)) {
            return kTreeItemNone;
        }
        return (TreeItem)item->children[idx];
    }
    bool IsExpanded(TreeItem ti) override {
        return AsItem(ti)->isExpanded;
    }
    bool IsChecked(TreeItem) override {
        return false;
    }
    void SetHandle(TreeItem ti, HTREEITEM h) override {
        AsItem(ti)->hItem = h;
    }
    HTREEITEM GetHandle(TreeItem ti) override {
        return AsItem(ti)->hItem;
    }
};

// Copies both strings, so the caller still frees its own. Setting the parent does not add the row
// to the parent's children; BuildFavTreeModel appends it.
FavTreeItem* NewItem(FavTreeItem* parent, const char* text, const char* path, int pageNo) {
    auto* item = new FavTreeItem();
    item->parent = parent == nullptr ? nullptr : parent;
    item->text = str::Dup(text);
    item->path = str::Dup(path);
    item->pageNo = pageNo;
    return item;
}

void RememberFavTreeExpansionState(MainWindow* win);

// A window's first tree opens the file items another window has open: a
// new window shows the favorites as the user left them.
void InheritFavTreeExpansionState(MainWindow* win) {
    for (MainWindow* other : gWindows) {
        if (other == win) {
            continue;
        }
        // Brings the other window's list up to date from its tree first. If that window has no
        // tree, a list it recorded earlier still counts; with neither, the next window is tried.
        RememberFavTreeExpansionState(other);
        if (other->expandedFavorites) {
            // A copy, because each window deletes its own list in DeleteSidebar.
            win->expandedFavorites = new StrVec(*other->expandedFavorites);
            return;
        }
    }
}

// Builds the rows from the current favorites without touching the tree control; the caller owns
// the result until SetFavTreeModel hands it over. Open file rows come from win->expandedFavorites,
// so that list must be recorded before the favorites change. An empty list means that all rows
// were closed, and only a null one is inherited from another window.
FavTreeModel* BuildFavTreeModel(MainWindow* win) {
    if (!win->expandedFavorites) {
        InheritFavTreeExpansionState(win);
    }
    auto* model = new FavTreeModel();
    StrVec files;
    CollectFilesWithFavorites(files);
    for (int i = 0; i < files.Size(); i++) {
        const char* path = files[i];
        FileState* fs = gFileHistory.Find(path);
        if (ReportIf(!fs) || !fs->Favorites || fs->Favorites->len == 0) {
            continue;
        }
        SmallArray<Favorite*>& favs = *fs->Favorites;
        const char* name = path::GetBaseNameNoFree(path);
        char* first = FavReadableName(favs[0]);
        FavTreeItem* top;
        // A lone favorite is folded into its file's row: for "a.pdf" with a favorite named "Intro"
        // the row reads "a.pdf : Intro" and has no children.
        if (favs.len == 1) {
            char* text = str::Format("%s : %s", name, first);
            top = NewItem(nullptr, text, path, favs[0]->PageNo);
            str::Free(text);
        } else {
            top = NewItem(nullptr, name, path, favs[0]->PageNo);
            // The list can still be null here, when no other window had one to inherit; the row
            // then starts closed.
            top->isExpanded = win->expandedFavorites && win->expandedFavorites->Contains(path);
            for (Favorite* fav : favs) {
                char* text = FavReadableName(fav);
                FavTreeItem* child = NewItem(top, text, path, fav->PageNo);
                str::Free(text);
                top->children.Append(child);
            }
        }
        str::Free(first);
        model->root->children.Append(top);
    }
    return model;
}

// Replaces the window's list of open files with what its tree shows now. Without a tree or model
// it returns early and keeps the earlier list. It has to run before the favorites change, since
// the rebuild frees the rows it reads.
void RememberFavTreeExpansionState(MainWindow* win) {
    if (!win->favTreeView || !win->favTreeView->treeModel) {
        return;
    }
    if (!win->expandedFavorites) {
        win->expandedFavorites = new StrVec();
    }
    win->expandedFavorites->Reset();
    auto* model = (FavTreeModel*)win->favTreeView->treeModel;
    for (FavTreeItem* top : model->root->children) {
        if (top->children.len > 0 && win->favTreeView->IsExpanded((TreeItem)top)) {
            win->expandedFavorites->Append(top->path);
        }
    }
}

// The new model goes in before the old one is deleted, so the tree never points at a freed model.
// Every row pointer taken from the old model is invalid afterwards. On the first fill the old
// model is null and the delete does nothing.
void SetFavTreeModel(MainWindow* win, FavTreeModel* model) {
    TreeModel* old = win->favTreeView->treeModel;
    win->favTreeView->SetTreeModel(model);
    delete old;
}

// The last step of every change to the favorites. Callers record the open rows first, then change
// the favorites, then call this, which rebuilds all trees from the recorded lists and saves the
// settings.
void AfterFavoritesChanged() {
    UpdateFavoritesTreeForAllWindows();
    SaveSettings();
}

// --- going to a favorite

struct GoToFavoriteData {
    MainWindow* win;
    int pageNo;
    // the tab whose load the favorite waited for (compared only: it may be
    // gone); null: the document the window shows
    WindowTab* loadedTab = nullptr;
};

void GoToFavoriteTask(GoToFavoriteData* d) {
    MainWindow* win = d->win;
    // The window may have closed before the task runs, so it is checked before anything is read
    // from it. When a tab is given, the user may also have switched away from it; the jump is then
    // dropped and the focus stays where it is.
    bool isTheTab = !d->loadedTab || (IsMainWindowValid(win) && win->CurrentTab() == d->loadedTab);
    if (IsMainWindowValid(win) && isTheTab) {
        // A page the document does not have is skipped, but the window still takes the focus.
        if (win->IsDocLoaded() && win->ctrl->ValidPageNo(d->pageNo)) {
            win->ctrl->GoToPage(d->pageNo, true);
        }
        win->Focus();
    }
    delete d;
}

void PostGoToFavorite(MainWindow* win, int pageNo, const char* name) {
    auto* d = new GoToFavoriteData{win, pageNo};
    // The task frees its data itself; if it could not be posted, nobody else would.
    if (!uitask::Post(MkFnCallback(GoToFavoriteTask, d), name)) {
        delete d;
    }
}

// the page of a favorite whose document is still loading in the window's
// shown tab, once it is in (the task finds out whether it is)
bool GoToFavoriteOnceLoaded(MainWindow* win, int pageNo) {
    // False means that no jump is pending, because the tab is not loading or the callback was not
    // accepted. The callers then post the jump with PostGoToFavorite instead.
    WindowTab* tab = win->CurrentTab();
    if (!IsTabLoading(tab)) {
        return false;
    }
    auto* d = new GoToFavoriteData{win, pageNo, tab};
    if (!RunWhenTabLoaded(tab, MkFnCallback(GoToFavoriteTask, d))) {
        delete d;
        return false;
    }
    return true;
}

void GoToFavoriteItem(MainWindow* win, FavTreeItem* item) {
    if (!item) {
        return;
    }
    // The favorite is looked up afresh by path and page. If it is no longer there, GoToFavorite
    // gets null and returns.
    FileState* fs = GetFavoritesFileState(item->path);
    GoToFavorite(win, fs, FindFavorite(fs, item->pageNo));
}

void OnFavSelectionChanged(MainWindow* win, TreeSelectionChangedEvent* ev) {
    // Selections made by code rather than by key or mouse are ignored, so they do not move the
    // document.
    if ((ev->byKeyboard || ev->byMouse) && ev->selectedItem) {
        GoToFavoriteItem(win, AsItem(ev->selectedItem));
    }
}

void OnFavClick(MainWindow* win, TreeClickEvent* ev) {
    // a new selection goes through the selection event; a second click on
    // the selected row goes there again
    if (ev->treeItem && ev->treeItem == win->favTreeView->GetSelection()) {
        GoToFavoriteItem(win, AsItem(ev->treeItem));
    }
}

void OnFavContextMenu(MainWindow* win, ContextMenuEvent* ev) {
    Point pt;
    TreeItem ti = GetTreeItemForContextMenu(win->favTreeView, ev, &pt);
    FavTreeItem* item = AsItem(ti);
    // Null when the menu was asked for away from any row.
    if (!item) {
        return;
    }
    int cmd = RunContextMenu(BuildMenuFromDef(gFavTreeContextMenu, CreatePopupMenu(), nullptr), win->hwndFrame, pt);
    // the menu ran a message loop: the tree may have been rebuilt meanwhile
    if (cmd != CmdFavoriteDel || !IsMainWindowValid(win) || AsItem(win->favTreeView->GetSelection()) != item) {
        return;
    }
    // copies: the rebuild below frees the row
    char* path = str::Dup(item->path);
    // A file with one favorite is also a row without a parent, so deleting it goes through
    // DelAllFavorites, which then removes just that one.
    bool isFileItem = !item->parent;
    int pageNo = item->pageNo;
    RememberFavTreeExpansionStateForAllWindows();
    if (isFileItem) {
        DelAllFavorites(path);
    } else {
        DelFavorite(path, pageNo);
    }
    str::Free(path);
    AfterFavoritesChanged();
}

} // namespace

// Hooks up the events before CreatePaneBox creates the tree's window. The tree gets no model here;
// PopulateFavTreeIfNeeded supplies it when the pane is to show.
void CreateFavorites(MainWindow* win) {
    auto* tree = new TreeViewCtrl();
    tree->onContextMenu = MkFnCallback(OnFavContextMenu, win);
    tree->onTreeSelectionChanged = MkFnCallback(OnFavSelectionChanged, win);
    tree->onTreeKeyDown = MkFnCallback(TocTreeKeyDown, win);
    tree->onTreeClick = MkFnCallback(OnFavClick, win);
    win->hwndFavBox = CreatePaneBox(win, kFavBoxCloseCmd, GetTranslation("Favorites"), &win->favLabelWithClose, tree);
    win->favTreeView = tree;
}

// Only asks for the change: SetSidebarVisibility writes ShowFavorites back and may still leave the
// pane hidden, for instance when there are no favorites. That is why the pane is tested again
// before the focus moves to its tree.
void ToggleFavorites(MainWindow* win) {
    if (!gGlobalPrefs) {
        return;
    }
    if (gGlobalPrefs->ShowFavorites) {
        SetSidebarVisibility(win, win->tocVisible, false);
        return;
    }
    SetSidebarVisibility(win, win->tocVisible, true);
    if (IsFavoritesPaneShown(win)) {
        SetFocus(win->favTreeView->hwnd);
    }
}

// Called each time the pane is to show, and does nothing once a model is set. Later changes arrive
// through UpdateFavoritesTree.
void PopulateFavTreeIfNeeded(MainWindow* win) {
    if (win->favTreeView && !win->favTreeView->treeModel) {
        SetFavTreeModel(win, BuildFavTreeModel(win));
    }
}

void UpdateFavoritesTree(MainWindow* win) {
    if (!win->sidebarSplitter) {
        // the frame's panes are gone
        return;
    }
    // a pane not made yet is made and filled when it is to show
    if (win->favTreeView) {
        SetFavTreeModel(win, BuildFavTreeModel(win));
    }
    bool show = gGlobalPrefs && gGlobalPrefs->ShowFavorites;
    // Needed even when the tree was just refilled: the pane hides once the last favorite is gone
    // and appears with the first one, if the setting asks for it.
    SetSidebarVisibility(win, win->tocVisible, show);
}

void UpdateFavoritesTreeForAllWindows() {
    for (MainWindow* win : gWindows) {
        UpdateFavoritesTree(win);
    }
}

// To be called before favorites are added or deleted, so that the rebuilt trees open the same
// files again.
void RememberFavTreeExpansionStateForAllWindows() {
    for (MainWindow* win : gWindows) {
        RememberFavTreeExpansionState(win);
    }
}

void AddFavoriteWithLabelAndName(MainWindow* win, int pageNo, const char* pageLabel, const char* name) {
    WindowTab* tab = win->CurrentTab();
    if (!tab || !tab->filePath) {
        return;
    }
    RememberFavTreeExpansionStateForAllWindows();
    FileState* fs = AddFavorite(tab->filePath, pageNo, pageLabel, name);
    // With one favorite the file was a single row and could not be in the list of open files. Its
    // path is added after the lists were recorded, as recording empties them first, and before the
    // rebuild that reads them. Only this window opens the file.
    if (fs && fs->Favorites->len == 2) {
        // the file item just got children: show them
        if (!win->expandedFavorites) {
            win->expandedFavorites = new StrVec();
        }
        win->expandedFavorites->AppendIfNotExists(fs->FilePath);
    }
    AfterFavoritesChanged();
}

// Asks the user for a name and returns false to cancel. The name comes in as an allocated default
// and may be replaced; the caller frees whatever it points to afterwards with str::Free. While the
// hook is null, favorites are added under the default name without asking.
bool (*gAskFavoriteName)(MainWindow* win, const char* pageLabel, char** name) = nullptr;

void AddFavoriteForCurrentPage(MainWindow* win) {
    if (!win->IsDocLoaded()) {
        return;
    }
    // Falls back to the controller's page while the window has not recorded a current page.
    int pageNo = win->currPageNo > 0 ? win->currPageNo : win->ctrl->CurrentPageNo();
    TocTree* toc = win->ctrl->GetToc();
    TocItem* item = toc && toc->root ? FindTocItemForPage(toc->root->child, pageNo) : nullptr;
    AddFavoriteAskingName(win, pageNo, win->ctrl->GetPageLabel(pageNo), item ? item->title : nullptr);
}

// Needs a window with a controller, as win->ctrl is used unchecked. The offered name is the one
// the page's favorite already has, else the outline title, which may be null.
void AddFavoriteAskingName(MainWindow* win, int pageNo, const char* pageLabel, const char* tocTitle) {
    // copies: the name dialog runs a modal loop before they are used
    char* label = str::Dup(pageLabel);
    // a page that is a favorite already is renamed: its name is offered
    FileState* fs = win->ctrl->FilePath() ? GetFavoritesFileState(win->ctrl->FilePath()) : nullptr;
    Favorite* existing = fs ? FindFavorite(fs, pageNo) : nullptr;
    const char* defaultName = existing && existing->Name ? existing->Name : tocTitle;
    char* name = str::Dup(defaultName);
    if (!gAskFavoriteName || gAskFavoriteName(win, label, &name)) {
        AddFavoriteWithLabelAndName(win, pageNo, label, name);
    }
    str::Free(name);
    str::Free(label);
}

void DelFavoriteAndUpdate(const char* path, int pageNo) {
    if (!path) {
        return;
    }
    RememberFavTreeExpansionStateForAllWindows();
    DelFavorite(path, pageNo);
    AfterFavoritesChanged();
}

// Three cases: a document already open gets the jump at once or after its load; one that is not
// open is loaded first; and without disk access only open documents can be reached.
void GoToFavorite(MainWindow* win, FileState* fs, Favorite* fn) {
    if (ReportIf(!fs || !fn)) {
        return;
    }
    // Only the number travels on to the later task, since the Favorite may be freed by a settings
    // reload before it runs.
    int pageNo = fn->PageNo;
    MainWindow* existing = FindMainWindowByFile(fs->FilePath, true);
    if (existing) {
        if (!GoToFavoriteOnceLoaded(existing, pageNo)) {
            PostGoToFavorite(existing, pageNo, "TaskGoToFavorite");
        }
        return;
    }
    if (!CanAccessDisk()) {
        return;
    }
    // With remembered state in use, the favorite's page is written into the file's saved state
    // before loading. Otherwise the page is kept and the jump follows once the document is in.
    if (!fs->UseDefaultState && gGlobalPrefs && gGlobalPrefs->RememberStatePerDocument) {
        // the document opens at the page by itself
        fs->PageNo = pageNo;
        // The saved scroll position belonged to the page the file was left at, so it must not be
        // kept with the new page.
        fs->ScrollPos = SettingsPointF{-1, -1};
        pageNo = -1;
    }
    // its tab comes at once; the document loads on a loading thread
    LoadArgs args(fs->FilePath, win);
    args.tabWhileLoading = true;
    MainWindow* loaded = LoadDocumentAsync(&args);
    // The jump goes to the window the load returned. If it returned none, there is nothing to go
    // to.
    if (loaded && !GoToFavoriteOnceLoaded(loaded, pageNo)) {
        PostGoToFavorite(loaded, pageNo, "TaskGoToFavorite2");
    }
}

// Returns false for ids outside the favorites range and for ids no favorite holds. The numbers are
// those AppendFavMenus handed out when the menu was last built.
bool GoToFavoriteByMenuId(MainWindow* win, int cmdId) {
    if (cmdId < kFirstFavoriteMenuId || cmdId > kLastFavoriteMenuId) {
        return false;
    }
    for (int i = 0; i < gFileHistory.Count(); i++) {
        FileState* fs = gFileHistory.Get(i);
        for (Favorite* fav : fs->Favorites ? *fs->Favorites : SmallArray<Favorite*>()) {
            if (fav->menuId == cmdId) {
                GoToFavorite(win, fs, fav);
                return true;
            }
        }
    }
    return false;
}

void RebuildFavMenu(MainWindow* win, HMENU menu, int cmdAdd, int cmdDel, int cmdToggle) {
    WindowTab* tab = win->CurrentTab();
    const char* path = win->IsDocLoaded() && tab ? tab->filePath : nullptr;
    if (path) {
        char* label = win->ctrl->GetPageLabel(win->currPageNo);
        bool has = HasFavorite(path, win->currPageNo);
        // The whole sentence is translated before the label goes in, so translations must keep the
        // %s. For a page labelled "iv" the item reads "Add page iv to favorites".
        const char* fmt = has ? "Remove page %s from favorites" : "Add page %s to favorites";
        char* text = str::Format(GetTranslation(fmt), label ? label : "");
        MenuSetText(menu, has ? cmdDel : cmdAdd, has ? text : AppendShortcutText(text, cmdAdd));
        // adding stays possible on a favorite page (it renames the favorite):
        // a disabled item would also swallow its shortcut
        MenuSetEnabled(menu, cmdAdd, true);
        MenuSetEnabled(menu, cmdDel, has);
        str::Free(text);
    } else {
        MenuSetEnabled(menu, cmdAdd, false);
        MenuSetEnabled(menu, cmdDel, false);
    }
    AppendFavMenus(menu, path);
    MenuSetEnabled(menu, cmdToggle, HasFavorites());
}

// Lists the current file first, then the others, and numbers the favorites in menu order. If the
// current file has one favorite and the next has three, they get kFirstFavoriteMenuId, then +1, +2
// and +3. The numbers are stored in the favorites for GoToFavoriteByMenuId.
void AppendFavMenus(HMENU menu, const char* currPath) {
    StrVec files;
    if (CanAccessDisk()) {
        CollectFilesWithFavorites(files);
        if (currPath) {
            files.Remove(currPath);
        }
    }
    // The current file's favorites are listed even without disk access, since its document is
    // already open. It was removed from the list above, so it appears once.
    FileState* current = currPath ? GetFavoritesFileState(currPath) : nullptr;
    if (current && current->Favorites && current->Favorites->len > 0) {
        files.InsertAt(0, currPath);
    }
    if (files.Size() == 0) {
        return;
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (int i = 0; i < gFileHistory.Count(); i++) {
        FileState* fs = gFileHistory.Get(i);
        // The conditional yields a copy of the array, but its elements are pointers, so the write
        // reaches the real favorites. Old numbers must go: a favorite cut off by the limits below
        // could otherwise keep one that now belongs to another, and the lookup takes the first
        // match.
        for (Favorite* fav : fs->Favorites ? *fs->Favorites : SmallArray<Favorite*>()) {
            fav->menuId = 0;
        }
    }
    int menuId = kFirstFavoriteMenuId;
    // The file and item limits together bound how many ids are handed out. GoToFavoriteByMenuId
    // rejects ids past kLastFavoriteMenuId, so raising either limit may need a wider range.
    for (int i = 0; i < files.Size() && i < kMaxFavoriteMenuFiles; i++) {
        const char* path = files[i];
        FileState* fs = GetFavoritesFileState(path);
        if (ReportIf(!fs) || !fs->Favorites) {
            continue;
        }
        bool isCurrent = currPath && str::Eq(path, currPath);
        const char* fileName = isCurrent ? GetTranslation("Current file") : path::GetBaseNameNoFree(path);
        SmallArray<Favorite*>& favs = *fs->Favorites;
        if (favs.len == 1) {
            char* name = FavReadableName(favs[0]);
            char* text = str::Format("%s : %s", fileName, name);
            favs[0]->menuId = menuId++;
            // An unescaped "&" in a menu text would underline the next letter instead of showing:
            // "R&D.pdf" would lose its ampersand.
            AppendMenuW(menu, MF_STRING, favs[0]->menuId, ToWStrTemp(EscapeMenuAmpersandsTemp(text)));
            str::Free(text);
            str::Free(name);
            continue;
        }
        HMENU sub = CreatePopupMenu();
        for (int j = 0; j < (int)favs.len && j < kMaxFavoriteMenuItemsPerFile; j++) {
            char* name = FavReadableName(favs[j]);
            favs[j]->menuId = menuId++;
            AppendMenuW(sub, MF_STRING, favs[j]->menuId, ToWStrTemp(EscapeMenuAmpersandsTemp(name)));
            str::Free(name);
        }
        // Once attached, the submenu belongs to the menu and is destroyed with it.
        AppendMenuW(menu, MF_POPUP, (UINT_PTR)sub, ToWStrTemp(EscapeMenuAmpersandsTemp(fileName)));
    }
}
