#include "view/PageTextCache.h"

#include "base/StrUtil.h"

// rough per-page and per-character costs of the records, for bytesUsed
constexpr int kBytesPerPage = 20;
constexpr int kBytesPerChar = 18;

PageTextCache::PageTextCache(EngineBase* engine) : engine(engine) {
    nPages = engine ? engine->PageCount() : 0;
    if (nPages < 0) {
        nPages = 0;
    }
    texts = (PageText*)calloc(nPages > 0 ? nPages : 1, sizeof(PageText));
    if (!texts) {
        nPages = 0;
    }
    bytesUsed = (i64)nPages * kBytesPerPage;
    InitializeCriticalSection(&access);
}

PageTextCache::~PageTextCache() {
    EnterCriticalSection(&access);
    for (int i = 0; i < nPages; i++) {
        texts[i].Free();
    }
    free(texts);
    texts = nullptr;
    LeaveCriticalSection(&access);
    DeleteCriticalSection(&access);
}

bool PageTextCache::HasTextForPage(int pageNo) {
    if (ReportIf(pageNo < 1 || pageNo > nPages)) {
        return false;
    }
    return texts[pageNo - 1].text != nullptr;
}

const WCHAR* PageTextCache::GetTextForPage(int pageNo, int* lenOut, Rect** coordsOut) {
    if (lenOut) {
        *lenOut = 0;
    }
    if (coordsOut) {
        *coordsOut = nullptr;
    }
    if (ReportIf(pageNo < 1 || pageNo > nPages)) {
        return nullptr;
    }
    EnterCriticalSection(&access);
    PageText& pt = texts[pageNo - 1];
    if (!pt.text) {
        pt = engine->ExtractPageText(pageNo);
        if (!pt.text) {
            // remembered as empty so that the engine is not asked again
            free(pt.coords);
            pt.coords = nullptr;
            pt.text = str::Dup(L"");
            pt.len = 0;
        }
        bytesUsed += (i64)kBytesPerChar * pt.len + kBytesPerChar;
    }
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
