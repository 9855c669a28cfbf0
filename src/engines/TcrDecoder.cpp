/*
 * Expands TCR text, in which each byte after the header and dictionary stands for one of 256
 * dictionary strings. The dictionary is read first as length-prefixed entries that point into the
 * input, then the output size is summed, and the text is built last. Results come from the temp
 * allocator, so callers do not free them. lenOut may be null and is set only when text is
 * returned.
 */
#include "engines/TcrDecoder.h"

#include "base/Atomic.h"
#include "base/Log.h"
#include "base/Str.h"
#include "base/StrTemp.h"
#include "base/TempAllocator.h"

constexpr size_t kTcrDictSize = 256;

char* DecodeTcr(const char* data, size_t len, size_t* lenOut) {
    size_t headerLen = sizeof(TCR_HEADER) - 1;
    ReportIf(!str::StartsWith(data, TCR_HEADER));
    if (len < headerLen) {
        return nullptr;
    }
    const char* dict[kTcrDictSize];
    size_t dictLen[kTcrDictSize];
    const char* curr = data + headerLen;
    const char* end = data + len;
    for (size_t i = 0; i < kTcrDictSize; i++) {
        // a dictionary cut short, even inside its last entry: not TCR after
        // all, the bytes are the text
        if (curr >= end || (size_t)(u8)*curr > (size_t)(end - curr - 1)) {
            if (lenOut) {
                *lenOut = len;
            }
            return str::DupTemp(data, len);
        }
        dictLen[i] = (u8)*curr++;
        dict[i] = curr;
        curr += dictLen[i];
    }

    // the size is known before anything is expanded
    size_t total = 0;
    for (const char* p = curr; p < end; p++) {
        total += dictLen[(u8)*p];
    }
    if (total > kMaxTcrTextSize) {
        logf("DecodeTcr: text of %d MB refused\n", (int)(total >> 20));
        return nullptr;
    }
    // Raised while the text is built, so a failed allocation can end in a null result. The
    // matching decrement must be reached on every path, hence no return in between.
    AtomicIntInc(&gAllowAllocFailure);
    Str text(total, GetTempAllocator());
    char* res = nullptr;
    bool ok = true;
    for (; curr < end && ok; curr++) {
        u8 c = (u8)*curr;
        ok = text.Append(dict[c], dictLen[c]);
    }
    if (ok) {
        if (lenOut) {
            *lenOut = text.Size();
        }
        res = text.StealData();
    }
    AtomicIntDec(&gAllowAllocFailure);
    return res;
}
