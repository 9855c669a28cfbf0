// Themes: the named colour sets every window paints with (twelve built in,
// more from the settings key Themes), the current selection, the colour
// functions painting code calls, and the refresh of the windows after a
// change. UI thread only.
#pragma once

#include "base/BaseUtil.h"

struct Theme;
struct GlobalPrefs;

constexpr int kBuiltInThemeCount = 12;
// the colour a theme colour whose text does not parse paints in
constexpr COLORREF kThemeFallbackColor = RGB(255, 0, 0);

// The command table makes one custom command per theme through this hook
// (null: no commands); it returns the command's id.
extern int (*gCreateThemeCommand)(const char* themeName, const char* displayName);
// drops the commands made through gCreateThemeCommand before a new list
// makes its own
extern void (*gDropThemeCommands)();

// Rebuilds the theme list: the built-in themes, then the user's themes of
// prefs (an unnamed one is skipped with a warning). The current index
// survives when still in the list, else 0.
void LoadThemes(GlobalPrefs* prefs);
// The first theme takes MainWindowBackground, then Theme is selected by
// name. Windows are refreshed only when the theme or one of its colours
// changed; true when they were.
bool ApplyPrefsTheme(GlobalPrefs* prefs);
// case-insensitive; no match selects the first theme and rewrites Theme
void SelectThemeByName(const char* name);
// an index outside the list selects the first theme
void SetTheme(int themeIdx);
void SelectNextTheme();
// a theme command's id: the theme of that index; false for another id
bool SetThemeByCmdId(int cmdId);
void FreeThemes();

int ThemeCount();
int CurrentThemeIndex();
const char* ThemeName(int themeIdx);
int FirstThemeCmdId();
int LastThemeCmdId();
int CurrentThemeCmdId();
bool IsFirstThemeActive();

COLORREF ThemeControlBackgroundColor();
COLORREF ThemeWindowBackgroundColor();
COLORREF ThemeBackgroundColor();
COLORREF ThemeWindowTextColor();
COLORREF ThemeWindowLinkColor();
COLORREF ThemeDisabledTextColor();
COLORREF ThemeNotificationBackgroundColor();
COLORREF ThemeNotificationTextColor();
COLORREF ThemeNotificationHighlightBackgroundColor();
COLORREF ThemeNotificationHighlightTextColor();
COLORREF ThemeNotificationProgressColor();
bool ThemeNeedsOwnerDraw();

// darker for a light colour, lighter for a dark one
COLORREF ShiftLightness(COLORREF c, int amount);
// the page colours of fixed-page documents; returns the text colour
COLORREF GetFixedPageUiColors(COLORREF* bgOut);
// The render cache maps rendered pages to the current page colours; when
// they changed, every window renders again. False when nothing changed.
bool UpdateDocumentColors();

// Repaints every frame window with the current colours. Other areas of the
// window (toolbar, panes) add theirs with AddThemeChangeListener.
void UpdateAllWindowsForTheme();
void AddThemeChangeListener(void (*onThemeChanged)());
// how often UpdateAllWindowsForTheme ran (tests see whether a reload
// refreshed the windows)
int ThemeRefreshCount();
// sets the toolkit's colour hooks to the theme colours
void InstallThemeColorHooks();
