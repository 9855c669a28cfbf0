// The language switch: every open window shows its texts anew in the
// language just chosen.
#include "base/BaseUtil.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "core/SettingsFile.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/chrome/WindowChrome.h"
#include "ui/frame/Frame.h"
#include "ui/frame/MainWindow.h"
#include "ui/frame/RtlLayout.h"
#include "ui/menus/FrameMenuHooks.h"
#include "ui/menus/Menus.h"
#include "ui/services/Language.h"
#include "ui/toolbar/Toolbar.h"

namespace {

void SetPaneTitle(LabelWithCloseWnd* label, const char* english) {
    if (label) {
        label->SetLabel(GetTranslation(english));
    }
}

// The texts a frame took from the translations when they were made: the
// menu bar, the toolbar's labels and tooltips, the sidebar's pane titles and
// the tab titles. The home page and the caption translate as they paint.
void UpdateWindowTexts(MainWindow* win) {
    for (WindowTab* tab : win->tabs) {
        tab->UpdateFrameTitle(false);
    }
    if (WindowTab* tab = win->CurrentTab(); tab && tab->frameTitle) {
        HwndSetText(win->hwndFrame, tab->frameTitle);
    }
    // the menu bar, the page box with its label and page count
    if (win->menu) {
        RebuildMenuBar(win);
    }
    MenusOnUiForCurrentTab(win);
    UpdateToolbarButtonsToolTips(win);
    UpdateToolbarFindText(win);
    SetPaneTitle(win->tocLabelWithClose, "Bookmarks");
    SetPaneTitle(win->favLabelWithClose, "Favorites");
    SyncTabStrip(win);
    // labels of another length move what follows them
    RelayoutWindow(win);
}

} // namespace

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
    RelabelWindowsForLanguage();
    SaveSettings();
    return true;
}

void RelabelWindowsForLanguage() {
    // the menus and the palette list the theme commands by name
    RenameThemeCommandsForLanguage();
    for (MainWindow* win : gWindows) {
        // first: a change of direction makes the toolbar anew, whose texts
        // the next step fills in
        UpdateRtlLayout(win);
        UpdateWindowTexts(win);
        win->RedrawEverySurface();
    }
}
