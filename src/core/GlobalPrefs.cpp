/*
 * Defines the one global settings pointer, null until a load fills it.
 */
#include "core/GlobalPrefs.h"

GlobalPrefs* gGlobalPrefs = nullptr;
