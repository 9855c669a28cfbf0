// Setting up the window chrome: themes, the caption class and the settings
// hooks once at start-up; the tab strip and caption of each new frame.
#pragma once

#include "ui/frame/MainWindow.h"

// once, after the settings are loaded (or set to defaults)
bool InitializeWindowChrome();
// the tab strip (in the caption when UseTabs is on) of a new frame
void CreateWindowChrome(MainWindow* win);
// the names of the theme commands in the current language
void RenameThemeCommandsForLanguage();
