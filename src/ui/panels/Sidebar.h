// Entry points of the sidebar of a frame window: the outline pane (the
// document's table of contents) above the favorites pane, the splitters
// around them, and the favorites commands the menus and the canvas call.
// UI thread only.
#pragma once

#include "ui/frame/MainWindow.h"

class TreeViewCtrl;
class LabelWithCloseWnd;
struct FileState;
struct Favorite;

// the panes' close buttons send these to their boxes
constexpr int kTocBoxCloseCmd = 1101;
constexpr int kFavBoxCloseCmd = 1106;
// the favorites menu's commands
constexpr int kFirstFavoriteMenuId = 428;
constexpr int kLastFavoriteMenuId = 684;
// files and favorites per file the favorites menu lists at most
constexpr int kMaxFavoriteMenuFiles = 10;
constexpr int kMaxFavoriteMenuItemsPerFile = 10;

// --- the sidebar (Sidebar.cpp)
// makes both panes and the splitters, hidden; once per frame
void CreateSidebar(MainWindow* win);
// frees what CreateSidebar made (the windows go with the frame)
void DeleteSidebar(MainWindow* win);
// Shows or hides the outline (only for a document that has one) and the
// favorites (only with disk access), then lays the frame out again.
void SetSidebarVisibility(MainWindow* win, bool tocVisible, bool showFavorites);
// places the shown panes at the left of rc; the rest is the canvas's
Rect LayoutSidebar(MainWindow* win, Rect rc);
bool IsFavoritesPaneShown(MainWindow* win);
// the sidebar width bounds
constexpr int kSidebarMinDx = 150;
constexpr int kSidebarSplitterDx = 5;
constexpr int kFavSplitterDy = 4;
constexpr int kTocMinDy = 100;

// A pane of the sidebar: a "Static" box child of the frame holding a
// titled label with a close button (sending closeCmd to the box) and a tree
// below it; the tree's callbacks are the caller's to set before Create.
HWND CreatePaneBox(MainWindow* win, int closeCmd, const char* title, LabelWithCloseWnd** labelOut,
                   TreeViewCtrl* tree);

// --- the outline pane (TocPane.cpp)
void CreateToc(MainWindow* win);
void LoadTocTree(MainWindow* win);
// the canvas painted the document's pages (or has none waiting): an outline
// left empty for the first page (tocTreeWaitsForPage) fills next, in a UI task
void FillTocTreeAfterPagePainted(MainWindow* win);
void ClearTocBox(MainWindow* win);
void ToggleTocBox(MainWindow* win);
void UpdateTocSelection(MainWindow* win, int currPageNo);
void UpdateTocExpansionState(SmallArray<int>& tocState, TreeViewCtrl* treeView, TocTree* docToc);
void LayoutTocBox(LabelWithCloseWnd* label, TreeViewCtrl* tree);
void RemoveTocBoxSubclass(MainWindow* win);

// --- the favorites pane and commands (FavoritesPane.cpp)
void CreateFavorites(MainWindow* win);
void ToggleFavorites(MainWindow* win);
void PopulateFavTreeIfNeeded(MainWindow* win);
void UpdateFavoritesTree(MainWindow* win);
void UpdateFavoritesTreeForAllWindows();
void RememberFavTreeExpansionStateForAllWindows();
// CmdFavoriteAdd: asks nothing yet, names the favorite after the outline
// item of the page
void AddFavoriteForCurrentPage(MainWindow* win);
// Asks for the favorite's name, *name holding the suggestion; false keeps
// the page out of the favorites. Null adds under the suggested name.
extern bool (*gAskFavoriteName)(MainWindow* win, const char* pageLabel, char** name);
void AddFavoriteWithLabelAndName(MainWindow* win, int pageNo, const char* pageLabel, const char* name);
// the name dialog with defaultName suggested, then the favorite (Ctrl+B and
// the outline's menu)
// the favorite's name is asked, offering its name when the page is one already, else tocTitle
void AddFavoriteAskingName(MainWindow* win, int pageNo, const char* pageLabel, const char* tocTitle);
// CmdFavoriteDel and the context menus: removes, refreshes the panes, saves
void DelFavoriteAndUpdate(const char* path, int pageNo);
void GoToFavorite(MainWindow* win, FileState* fs, Favorite* fn);
// commands kFirstFavoriteMenuId..kLastFavoriteMenuId; false for other ids
bool GoToFavoriteByMenuId(MainWindow* win, int cmdId);
// Fills the Favorites menu: the add or delete entry for the current page
// (the ids are those of the caller's command table), then AppendFavMenus;
// the toggle entry is enabled when there are favorites.
void RebuildFavMenu(MainWindow* win, HMENU menu, int cmdAdd, int cmdDel, int cmdToggle);
// the favorites part of the Favorites menu, below a separator; the ids of
// the add and delete commands are those of the caller's command table
void AppendFavMenus(HMENU menu, const char* currPath);
// the outline item for a page: the last item at or before it, children
// included (iterative)
TocItem* FindTocItemForPage(TocItem* first, int pageNo);

// trees, their titles and the splitters in the theme's colours
void UpdateTreeCtrlColors(MainWindow* win);

// --- hooks of the frame (Sidebar.cpp)
// a document leaves the current tab: its outline state is kept in the tab
// and the tree lets go of the outline before the controller goes
void SidebarOnDocumentClosing(MainWindow* win);
// the current tab shows a document (or nothing): the outline follows the
// tab's choice
void SidebarOnTabShown(MainWindow* win);
void SidebarOnPageChanged(MainWindow* win, int pageNo);
