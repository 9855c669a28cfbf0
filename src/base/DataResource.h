// Raw data resources (RT_RCDATA) of the executable, addressed by a 16-bit id:
// the translations text, the installer payload, the manual archive.
#pragma once

#include "base/ByteSlice.h"

// A heap copy of the resource, followed by a zero byte that the size does not
// count; the caller frees d. Empty (after a soft assertion) when the
// resource cannot be found, loaded or locked.
ByteSlice LoadDataResource(int resId);

// Where a resource was found, kept by the caller so that each resource is
// looked up once. size 0: not looked up yet; -1: looked up and missing.
struct DataResourceCache {
    const u8* data = nullptr;
    i64 size = 0;
};
// the resource's bytes in the cache (mapped for the process's lifetime);
// false when it is missing, now or at an earlier call
bool LockDataResource(int resId, DataResourceCache* cache);
