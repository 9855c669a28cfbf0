#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/Log.h"
#include "base/StartupSteps.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "view/ViewSettings.h"
#include "core/Translations.h"
#include "ui/chrome/Caption.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/chrome/DarkModeKit.h"
#include "ui/chrome/Theme.h"
#include "ui/chrome/WindowChrome.h"
#include "ui/commands/CommandOps.h"
#include "ui/commands/CustomCommands.h"
#include "ui/frame/Frame.h"
#include "ui/menus/Menus.h"
#include "ui/panels/Sidebar.h"
#include "ui/services/Language.h"
#include "ui/toolbar/Toolbar.h"
#include "ui/menus/CommandIds.h"
#include "ui/notifications/Notifications.h"

namespace {

// the hooks set before ours still run: other areas follow the settings too
void (*gPrevAfterLoad)(GlobalPrefs* prefs) = nullptr;
void (*gPrevBeforeFree)() = nullptr;

void ThemesAfterLoad(GlobalPrefs* prefs) {
    if (gPrevAfterLoad) {
        gPrevAfterLoad(prefs);
    }
    LoadThemes(prefs);
    ApplyPrefsTheme(prefs);
}

void (*gPrevAfterReload)(const char* prevLang, bool prevShowToolbar) = nullptr;
// ShowMenubar of the settings before a reload
bool gPrevShowMenubar = true;

void ShowMenuBar(MainWindow* win, bool shown) {
    bool attached = win->menu && GetMenu(win->hwndFrame) == win->menu;
    if (win->menu && attached != shown) {
        ToggleMenuBar(win, shown);
    }
}

// The settings file was changed from outside: the windows follow the keys
// that shape them.
void WindowsAfterReload(const char* prevLang, bool prevShowToolbar) {
    if (gPrevAfterReload) {
        gPrevAfterReload(prevLang, prevShowToolbar);
    }
    GlobalPrefs* prefs = gGlobalPrefs;
    if (!prefs) {
        return;
    }
    // the reload took the new language already; its texts are shown here
    if (!str::Eq(prevLang, prefs->UiLanguage)) {
        RelabelWindowsForLanguage();
    }
    for (MainWindow* win : gWindows) {
        // Made anew after every load, shown or hidden as the file says: its
        // size and the buttons of Shortcuts follow the file, and those
        // buttons' commands were made anew with new ids. What it showed of
        // the tab (page box, count, find text) comes back.
        ReCreateToolbar(win);
        // a tab's name, and so its frame's title, may follow the file
        // (FullPathInTitle)
        for (WindowTab* tab : win->tabs) {
            tab->UpdateFrameTitle(false);
        }
        if (WindowTab* tab = win->CurrentTab(); tab && tab->frameTitle) {
            HwndSetText(win->hwndFrame, tab->frameTitle);
        }
        SyncTabStrip(win);
        if (prefs->ShowMenubar != gPrevShowMenubar) {
            ShowMenuBar(win, prefs->ShowMenubar);
        }
        UpdateFavoritesTree(win);
        UpdateTreeCtrlColors(win);
    }
    UpdateDocumentColors();
    RerenderAllWindows();
}

void ThemesBeforeFree() {
    if (gPrevBeforeFree) {
        gPrevBeforeFree();
    }
    if (gGlobalPrefs) {
        gPrevShowMenubar = gGlobalPrefs->ShowMenubar;
    }
    // the user's themes belong to the settings about to be freed
    FreeThemes();
}

// one command per theme, for the Theme menu and the palette; 0 when the
// custom ids are used up
int MakeThemeCommand(const char* themeName, const char* displayName) {
    CustomCommand* cmd = CreateCustomCommand(themeName, CmdSetTheme, NewStringArg("theme", themeName));
    if (!cmd) {
        return 0;
    }
    SetCommandNameAndShortcut(cmd, displayName, nullptr);
    return cmd->id;
}

} // namespace

// The theme commands are named when the settings are loaded, in the
// language of that moment; a new language names them again.
void RenameThemeCommandsForLanguage() {
    int first = FirstThemeCmdId();
    for (int id = first; first != 0 && id <= LastThemeCmdId(); id++) {
        CustomCommand* cmd = FindCustomCommand(id);
        const char* theme = GetCommandStringArg(cmd, "theme", nullptr);
        if (cmd && cmd->origId == CmdSetTheme && theme) {
            char* name = str::Format(GetTranslation("Set theme '%s'"), theme);
            SetCommandNameAndShortcut(cmd, name, nullptr);
            str::Free(name);
        }
    }
}

namespace {

// only the commands the theme list made: a shortcut of the user's own that
// sets a theme is a command of the settings and stays
void DropThemeCommands() {
    int first = FirstThemeCmdId();
    if (first != 0) {
        FreeCustomCommandsFor(CmdSetTheme, first, LastThemeCmdId());
    }
}

// the custom commands were made again: the theme commands with them, in
// their place after the zoom levels
void ThemesWithCommands(GlobalPrefs* prefs) {
    LoadThemes(prefs);
}

} // namespace

bool InitializeWindowChrome() {
    InstallThemeColorHooks();
    // without the kit dialogs keep the system look; the program still works
    InitDarkModeKit();
    gCreateThemeCommand = MakeThemeCommand;
    gDropThemeCommands = DropThemeCommands;
    gAddThemeCommandsHook = ThemesWithCommands;
    if (gSettingsHooks.afterLoad != ThemesAfterLoad) {
        gPrevAfterLoad = gSettingsHooks.afterLoad;
        gSettingsHooks.afterLoad = ThemesAfterLoad;
        gPrevBeforeFree = gSettingsHooks.beforeFree;
        gSettingsHooks.beforeFree = ThemesBeforeFree;
        gPrevAfterReload = gSettingsHooks.afterReload;
        gSettingsHooks.afterReload = WindowsAfterReload;
    }
    if (gGlobalPrefs) {
        LoadThemes(gGlobalPrefs);
        ApplyPrefsTheme(gGlobalPrefs);
    }
    if (!RegisterCaptionWndClass()) {
        log("InitializeWindowChrome: the caption class could not be registered\n");
        return false;
    }
    return true;
}

void CreateWindowChrome(MainWindow* win) {
    bool tabsInCaption = ViewSettings()->UseTabs;
    if (tabsInCaption) {
        // first, so that the strip is made in it
        CreateCaption(win);
    }
    CreateTabsCtrl(win);
    NoteStartupStep("frame: tab strip made");
    if (tabsInCaption) {
        SetTabsInTitlebar(win, true);
    }
    ShowQueuedWarnings(win->hwndCanvas);
}
