// The theme list is rebuilt at every settings load: the built-in themes are
// parsed from their settings text, the user's themes are borrowed from the
// settings record (they live as long as it does).
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "core/Translations.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "toolkit/UiHooks.h"
#include "view/RenderCache.h"
#include "ui/canvas/Canvas.h"
#include "ui/chrome/Caption.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/chrome/DarkModeKit.h"
#include "ui/chrome/Theme.h"
#include "ui/menus/Menus.h"
#include "ui/panels/Sidebar.h"
#include "ui/toolbar/Toolbar.h"
#include "ui/frame/Frame.h"
#include "ui/notifications/Notifications.h"

// Keeps the list of colour themes and the current choice, and works out the colours that painting
// code asks for. LoadThemes must run first, since it fills the list and makes one command per
// theme; ApplyPrefsTheme then picks the theme the settings name. Later changes go through
// SetTheme, and both ways share SelectWithoutRefresh and UpdateAllWindowsForTheme. The colour
// functions look at the current theme on each call, so a new selection takes effect without being
// copied anywhere. The page colours take a separate path through UpdateDocumentColors, which
// compares them with the render cache.
int (*gCreateThemeCommand)(const char* themeName, const char* displayName) = nullptr;
void (*gDropThemeCommands)() = nullptr;

namespace {

// The order matters. Index 0 is the theme that ApplyPrefsTheme edits and that MainWindowBackground
// applies to, and GetFixedPageUiColors treats indexes 1 and 2 specially.
const char* kBuiltInThemesText = R"(Themes [
[
Name = Light
TextColor = #000000
BackgroundColor = #f2f2f2
ControlBackgroundColor = #ffffff
LinkColor = #0020a0
ColorizeControls = false
]
[
Name = Dark Classic
TextColor = #bac9d0
BackgroundColor = #263238
ControlBackgroundColor = #263238
LinkColor = #8aa3b0
ColorizeControls = true
]
[
Name = Darker
TextColor = #c3c3c6
BackgroundColor = #2d2d30
ControlBackgroundColor = #2d2d30
LinkColor = #9999a0
ColorizeControls = true
]
[
Name = Dark
TextColor = #F9FAFB
BackgroundColor = #000000
ControlBackgroundColor = #000000
LinkColor = #6B7280
ColorizeControls = true
]
[
Name = Dark background Bright text
TextColor = #ffffff
BackgroundColor = #2d2d30
ControlBackgroundColor = #2d2d30
LinkColor = #9999a0
ColorizeControls = true
]
[
Name = Solarized Light
TextColor = #212323
BackgroundColor = #fdf6e3
ControlBackgroundColor = #eee8d5
LinkColor = #9999a0
ColorizeControls = true
]
[
Name = Solarized Dark
TextColor = #839496
BackgroundColor = #002b36
ControlBackgroundColor = #073642
LinkColor = #268bd2
ColorizeControls = true
]
[
Name = Dracula
TextColor = #f8f8f2
BackgroundColor = #282a36
ControlBackgroundColor = #44475a
LinkColor = #8be9fd
ColorizeControls = true
]
[
Name = Nebula
TextColor = #CBE3E7
BackgroundColor = #100E23
ControlBackgroundColor = #1E1C31
LinkColor = #91DDFF
ColorizeControls = true
]
[
Name = Greeny
TextColor = #FDD085
BackgroundColor = #4F6232
ControlBackgroundColor = #1E3304
LinkColor = #A2E53B
ColorizeControls = true
]
[
Name = Choco
TextColor = #D7AD62
BackgroundColor = #2A1104
ControlBackgroundColor = #172736
LinkColor = #E8CD12
ColorizeControls = true
]
[
Name = Purpy
TextColor = #E2C3C3
BackgroundColor = #20222A
ControlBackgroundColor = #1E0126
LinkColor = #EFF0B8
ColorizeControls = true
]
]
)";

constexpr const char* kDefaultMainWindowBackground = "#80fff200";

ThemeDefinitions* gBuiltInThemes = nullptr; // owned
// The array holds pointers into two owners, gBuiltInThemes and the settings record, and must be
// emptied before either is freed.
SmallArray<Theme*> gThemes;                 // built-in first, then the user's
int gThemeCount = 0;
// Kept when the list is freed, so that LoadThemes can return to the same position.
int gCurrThemeIdx = 0;
Theme* gCurrTheme = nullptr;
Theme* gFirstTheme = nullptr;
// 0 means there are no theme commands. Otherwise the theme at index i is taken to have the id
// gFirstThemeCmdId + i, so the ids must be consecutive.
int gFirstThemeCmdId = 0;
int gLastThemeCmdId = 0;
int gCurrThemeCmdId = 0;
int gRefreshCount = 0;
SmallArray<void (*)()> gThemeListeners;

// what the windows were last painted with: a reload that leaves it alone
// leaves the windows alone
struct ThemeLook {
    // No selected theme has index -1, so a look that was never painted differs from every real one
    // and the first ApplyPrefsTheme refreshes the windows.
    int idx = -1;
    COLORREF text = 0;
    COLORREF bg = 0;
    COLORREF controlBg = 0;
    COLORREF link = 0;
    COLORREF windowBg = 0;
    bool colorize = false;
    bool operator==(const ThemeLook& o) const {
        // A colour added to the look has to be compared here and filled in by CurrentLook, or a
        // reload that changes only that colour leaves the windows in the old one.
        return idx == o.idx && text == o.text && bg == o.bg && controlBg == o.controlBg && link == o.link &&
               windowBg == o.windowBg && colorize == o.colorize;
    }
};
ThemeLook gLastPaintedLook;

// COLORREFs for GDI: the alpha byte of a settings colour must not reach it
COLORREF Opaque(COLORREF c) {
    return c & 0x00FFFFFF;
}

COLORREF ThemeColor(char* text, ParsedColor& parsed) {
    return Opaque(GetParsedCOLORREF(text, parsed, kThemeFallbackColor));
}

// The settings' MainWindowBackground when it differs from its default (an
// unparseable text counts as black); false when it is the default.
bool NonDefaultMainWindowBackground(GlobalPrefs* prefs, COLORREF* colOut) {
    // The default is parsed as well, so the comparison is between colours and not between
    // spellings of the text.
    ParsedColor def;
    def.Parse(kDefaultMainWindowBackground);
    ParsedColor* cur = GetParsedColor(prefs->MainWindowBackground, prefs->mainWindowBackgroundParsed);
    if (!cur->parsedOk) {
        *colOut = 0;
        return true;
    }
    // Compared before Opaque cuts the alpha byte: a colour that differs from the default only in
    // alpha still counts as the user's own.
    if (cur->col == def.col) {
        return false;
    }
    *colOut = Opaque(cur->col);
    return true;
}

// Takes the colours from the functions that painting uses, so a change of MainWindowBackground
// shows up here even when the theme index stays the same.
ThemeLook CurrentLook() {
    ThemeLook l;
    if (!gCurrTheme) {
        return l;
    }
    l.idx = gCurrThemeIdx;
    l.text = ThemeWindowTextColor();
    l.bg = ThemeBackgroundColor();
    l.controlBg = ThemeControlBackgroundColor();
    l.link = ThemeWindowLinkColor();
    l.windowBg = ThemeWindowBackgroundColor();
    l.colorize = gCurrTheme->ColorizeControls;
    return l;
}

void FreeThemeList() {
    // The pointers go before the themes they point to. The command ids are left alone, because the
    // hook that drops the old commands still reads them in LoadThemes.
    gThemes.Reset();
    if (gBuiltInThemes) {
        DeleteThemes(gBuiltInThemes);
        gBuiltInThemes = nullptr;
    }
    gThemeCount = 0;
    gCurrTheme = nullptr;
    gFirstTheme = nullptr;
}

void SelectWithoutRefresh(int themeIdx) {
    if (ReportIf((themeIdx < 0) || (themeIdx >= gThemeCount))) {
        themeIdx = 0;
    }
    if (gThemeCount == 0) {
        return;
    }
    gCurrThemeIdx = themeIdx;
    gCurrThemeCmdId = gFirstThemeCmdId ? gFirstThemeCmdId + themeIdx : 0;
    gCurrTheme = gThemes[themeIdx];
    if (gGlobalPrefs) {
        // The name is written back, so a setting that matched no theme ends up naming the one
        // really in use. The old text is replaced here; a caller must not use a pointer to it
        // afterwards.
        str::ReplaceWithCopy(&gGlobalPrefs->Theme, gCurrTheme->Name);
    }
}

} // namespace

void LoadThemes(GlobalPrefs* prefs) {
    FreeThemeList();
    gBuiltInThemes = ParseThemes(kBuiltInThemesText);
    if (ReportIf(!gBuiltInThemes || !gBuiltInThemes->Themes)) {
        return;
    }
    for (Theme* t : *gBuiltInThemes->Themes) {
        gThemes.Append(t);
    }
    if (prefs && prefs->Themes) {
        for (Theme* t : *prefs->Themes) {
            // A skipped theme takes up no index, so a position in gThemes can differ from the one
            // in prefs->Themes.
            if (str::IsEmpty(t->Name)) {
                // a theme nobody can pick by name or see in the menu
                ShowOrQueueWarning("%s", GetTranslation("Skipping a theme in 'Themes' because it has no Name"));
                continue;
            }
            gThemes.Append(t);
        }
    }
    gThemeCount = (int)gThemes.len;
    // The list may have become shorter: with 14 themes and index 13 selected, a reload that leaves
    // 13 themes falls back to 0. The choice by name follows in ApplyPrefsTheme.
    if (gCurrThemeIdx >= gThemeCount) {
        gCurrThemeIdx = 0;
    }
    gCurrTheme = gThemes[gCurrThemeIdx];
    gFirstTheme = gThemes[0];
    if (gCreateThemeCommand && gDropThemeCommands) {
        // the commands of the previous list go: a load never lists a theme twice
        gDropThemeCommands();
    }
    // Cleared only after the drop hook has run, since that hook finds the old commands through
    // these two ids.
    gFirstThemeCmdId = 0;
    gLastThemeCmdId = 0;
    for (int i = 0; i < gThemeCount && gCreateThemeCommand; i++) {
        const char* name = gThemes[i]->Name;
        char* displayName = str::Format(GetTranslation("Set theme '%s'"), name);
        int id = gCreateThemeCommand(name, displayName);
        str::Free(displayName);
        if (i == 0) {
            gFirstThemeCmdId = id;
        }
        gLastThemeCmdId = id;
    }
    gCurrThemeCmdId = gFirstThemeCmdId ? gFirstThemeCmdId + gCurrThemeIdx : 0;
}

bool ApplyPrefsTheme(GlobalPrefs* prefs) {
    if (!gFirstTheme || !prefs) {
        return false;
    }
    COLORREF col = 0;
    // The first theme is edited in place, so the other branch has to restore its original values
    // once the setting is back at its default.
    if (NonDefaultMainWindowBackground(prefs, &col)) {
        str::ReplaceWithCopy(&gFirstTheme->ControlBackgroundColor, SerializeColorTemp(col));
        gFirstTheme->ColorizeControls = true;
    } else {
        str::ReplaceWithCopy(&gFirstTheme->ControlBackgroundColor, "#ffffff");
        gFirstTheme->ColorizeControls = false;
    }
    // The parsed form belongs to the replaced text; without this reset the old colour could still
    // be returned.
    gFirstTheme->controlBackgroundColorParsed = ParsedColor();

    const char* name = prefs->Theme;
    int idx = -1;
    // The first match wins. A user's theme named "dark" is never found here, because the built-in
    // Dark comes before it; its command still reaches it by position.
    for (int i = 0; i < gThemeCount && idx < 0; i++) {
        if (str::EqI(gThemes[i]->Name, name)) {
            idx = i;
        }
    }
    // An empty name selects the first theme silently, an unknown one with a warning. The warning
    // has to come before the selection, which may replace the text name points to.
    if (idx < 0 && !str::IsEmpty(name)) {
        WarnInvalidValue("Theme", name);
    }
    SelectWithoutRefresh(idx < 0 ? 0 : idx);
    if (CurrentLook() == gLastPaintedLook) {
        // InvertColors or the page colours may have changed all the same
        UpdateDocumentColors();
        return false;
    }
    UpdateAllWindowsForTheme();
    return true;
}

void SelectThemeByName(const char* name) {
    for (int i = 0; i < gThemeCount; i++) {
        if (str::EqI(gThemes[i]->Name, name)) {
            SetTheme(i);
            return;
        }
    }
    SetTheme(0);
}

void SetTheme(int themeIdx) {
    // Unlike ApplyPrefsTheme, this refreshes the windows even if the theme is already the current
    // one.
    SelectWithoutRefresh(themeIdx);
    UpdateAllWindowsForTheme();
}

void SelectNextTheme() {
    if (gThemeCount > 0) {
        // Wraps around: with 12 themes, index 11 gives 12 % 12 = 0. The check above keeps the
        // divisor from being zero.
        SetTheme((gCurrThemeIdx + 1) % gThemeCount);
    }
}

bool SetThemeByCmdId(int cmdId) {
    // Without the test for 0, a command id of 0 would pass the range check when no theme commands
    // exist.
    if (gFirstThemeCmdId == 0 || cmdId < gFirstThemeCmdId || cmdId > gLastThemeCmdId) {
        return false;
    }
    // by position: two themes of the same name are still two commands
    SetTheme(cmdId - gFirstThemeCmdId);
    return true;
}

void FreeThemes() {
    FreeThemeList();
}

int ThemeCount() {
    return gThemeCount;
}

int CurrentThemeIndex() {
    return gCurrThemeIdx;
}

const char* ThemeName(int themeIdx) {
    // The returned name belongs to the theme and lasts only until the list is freed or rebuilt.
    if (themeIdx < 0 || themeIdx >= gThemeCount) {
        return nullptr;
    }
    return gThemes[themeIdx]->Name;
}

int FirstThemeCmdId() {
    return gFirstThemeCmdId;
}

int LastThemeCmdId() {
    return gLastThemeCmdId;
}

int CurrentThemeCmdId() {
    return gCurrThemeCmdId;
}

bool IsFirstThemeActive() {
    // Also true before any theme is loaded, as the index starts at 0.
    return gCurrThemeIdx == 0;
}

// --- colours; before the first settings load the first built-in theme's
// values answer

static Theme* Curr() {
    // Null again between FreeThemes and the next LoadThemes, while the index keeps its old value.
    // Callers therefore test this pointer and not the index.
    return gCurrTheme;
}

COLORREF ThemeControlBackgroundColor() {
    Theme* t = Curr();
    return t ? ThemeColor(t->ControlBackgroundColor, t->controlBackgroundColorParsed) : RGB(0xff, 0xff, 0xff);
}

COLORREF ThemeBackgroundColor() {
    Theme* t = Curr();
    return t ? ThemeColor(t->BackgroundColor, t->backgroundColorParsed) : RGB(0xf2, 0xf2, 0xf2);
}

COLORREF ThemeWindowBackgroundColor() {
    COLORREF col = 0;
    // MainWindowBackground counts only with the first theme; the others use their own background.
    if (IsFirstThemeActive() && gGlobalPrefs && NonDefaultMainWindowBackground(gGlobalPrefs, &col)) {
        return col;
    }
    return ThemeBackgroundColor();
}

COLORREF ThemeWindowTextColor() {
    Theme* t = Curr();
    return t ? ThemeColor(t->TextColor, t->textColorParsed) : RGB(0, 0, 0);
}

COLORREF ThemeWindowLinkColor() {
    Theme* t = Curr();
    return t ? ThemeColor(t->LinkColor, t->linkColorParsed) : RGB(0x00, 0x20, 0xa0);
}

COLORREF ThemeDisabledTextColor() {
    return ShiftLightness(ThemeWindowTextColor(), 127);
}

COLORREF ThemeNotificationBackgroundColor() {
    // Always adjusts by +10, whereas ShiftLightness picks the direction from the colour.
    return Opaque(AdjustLightness2(ThemeBackgroundColor(), 10));
}

COLORREF ThemeNotificationTextColor() {
    return ThemeWindowTextColor();
}

static bool ColorizeControls() {
    return Curr() && Curr()->ColorizeControls;
}

COLORREF ThemeNotificationHighlightBackgroundColor() {
    // The first theme normally takes the fixed colours below, but once MainWindowBackground is
    // set, ApplyPrefsTheme turns its ColorizeControls on and the shifted theme colours are used.
    if (ColorizeControls()) {
        return ShiftLightness(ThemeBackgroundColor(), 20);
    }
    return RGB(0xFF, 0xEE, 0x70);
}

COLORREF ThemeNotificationHighlightTextColor() {
    if (ColorizeControls()) {
        return ShiftLightness(ThemeWindowTextColor(), 20);
    }
    return RGB(0x8D, 0x08, 0x01);
}

COLORREF ThemeNotificationProgressColor() {
    return ThemeWindowLinkColor();
}

bool ThemeNeedsOwnerDraw() {
    return ColorizeControls() || (gGlobalPrefs && gGlobalPrefs->UIFontSize >= 9);
}

COLORREF ShiftLightness(COLORREF c, int amount) {
    // An amount of 20 becomes -20 for a light colour and +20 for a dark one, which moves both
    // towards the middle.
    float delta = IsLightColor(c) ? (float)-amount : (float)amount;
    return Opaque(AdjustLightness2(c, delta));
}

COLORREF GetFixedPageUiColors(COLORREF* bgOut) {
    COLORREF text = RGB(0, 0, 0);
    COLORREF bg = RGB(0xff, 0xff, 0xff);
    if (gGlobalPrefs) {
        FixedPageUI& ui = gGlobalPrefs->FixedPageUI;
        text = Opaque(GetParsedCOLORREF(ui.TextColor, ui.textColorParsed, RGB(0, 0, 0)));
        bg = Opaque(GetParsedCOLORREF(ui.BackgroundColor, ui.backgroundColorParsed, RGB(0xff, 0xff, 0xff)));
        if (ui.InvertColors) {
            // Inverting has three cases. Page colours set by the user are swapped; plain black on
            // white becomes white on black with the first theme, and takes the theme's text and
            // window background with any other.
            if (text != RGB(0, 0, 0) || bg != RGB(0xff, 0xff, 0xff)) {
                std::swap(text, bg);
            } else if (IsFirstThemeActive()) {
                text = RGB(0xff, 0xff, 0xff);
                bg = RGB(0, 0, 0);
            } else {
                text = ThemeWindowTextColor();
                bg = ThemeWindowBackgroundColor();
                // These are Dark Classic and Darker, by their place in the built-in list. Their
                // dark background is made lighter by 8, so the page differs from the window around
                // it.
                if (gCurrThemeIdx == 1 || gCurrThemeIdx == 2) {
                    bg = ShiftLightness(bg, 8);
                }
            }
        }
    }
    *bgOut = bg;
    return text;
}

bool UpdateDocumentColors() {
    if (!gRenderCache) {
        return false;
    }
    COLORREF bg = 0;
    COLORREF text = GetFixedPageUiColors(&bg);
    // Unchanged colours end here, which makes it cheap to call this after every settings load or
    // theme change.
    if (text == gRenderCache->textColor && bg == gRenderCache->backgroundColor) {
        return false;
    }
    // read by the render thread for the next page it renders; the pages
    // rendered with the old colours are dropped by the re-render
    gRenderCache->textColor = text;
    gRenderCache->backgroundColor = bg;
    for (MainWindow* win : gWindows) {
        if (win->AsFixed()) {
            MainWindowRerender(win, false);
        }
    }
    return true;
}

void UpdateAllWindowsForTheme() {
    gRefreshCount++;
    // Recorded on every refresh, including those from SetTheme, so the next ApplyPrefsTheme
    // compares with what the windows really show.
    gLastPaintedLook = CurrentLook();
    for (MainWindow* win : gWindows) {
        UpdateTreeCtrlColors(win);
        // menus built now take the theme's colours (or drop them)
        RebuildMenuBarWhenSafe(win, RebuildMenuBar);
        UpdateCaptionColors(win);
        UpdateToolbarColors(win);
        RepaintTabStrip(win);
        DarkModeThemeScrollBars(win->hwndCanvas);
        DarkModeThemeScrollBars(win->hwndThumbs);
        MainWindowRerender(win, true);
        // This only marks the frame, its border and all child windows for repainting. The painting
        // itself comes with later messages, normally after the listeners below have updated their
        // own colours.
        RedrawWindow(win->hwndFrame, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE);
    }
    for (auto fn : gThemeListeners) {
        fn();
    }
    UpdateDocumentColors();
}

void AddThemeChangeListener(void (*onThemeChanged)()) {
    // Listeners run in the order they were added, and one added twice runs twice per refresh.
    gThemeListeners.Append(onThemeChanged);
}

int ThemeRefreshCount() {
    return gRefreshCount;
}

void InstallThemeColorHooks() {
    // The hooks receive the functions and not colour values, so they need no update when the theme
    // changes.
    gToolkitUiHooks.controlBackgroundColor = ThemeControlBackgroundColor;
    gToolkitUiHooks.windowTextColor = ThemeWindowTextColor;
}
