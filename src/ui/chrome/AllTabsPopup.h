// The all-tabs popup: a list of every tab of a frame window below the
// caption's all-tabs button; a row click selects its tab, a row's cross
// closes it. At most one popup exists. UI thread only.
#pragma once

#include "ui/frame/MainWindow.h"

constexpr const WCHAR* kAllTabsClassName = L"TESSARY_ALLTABS";
// unscaled metrics
constexpr int kAllTabsPadding = 8;
constexpr int kAllTabsRowDy = 38;
constexpr int kAllTabsCloseArea = 26;
constexpr int kAllTabsDx = 430;
constexpr int kAllTabsMaxDy = 560;
// a click on the button that closed the popup must not reopen it
constexpr DWORD kAllTabsReopenDelayMs = 250;

// opens the popup, or closes it when open
void ShowAllTabsPopup(MainWindow* win);
void CloseAllTabsPopup();
HWND GetAllTabsPopup();
// the row at client point (x, y), -1 for none
int AllTabsRowAt(HWND hwnd, int x, int y);
bool AllTabsIsOverClose(HWND hwnd, int x, int y);
int CurrentTabIndex(MainWindow* win);
