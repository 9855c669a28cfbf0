// TextSearch: finds a text in the pages of one document and delivers each hit
// as its text selection. Whitespace differences after punctuation are
// ignored, typographic dashes and quotes match their plain forms, the search
// can be case sensitive and can require word boundaries. Driven by one find
// thread at a time, which is then its only user.
#pragma once

#include "base/FnCallback.h"
#include "view/TextSelection.h"

// Progress of a search. The search asks twice per step: first with
// wasCancelled pointing to a false flag, which the receiver sets to stop the
// search; then with wasCancelled null to report the page being searched.
struct FindProgress {
    int current = 0;
    int total = 0;
    bool* wasCancelled = nullptr;
};
using FindProgressCb = FnCallback<void(FindProgress*)>;

class TextSearch : public TextSelection {
  public:
    FindProgressCb progress;
    // owned
    WCHAR* findText = nullptr;
    // the start of findText located with the system's substring search; owned, may be null
    WCHAR* anchor = nullptr;
    int findPage = 0;
    // the page whose text is being read: what a wait for it tells the
    // receiver of the progress
    int readingPage = 0;
    int searchHitStartPage = 0;
    bool forward = true;
    bool caseSensitive = false;
    bool matchWordStart = false;
    bool matchWordEnd = false;
    // text of findPage, borrowed from the page-text cache
    const WCHAR* pageText = nullptr;
    // where in pageText the next search begins; always within 0 .. its length
    int findIndex = 0;
    // the find text as last given, owned
    WCHAR* lastText = nullptr;
    int nPages = 0;
    // true for a page known not to hold the text; cleared when the text or
    // the case sensitivity changes
    bool* findCache = nullptr;

    TextSearch(EngineBase* engine, PageTextCache* textCache);
    ~TextSearch() override;

    // one leading blank asks for a word start, one trailing blank for a word end
    void SetText(const WCHAR* text);
    void SetSensitive(bool sensitive);
    void SetDirection(bool forward);
    // the next FindNext starts right after this selection
    void SetLastResult(TextSelection* sel);
    // the first hit from page on, or null; the result is owned by the search
    TextSel* FindFirst(int page, const WCHAR* text);
    // the next hit in the current direction, or null; no wrap-around
    TextSel* FindNext();
    int GetCurrentPageNo() const;
    int GetSearchHitStartPageNo() const;

  private:
    // where a match ends: a page and a position in its text
    struct MatchEnd {
        int page = 0;
        int idx = 0;
    };

    void Clear();
    void ClearFindCache();
    bool AskToStop(int current);
    const WCHAR* PageTextUnlessCancelled(int pageNo, int* lenOut = nullptr);
    void ClampFindIndex();
    bool CharsMatch(WCHAR m, WCHAR t) const;
    bool MatchLen(const WCHAR* start, MatchEnd* end);
    const WCHAR* NextCandidate() const;
    bool FindTextInPage(int pageNo, MatchEnd* hit);
    bool FindStartingAtPage(int pageNo, MatchEnd* hit);
    void MoveToHitEnd(const MatchEnd& hit);
};
