// Reading the string values that tell where other programs (and an
// installed copy of this one) live.
#pragma once

#include "base/BaseUtil.h"

// A string value (REG_SZ or REG_EXPAND_SZ, expanded) of key under
// HKEY_LOCAL_MACHINE, else under HKEY_CURRENT_USER; null when neither has
// it. valueName null: the key's default value. Thread's temporary allocator.
char* ReadRegValueMachineOrUserTemp(const char* key, const char* valueName);
