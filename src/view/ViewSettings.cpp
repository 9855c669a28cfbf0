#include "view/ViewSettings.h"

#include "core/GlobalPrefs.h"

GlobalPrefs* ViewSettings() {
    if (gGlobalPrefs) {
        return gGlobalPrefs;
    }
    // made once and kept for the life of the process
    static GlobalPrefs* defaults = ParseGlobalPrefs("");
    return defaults;
}
