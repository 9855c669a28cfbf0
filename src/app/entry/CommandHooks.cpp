// After every settings load the custom commands are made again from the
// new settings, and the accelerator tables with their shortcuts. What the
// settings hold that cannot be used is shown in the window.
#include "base/BaseUtil.h"
#include "core/SettingsFile.h"
#include "app/entry/Entry.h"
#include "ui/commands/Accelerators.h"
#include "ui/commands/CustomCommands.h"
#include "ui/notifications/Notifications.h"

static void (*gPrevAfterLoad)(GlobalPrefs* prefs) = nullptr;

static void RebuildCommandsAfterLoad(GlobalPrefs* prefs) {
    if (gPrevAfterLoad) {
        gPrevAfterLoad(prefs);
    }
    RebuildCustomCommands(prefs);
    // built again on first use, with the new shortcuts
    DestroyAcceleratorTables();
}

// over the first window, or once it is made (the first load runs before it)
static void ShowCommandWarningInWindow(const char* msg) {
    ShowOrQueueWarning("%s", msg);
}

void InstallCommandHooks() {
    gShowWarningHook = ShowCommandWarningInWindow;
    gSettingsHooks.showWarning = ShowOrQueueStandingWarning;
    if (gSettingsHooks.afterLoad == RebuildCommandsAfterLoad) {
        return;
    }
    gPrevAfterLoad = gSettingsHooks.afterLoad;
    gSettingsHooks.afterLoad = RebuildCommandsAfterLoad;
}
