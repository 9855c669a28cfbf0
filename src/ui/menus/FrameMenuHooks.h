// Calls the frame window makes into the menus and the toolbar.
#pragma once

#include "base/BaseUtil.h"

struct MainWindow;

// plugs the actions of the menu, toolbar and palette commands into the
// frame's command dispatch; once (later calls do nothing)
void RegisterMenuCommandHandlers();
// builds the menu bar and the toolbar of a new frame
void MenusOnFrameCreated(MainWindow* win);
// the menu bar and toolbar follow the current tab's document
void MenusOnUiForCurrentTab(MainWindow* win);
// releases the menu bar's self-drawn records (and a detached menu bar)
void MenusOnFrameDestroyed(MainWindow* win);
// menu messages of the frame procedure; true when handled (*res is the
// result)
bool HandleFrameMenuMessage(MainWindow* win, UINT msg, WPARAM wp, LPARAM lp, LRESULT* res);
