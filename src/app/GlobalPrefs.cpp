#include "app/GlobalPrefs.h"

static GlobalPrefs gDefaultPrefs;

GlobalPrefs* gGlobalPrefs = &gDefaultPrefs;
