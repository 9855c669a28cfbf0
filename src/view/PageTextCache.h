// PageTextCache: the text of every page of one document, extracted from the
// engine once (one rectangle per UTF-16 unit) and kept for the life of the
// cache. The UI, render and find threads all read it. A page visited is
// kept however long the document stays open, so the rectangles are kept
// packed (PageBoxes).
//
// The lock covers the tables only, never an extraction: extracting a page
// waits for the engine's document, which a render may hold for a long time,
// and the UI thread must not wait behind it. A page is extracted by one
// thread at a time; until it is in, it is "not ready".
#pragma once

#include "engines/DocumentHold.h"
#include "engines/EngineBase.h"
#include "view/PageBoxes.h"

class PageTextCache {
  public:
    // engine is borrowed and must outlive the cache
    explicit PageTextCache(EngineBase* engine);
    ~PageTextCache();
    PageTextCache(const PageTextCache&) = delete;
    PageTextCache& operator=(const PageTextCache&) = delete;

    // the page's text is in (never waits)
    bool HasTextForPage(int pageNo);
    // Extracts on first use. When another thread extracts the page right
    // now, waits for it rather than extracting twice. May wait for the
    // engine: for the render and find threads. The text and the boxes'
    // block stay valid until the cache is destroyed; a page without text
    // gives "" and length 0 (and no boxes). Null for an invalid page.
    const WCHAR* GetTextForPage(int pageNo, int* lenOut = nullptr, PageBoxes* boxesOut = nullptr);
    // As GetTextForPage, but never waits: a page being extracted elsewhere,
    // or whose document another thread (a render) holds, gives null (not
    // ready, ask again later). For the UI thread.
    const WCHAR* GetTextUnlessBusy(int pageNo, int* lenOut = nullptr, PageBoxes* boxesOut = nullptr);

    // As GetTextForPage, but every wait (for another thread's extraction,
    // for the engine's document) asks stop now and then: null once it says
    // so, and the page is left to be extracted later. For the find thread.
    const WCHAR* GetTextUnlessStopped(int pageNo, const StopWaitingFn& stop, int* lenOut = nullptr);

    // the bytes the page records hold, the table of records included
    i64 BytesUsed();

    // the time GetTextUnlessBusy waited for the tables, which no extraction
    // holds; written by the UI thread only, for tests
    double uiLockWaitMs = 0;

  private:
    // one page's text as kept: text is null until the page is extracted
    struct KeptText {
        WCHAR* text;
        PackedPageBoxes* boxes;
        int len;
    };
    enum class Wait { ForOthers, NotForOthers };
    // enters the lock on the UI thread, adding any wait to uiLockWaitMs
    void EnterCountingUiWait();
    const WCHAR* GetText(int pageNo, Wait wait, const StopWaitingFn& stop, int* lenOut, PageBoxes* boxesOut);
    static KeptText Keep(PageText& pt);
    // runs without the lock; stores the page under it. False when stop said
    // so before the text came: nothing stored.
    bool Extract(int pageNo, const StopWaitingFn& stop);

    EngineBase* engine = nullptr;
    int nPages = 0;
    // nPages records, index pageNo - 1; a record is written once, under the
    // lock, and never changes after
    KeptText* texts = nullptr;
    // nPages flags: a thread extracts the page right now
    bool* extracting = nullptr;
    // bytes the records hold (BytesUsed)
    i64 bytesUsed = 0;
    // guards texts, extracting and bytesUsed; never held during extraction
    CRITICAL_SECTION access;
    // signalled whenever an extraction ends
    CONDITION_VARIABLE extracted;
};

// The characters of a page's text that lie in region (page coordinates),
// each at least a third inside it, its lines ending in "\r\n"; boxes holds
// one box per character. Null for a page without text. The caller frees it.
char* PageTextInRegion(const WCHAR* text, int len, const PageBoxes& boxes, RectF region);
