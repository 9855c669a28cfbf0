// PageTextCache: the text of every page of one document, extracted from the
// engine once (one rectangle per UTF-16 unit) and kept for the life of the
// cache. The UI, render and find threads all read it.
#pragma once

#include "engines/EngineBase.h"

class PageTextCache {
  public:
    // engine is borrowed and must outlive the cache
    explicit PageTextCache(EngineBase* engine);
    ~PageTextCache();
    PageTextCache(const PageTextCache&) = delete;
    PageTextCache& operator=(const PageTextCache&) = delete;

    // read without the lock: may say no for a page being extracted right now
    bool HasTextForPage(int pageNo);
    // Extracts on first use (under the lock, so a page is extracted once).
    // The text and coords stay valid until the cache is destroyed; a page
    // without text gives "" and length 0. Null for an invalid page.
    const WCHAR* GetTextForPage(int pageNo, int* lenOut = nullptr, Rect** coordsOut = nullptr);

  private:
    EngineBase* engine = nullptr;
    int nPages = 0;
    // nPages records, index pageNo - 1
    PageText* texts = nullptr;
    // bookkeeping of bytes held; only informative
    i64 bytesUsed = 0;
    // the only lock of the cache, held while a page is extracted
    CRITICAL_SECTION access;
};
