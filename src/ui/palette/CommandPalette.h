// The command palette: a popup with a search box over three collections -
// the commands that apply now, the tabs of every frame window and the
// recently opened files. Also the Ctrl+Tab tab switcher. One at a time; UI
// thread only.
#pragma once

#include "base/BaseUtil.h"
#include "base/SmallArray.h"

struct MainWindow;
struct WindowTab;

// one entry of a collection; the record says what choosing it does
struct PaletteItem {
    char* text = nullptr; // owned
    int cmdId = 0;
    WindowTab* tab = nullptr;  // not owned; may have gone when chosen
    char* filePath = nullptr; // owned
};

class CommandPaletteWnd {
  public:
    MainWindow* win = nullptr;
    HWND hwnd = nullptr;
    HWND hwndEdit = nullptr;
    HWND hwndList = nullptr;
    HWND hwndHint = nullptr;
    // the row of texts that put a collection's prefix into the search box
    // (none in tab-switch mode)
    HWND hwndPrefixLinks[4] = {};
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

    ~CommandPaletteWnd();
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
