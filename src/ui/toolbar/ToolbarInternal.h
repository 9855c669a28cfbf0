// Window procedures of the toolbar's own windows, installed by CreateToolbar.
#pragma once

#include "base/BaseUtil.h"

struct MainWindow;

void SubclassReBar(MainWindow* win);
void SubclassToolbar(MainWindow* win);
void SubclassPageBox(MainWindow* win);
void SubclassFindBox(MainWindow* win);

// Setting a toolbar child only where it changes (each set is a redraw of
// the toolbar); true when it did change.
bool SetTextIfChanged(HWND hwnd, const char* text);
// moves without repainting: the caller repaints the toolbar once
bool MoveIfMoved(HWND hwnd, int x, int y, int dx, int dy);
// the toolbar's record of its buttons goes with it (at its WM_DESTROY)
void ForgetToolbarButtons(HWND hwndTb);
