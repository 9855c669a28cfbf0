// After every settings load the custom commands are made again from the
// new settings, and the accelerator tables with their shortcuts.
#include "base/BaseUtil.h"
#include "core/SettingsFile.h"
#include "app/entry/Entry.h"
#include "ui/commands/Accelerators.h"
#include "ui/commands/CustomCommands.h"

static void (*gPrevAfterLoad)(GlobalPrefs* prefs) = nullptr;

static void RebuildCommandsAfterLoad(GlobalPrefs* prefs) {
    if (gPrevAfterLoad) {
        gPrevAfterLoad(prefs);
    }
    RebuildCustomCommands(prefs);
    // built again on first use, with the new shortcuts
    DestroyAcceleratorTables();
}

void InstallCommandHooks() {
    if (gSettingsHooks.afterLoad == RebuildCommandsAfterLoad) {
        return;
    }
    gPrevAfterLoad = gSettingsHooks.afterLoad;
    gSettingsHooks.afterLoad = RebuildCommandsAfterLoad;
}
