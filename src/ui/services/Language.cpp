// The language switch.
#include "base/BaseUtil.h"
#include "base/StrUtil.h"
#include "app/GlobalPrefs.h"
#include "app/Translations.h"
#include "app/startup/SettingsFile.h"
#include "ui/frame/MainWindow.h"
#include "ui/frame/RtlLayout.h"
#include "ui/menus/Menus.h"
#include "ui/services/Language.h"
#include "ui/toolbar/Toolbar.h"

void SetCurrentLanguage(const char* code) {
    if (!code) {
        return;
    }
    if (gGlobalPrefs) {
        str::ReplaceWithCopy(&gGlobalPrefs->UiLanguage, code);
    }
    SetCurrentLangByCode(code);
}

bool ChangeLanguage(const char* code) {
    if (!code || str::Eq(code, GetCurrentLangCode())) {
        return false;
    }
    SetCurrentLanguage(code);
    for (MainWindow* win : gWindows) {
        RebuildMenuBar(win);
        UpdateToolbarButtonsToolTips(win);
        if (WindowTab* tab = win->CurrentTab()) {
            tab->UpdateFrameTitle(false);
        }
        UpdateRtlLayout(win);
        win->RedrawAll(true);
    }
    SaveSettings();
    return true;
}
