// The command palette: a popup with a search box over three collections -
// the commands that apply now, the tabs of every frame window and the
// recently opened files. Also the Ctrl+Tab tab switcher. One at a time; UI
// thread only.
#pragma once

#include "base/BaseUtil.h"
#include "base/SmallArray.h"
#include "toolkit/WindowBase.h"

struct MainWindow;
struct WindowTab;
class EditCtrl;
class ListBoxCtrl;
class StaticCtrl;

// one entry of a collection; the record says what choosing it does
struct PaletteItem {
    char* text = nullptr; // owned
    int cmdId = 0;
    WindowTab* tab = nullptr;  // not owned; may have gone when chosen
    char* filePath = nullptr; // owned
};

// A top-level toolkit window; its controls are toolkit controls, which
// hand their notifications back to it.
class CommandPaletteWnd : public WindowBase {
  public:
    MainWindow* win = nullptr;
    EditCtrl* edit = nullptr;
    ListBoxCtrl* list = nullptr;
    StaticCtrl* hint = nullptr;
    // the row of texts that put a collection's prefix into the search box
    // (none in tab-switch mode)
    StaticCtrl* prefixLinks[4] = {};
    // the windows of edit, list and hint
    HWND hwndEdit = nullptr;
    HWND hwndList = nullptr;
    HWND hwndHint = nullptr;
    // the window grows with the list up to this height
    int maxDy = 0;
    HFONT font = nullptr;
    SmallArray<PaletteItem*> tabs;
    SmallArray<PaletteItem*> files;
    SmallArray<PaletteItem*> commands;
    // what the list shows, borrowed from the collections
    SmallArray<PaletteItem*> shown;
    SmallArray<char*> words; // owned
    int currTabIdx = -1;
    bool smartTabMode = false;
    bool typed = false;

    ~CommandPaletteWnd() override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;
    void CollectStrings(MainWindow* win);
    // refills the list for the search text (the edit's text)
    void FilterAndShow(const char* text);
    void ExecuteCurrentSelection();
    int CurrentSelection();
    void SetSelection(int idx);
    void MoveSelection(int delta);
    // in tab-switch mode the selected tab shows as selected in its strip
    void HighlightSelectedTab();
    // the children placed and the window sized to what the list holds
    void Layout();
    void FreeCollections();
};

extern CommandPaletteWnd* gCommandPaletteWnd;

void ShowCommandPalette(MainWindow* win, const char* prefix, int direction);
// Closes the palette (deleted through a posted task); a second call before
// the task ran does nothing more.
void SafeDeleteCommandPaletteWnd();
// the palette's window when hwnd is the palette, its edit or its list
HWND GetPaletteHwndFor(HWND hwnd);
// whether the palette lists the command for win now
bool IsCommandAvailableInPalette(MainWindow* win, int cmdId);
