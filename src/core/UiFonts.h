// The fonts of the user interface, sized by the settings (UIFontSize,
// TreeFontName, TreeFontSize) or by the system when those are left at 0.
// Each font comes from the program's font cache on first use and is kept
// until the settings load again; callers never delete them. UI thread.
#pragma once

#include "base/BaseUtil.h"

// settings sizes at or below this follow the system's sizes
constexpr int kMaxSystemUiFontSize = 8;

// font heights in pixels
int GetUiFontSize();
int GetMenuFontSize();
bool IsDefaultUiFontSize();

// dialogs, tabs, About window and main window
HFONT GetDefaultUiFont();
// command palette and notifications
HFONT GetLargeUiFont();
// the outline and favorites trees
HFONT GetTreeFont();
HFONT GetMenuFont();

// the size GetLargeUiFont uses when the settings leave it to the system
int LargeUiFontSizeForSystemSize(int systemSize);
// forgets the fonts (at every load of the settings); the old fonts stay in
// the font cache, valid for windows that still use them, and unchanged
// sizes give the same fonts again
void ForgetUiFonts();
