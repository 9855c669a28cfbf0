/*
 * Finds RCDATA resources in the program's own executable and hands them out as a heap copy the
 * caller frees, or as a direct pointer remembered in a DataResourceCache.
 */
#include "base/DataResource.h"

#include "base/Log.h"

ByteSlice LoadDataResource(int resId) {
    HMODULE exe = GetModuleHandleW(nullptr);
    HRSRC resSrc = FindResourceW(exe, MAKEINTRESOURCEW(resId), RT_RCDATA);
    if (ReportIf(!resSrc)) {
        return {};
    }
    HGLOBAL res = LoadResource(exe, resSrc);
    if (ReportIf(!res)) {
        return {};
    }
    const u8* resData = (const u8*)LockResource(res);
    if (ReportIf(!resData)) {
        return {};
    }
    DWORD size = SizeofResource(exe, resSrc);
    u8* copy = (u8*)malloc((size_t)size + 1);
    if (!copy) {
        logf("LoadDataResource: no memory for %u bytes\n", (unsigned)size);
        return {};
    }
    memcpy(copy, resData, size);
    // The extra zero is not counted in the slice's size but ends the data as a C string.
    copy[size] = 0;
    return ByteSlice(copy, size);
}

bool LockDataResource(int resId, DataResourceCache* cache) {
    // 0 means not looked up yet and -1 not found, so a missing resource is searched for once per
    // cache.
    if (cache->size != 0) {
        return cache->size != -1;
    }
    HMODULE exe = GetModuleHandleW(nullptr);
    HRSRC resSrc = FindResourceW(exe, MAKEINTRESOURCEW(resId), RT_RCDATA);
    HGLOBAL res = resSrc ? LoadResource(exe, resSrc) : nullptr;
    const u8* data = res ? (const u8*)LockResource(res) : nullptr;
    if (!data) {
        logf("LockDataResource: resource %d not found\n", resId);
        cache->size = -1;
        return false;
    }
    // Points into the loaded executable, so it must not be written to or freed.
    cache->data = data;
    cache->size = SizeofResource(exe, resSrc);
    return true;
}
