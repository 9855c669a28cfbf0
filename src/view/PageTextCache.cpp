#include "view/PageTextCache.h"

#include "base/StrUtil.h"
#include "base/Timing.h"

// rough per-page and per-character costs of the records, for bytesUsed
constexpr int kBytesPerPage = 20;
constexpr int kBytesPerChar = 18;

PageTextCache::PageTextCache(EngineBase* engine) : engine(engine) {
    nPages = engine ? engine->PageCount() : 0;
    if (nPages < 0) {
        nPages = 0;
    }
    texts = (PageText*)calloc(nPages > 0 ? nPages : 1, sizeof(PageText));
    extracting = (bool*)calloc(nPages > 0 ? nPages : 1, sizeof(bool));
    if (!texts || !extracting) {
        nPages = 0;
    }
    bytesUsed = (i64)nPages * kBytesPerPage;
    InitializeCriticalSection(&access);
    InitializeConditionVariable(&extracted);
}

PageTextCache::~PageTextCache() {
    EnterCriticalSection(&access);
    for (int i = 0; i < nPages; i++) {
        texts[i].Free();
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
    bool has = texts[pageNo - 1].text != nullptr;
    LeaveCriticalSection(&access);
    return has;
}

const WCHAR* PageTextCache::GetTextForPage(int pageNo, int* lenOut, Rect** coordsOut) {
    return GetText(pageNo, Wait::ForOthers, StopWaitingFn(), lenOut, coordsOut);
}

// the extraction tries the document once: the UI thread asks again later
static bool StopAtOnce() {
    return true;
}

const WCHAR* PageTextCache::GetTextUnlessBusy(int pageNo, int* lenOut, Rect** coordsOut) {
    return GetText(pageNo, Wait::NotForOthers, MkFnCallback(StopAtOnce), lenOut, coordsOut);
}

const WCHAR* PageTextCache::GetTextUnlessStopped(int pageNo, const StopWaitingFn& stop, int* lenOut) {
    return GetText(pageNo, Wait::ForOthers, stop, lenOut, nullptr);
}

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
        WakeAllConditionVariable(&extracted);
        return false;
    }
    if (!pt.text) {
        // remembered as empty so that the engine is not asked again
        free(pt.coords);
        pt.coords = nullptr;
        pt.text = str::Dup(L"");
        pt.len = 0;
    }
    EnterCriticalSection(&access);
    texts[pageNo - 1] = pt;
    extracting[pageNo - 1] = false;
    bytesUsed += (i64)kBytesPerChar * pt.len + kBytesPerChar;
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
    uiLockWaitMs += ElapsedMs(start);
}

const WCHAR* PageTextCache::GetText(int pageNo, Wait wait, const StopWaitingFn& stop, int* lenOut,
                                    Rect** coordsOut) {
    if (lenOut) {
        *lenOut = 0;
    }
    if (coordsOut) {
        *coordsOut = nullptr;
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
    while (!texts[i].text) {
        if (!extracting[i]) {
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
        if (stop.Call()) {
            LeaveCriticalSection(&access);
            return nullptr;
        }
        SleepConditionVariableCS(&extracted, &access, kBusyDocumentPollMs);
    }
    const PageText& pt = texts[i];
    if (lenOut) {
        *lenOut = pt.len;
    }
    if (coordsOut) {
        *coordsOut = pt.coords;
    }
    const WCHAR* text = pt.text;
    LeaveCriticalSection(&access);
    return text;
}
