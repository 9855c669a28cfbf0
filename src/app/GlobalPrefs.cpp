/*
 * Defines the shared settings pointer, which is null until assigned.
 */
#include "app/GlobalPrefs.h"

GlobalPrefs* gGlobalPrefs = nullptr;
