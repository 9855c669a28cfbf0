// The program's settings record: null until the settings file is loaded at
// start-up, then alive until exit. Read it on the UI thread.
#pragma once

#include "core/SettingsStructs.h"

extern GlobalPrefs* gGlobalPrefs;
