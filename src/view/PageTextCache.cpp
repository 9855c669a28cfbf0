/*
 * Extracts a page's text on first request and keeps it, with its packed boxes, until the cache is
 * destroyed. The lock guards the kept texts, the extracting flags and the byte count, but it is
 * released while the engine works. The flag claims a page for one thread; others wait on the
 * condition variable, poll their stop callback or leave with null, as the caller chose.
 */
#include "view/PageTextCache.h"

#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/Timing.h"

namespace {

// overlap of a character with the region, as a share of the character's area
double CoveredShare(const Rect& ch, const Rect& region) {
    // Multiplied as doubles, so large boxes cannot overflow an int. A 10 x 20 character with a
    // strip 3 wide inside the region gives 60 / 200 = 0.3, which just counts; one without area
    // never does.
    double area = (double)ch.dx * (double)ch.dy;
    if (area <= 0) {
        return 0;
    }
    Rect isect = ch.Intersect(region);
    return (double)isect.dx * (double)isect.dy / area;
}

// a character counts when at least this share of it lies in the region
constexpr double kMinCoveredShare = 0.3;

} // namespace

char* PageTextInRegion(const WCHAR* text, int len, const PageBoxes& boxes, RectF region) {
    if (str::IsEmpty(text) || len <= 0) {
        return nullptr;
    }
    Rect r = region.ToEnclosingRect();
    WStr res;
    for (int i = 0; i < len; i++) {
        // A break is added only after kept text, so lines outside the region leave no blank ones:
        // "ab\ncd\nef" with "cd" outside becomes "ab\r\nef".
        if (text[i] == '\n') {
            if (!res.IsEmpty() && res.LastChar() != '\n') {
                res.Append(L"\r\n");
            }
        } else if (CoveredShare(boxes.At(i), r) >= kMinCoveredShare) {
            res.AppendChar(text[i]);
        }
    }
    return ToUtf8(res.Get(), res.Size());
}

PageTextCache::PageTextCache(EngineBase* engine) : engine(engine) {
    nPages = engine ? engine->PageCount() : 0;
    if (nPages < 0) {
        nPages = 0;
    }
    // At least one element is requested because calloc may return null for zero bytes, which would
    // look like a failure. After a real failure nPages is 0, so every page number is rejected
    // before the arrays are touched.
    texts = (KeptText*)calloc(nPages > 0 ? nPages : 1, sizeof(KeptText));
    extracting = (bool*)calloc(nPages > 0 ? nPages : 1, sizeof(bool));
    if (!texts || !extracting) {
        nPages = 0;
    }
    bytesUsed = (i64)nPages * (sizeof(KeptText) + sizeof(bool));
    InitializeCriticalSection(&access);
    InitializeConditionVariable(&extracted);
}

PageTextCache::~PageTextCache() {
    // Callers must be finished by now: the text pointers and boxes they were given end here.
    EnterCriticalSection(&access);
    for (int i = 0; i < nPages; i++) {
        free(texts[i].text);
        free(texts[i].boxes);
    }
    free(texts);
    texts = nullptr;
    free(extracting);
    extracting = nullptr;
    LeaveCriticalSection(&access);
    DeleteCriticalSection(&access);
}

bool PageTextCache::HasTextForPage(int pageNo) {
    if (ReportIf(pageNo < 1 || pageNo > nPages)) {
        return false;
    }
    EnterCriticalSection(&access);
    // Also true for a page remembered as empty, since its text is an empty string and not null.
    bool has = texts[pageNo - 1].text != nullptr;
    LeaveCriticalSection(&access);
    return has;
}

i64 PageTextCache::BytesUsed() {
    EnterCriticalSection(&access);
    i64 res = bytesUsed;
    LeaveCriticalSection(&access);
    return res;
}

const WCHAR* PageTextCache::GetTextForPage(int pageNo, int* lenOut, PageBoxes* boxesOut) {
    return GetText(pageNo, Wait::ForOthers, StopWaitingFn(), lenOut, boxesOut);
}

// the extraction tries the document once: the UI thread asks again later
static bool StopAtOnce() {
    return true;
}

const WCHAR* PageTextCache::GetTextUnlessBusy(int pageNo, int* lenOut, PageBoxes* boxesOut) {
    return GetText(pageNo, Wait::NotForOthers, MkFnCallback(StopAtOnce), lenOut, boxesOut);
}

const WCHAR* PageTextCache::GetTextUnlessStopped(int pageNo, const StopWaitingFn& stop, int* lenOut) {
    return GetText(pageNo, Wait::ForOthers, stop, lenOut, nullptr);
}

// Takes over the engine's text; its rectangles go packed. A page without
// text, or whose boxes cannot be kept, is remembered as empty so that the
// engine is not asked again.
PageTextCache::KeptText PageTextCache::Keep(PageText& pt) {
    KeptText kept{pt.text, nullptr, pt.len};
    if (pt.text && pt.len > 0) {
        kept.boxes = PackPageBoxes(pt.coords, pt.len);
    }
    free(pt.coords);
    pt = PageText();
    // Text with a length but no boxes is dropped whole, so a kept length always has boxes to
    // match. The empty string is non-null, which GetText takes as extracted.
    if (!kept.text || (kept.len > 0 && !kept.boxes)) {
        free(kept.text);
        kept = KeptText{str::Dup(L""), nullptr, 0};
    }
    return kept;
}

// Call without the lock and with the page's extracting flag already set; it returns without the
// lock too, with the flag cleared.
bool PageTextCache::Extract(int pageNo, const StopWaitingFn& stop) {
    PageText pt;
    bool done = true;
    if (stop.IsEmpty()) {
        pt = engine->ExtractPageText(pageNo);
    } else {
        done = ExtractPageTextUnlessStopped(engine, pageNo, stop, &pt);
    }
    if (!done) {
        EnterCriticalSection(&access);
        extracting[pageNo - 1] = false;
        LeaveCriticalSection(&access);
        // One condition variable serves all pages, so waking a single thread might reach one that
        // waits for another page. A waiter for this page can now take over the extraction.
        WakeAllConditionVariable(&extracted);
        return false;
    }
    KeptText kept = Keep(pt);
    EnterCriticalSection(&access);
    // Text and flag change under one lock; a waiter seeing the flag cleared before the text was
    // there would extract the page again.
    texts[pageNo - 1] = kept;
    extracting[pageNo - 1] = false;
    bytesUsed += (i64)(kept.len + 1) * sizeof(WCHAR) + (i64)PackedPageBoxesBytes(kept.boxes);
    LeaveCriticalSection(&access);
    WakeAllConditionVariable(&extracted);
    return true;
}

void PageTextCache::EnterCountingUiWait() {
    if (TryEnterCriticalSection(&access)) {
        return;
    }
    i64 start = TimeStampNow();
    EnterCriticalSection(&access);
    // Added only once the lock is held; an uncontended entry returns earlier without reading the
    // clock.
    uiLockWaitMs += ElapsedMs(start);
}

const WCHAR* PageTextCache::GetText(int pageNo, Wait wait, const StopWaitingFn& stop, int* lenOut,
                                    PageBoxes* boxesOut) {
    if (lenOut) {
        *lenOut = 0;
    }
    if (boxesOut) {
        *boxesOut = PageBoxes();
    }
    if (ReportIf(pageNo < 1 || pageNo > nPages)) {
        return nullptr;
    }
    int i = pageNo - 1;
    if (wait == Wait::NotForOthers) {
        EnterCountingUiWait();
    } else {
        EnterCriticalSection(&access);
    }
    // Checked again after each wake, which may concern another page or an extraction that was
    // stopped.
    while (!texts[i].text) {
        if (!extracting[i]) {
            // Claimed before the lock is released, so no second thread starts on the same page.
            extracting[i] = true;
            LeaveCriticalSection(&access);
            if (!Extract(pageNo, stop)) {
                return nullptr;
            }
            EnterCriticalSection(&access);
            continue;
        }
        if (wait == Wait::NotForOthers) {
            LeaveCriticalSection(&access);
            return nullptr;
        }
        if (stop.IsEmpty()) {
            SleepConditionVariableCS(&extracted, &access, INFINITE);
            continue;
        }
        // Runs with the lock held, so a slow callback holds up every other user of the cache.
        if (stop.Call()) {
            LeaveCriticalSection(&access);
            return nullptr;
        }
        // The timeout lets stop be asked again even when no extraction ends.
        SleepConditionVariableCS(&extracted, &access, kBusyDocumentPollMs);
    }
    const KeptText& kept = texts[i];
    if (lenOut) {
        *lenOut = kept.len;
    }
    if (boxesOut) {
        *boxesOut = PageBoxes(kept.boxes);
    }
    // Usable after unlocking, because a text once stored is not replaced before the destructor.
    const WCHAR* text = kept.text;
    LeaveCriticalSection(&access);
    return text;
}
