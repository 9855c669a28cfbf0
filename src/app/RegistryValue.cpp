/*
 * Reads registry strings through a fixed stack buffer and hands them back as temporary UTF-8 text,
 * asking the machine's hive before the user's.
 */
#include "app/RegistryValue.h"

#include "base/StrConv.h"
#include "base/TempAllocator.h"

// values longer than this are no paths
constexpr DWORD kMaxRegValueBytes = 32 * 1024;

static char* ReadRegValueTemp(HKEY root, const char* key, const char* valueName) {
    WCHAR buf[kMaxRegValueBytes / sizeof(WCHAR)];
    DWORD cb = sizeof(buf);
    const WCHAR* name = valueName ? ToWStrTemp(valueName) : nullptr;
    // RegGetValueW expands REG_EXPAND_SZ itself and ends the text with a null, so buf can be
    // converted as it is.
    LSTATUS res = RegGetValueW(root, ToWStrTemp(key), name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, buf, &cb);
    if (res != ERROR_SUCCESS) {
        return nullptr;
    }
    return ToUtf8Temp(buf);
}

char* ReadRegValueMachineOrUserTemp(const char* key, const char* valueName) {
    char* s = ReadRegValueTemp(HKEY_LOCAL_MACHINE, key, valueName);
    return s ? s : ReadRegValueTemp(HKEY_CURRENT_USER, key, valueName);
}
