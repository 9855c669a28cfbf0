/*
 * Prepares an embedded run in which a host window owns the viewer. SetupPluginMode checks the host
 * window and file, records the address in gPluginURL, and overrides flags and settings in place.
 * It then has ParsePluginUrlFragment read the start page and destination from that address.
 */
#include "app/startup/PluginMode.h"

#include "base/StrUtil.h"
#include "core/Permissions.h"
#include "core/SettingsStructs.h"
#include "app/startup/Flags.h"
#include "app/startup/StartupRun.h"
#include "core/DisplayMode.h"

void ParsePluginUrlFragment(const char* url, Flags& flags) {
    const char* hash = str::FindChar(url, '#');
    if (!hash) {
        return;
    }
    char* fragment = str::Dup(hash + 1);
    // Both separators work: "#page=3;nameddest=x" gives page 3 and destination "x".
    str::ReplaceCharsInPlace(fragment, ";", "&");
    StrVec parts;
    parts.Split(fragment, "&", true);
    str::Free(fragment);
    for (char* part : parts) {
        int page = 0;
        // atoi gives 0 for text that is no number, so "page=abc" leaves pageNumber as it was.
        if (str::StartsWith(part, "page=") && (page = atoi(part + 5)) > 0) {
            flags.pageNumber = page;
        } else if (str::StartsWith(part, "nameddest=") && part[10]) {
            str::ReplaceWithCopy(&flags.destName, part + 10);
        } else if (!str::FindChar(part, '=')) {
            // A part without "=" is itself a destination name, as in "#intro"; the last
            // destination wins.
            str::ReplaceWithCopy(&flags.destName, part);
        }
    }
}

bool SetupPluginMode(Flags& flags, GlobalPrefs* prefs) {
    if (!IsWindow(flags.pluginParent) || flags.fileNames.Size() == 0) {
        return false;
    }
    str::ReplaceWithCopy(&gPluginURL, flags.pluginURL ? flags.pluginURL : flags.fileNames.At(0));
    RestrictPolicies(Perm::SavePreferences | Perm::FullscreenAccess);
    flags.exitWhenDone = false;
    flags.reuseDdeInstance = false;
    prefs->ReuseInstance = false;
    prefs->UseTabs = false;
    prefs->ShowToolbar = true;
    prefs->EscToExit = false;
    prefs->ShowToc = false;
    prefs->ChmUI.UseFixedPageUI = true;
    // A display mode the user chose is kept, together with its zoom.
    if ((DisplayMode)prefs->defaultDisplayModeEnum == DisplayMode::Automatic) {
        prefs->defaultDisplayModeEnum = (int)DisplayMode::Continuous;
        prefs->defaultZoomFloat = kZoomFitWidth;
    }
    // Runs last, so a page in the address replaces one already in flags.
    ParsePluginUrlFragment(gPluginURL, flags);
    return true;
}
