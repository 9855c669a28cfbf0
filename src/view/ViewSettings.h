// The settings the view reads: the loaded settings, or their defaults while
// no settings file has been loaded (tools, tests, early start-up).
#pragma once

#include "core/SettingsStructs.h"

// never null; UI thread
GlobalPrefs* ViewSettings();
