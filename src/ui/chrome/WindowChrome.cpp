#include "app/GlobalPrefs.h"
#include "app/startup/SettingsFile.h"
#include "base/Log.h"
#include "view/ViewSettings.h"
#include "ui/chrome/Caption.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/chrome/Theme.h"
#include "ui/chrome/WindowChrome.h"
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

void ThemesBeforeFree() {
    if (gPrevBeforeFree) {
        gPrevBeforeFree();
    }
    // the user's themes belong to the settings about to be freed
    FreeThemes();
}

} // namespace

bool InitializeWindowChrome() {
    InstallThemeColorHooks();
    if (gSettingsHooks.afterLoad != ThemesAfterLoad) {
        gPrevAfterLoad = gSettingsHooks.afterLoad;
        gSettingsHooks.afterLoad = ThemesAfterLoad;
        gPrevBeforeFree = gSettingsHooks.beforeFree;
        gSettingsHooks.beforeFree = ThemesBeforeFree;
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
    CreateTabsCtrl(win);
    if (ViewSettings()->UseTabs) {
        SetTabsInTitlebar(win, true);
    }
    ShowQueuedWarnings(win->hwndCanvas);
}
