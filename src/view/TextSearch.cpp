#include "view/TextSearch.h"

#include <wctype.h>
#include <shlwapi.h>

#include "base/StrUtil.h"

// longest find text, in UTF-16 units
constexpr size_t kMaxFindTextLen = 0x7FFFFFFE;
// characters from here on (CJK and later) are not words separated by blanks
constexpr WCHAR kFirstCjkChar = 0x2E80;

static bool IsBlank(WCHAR c) {
    return iswspace(c) != 0;
}

// a word character of a script that separates words with blanks
static bool IsPlainWordChar(WCHAR c) {
    return c < kFirstCjkChar && IsWordChar(c);
}

static WCHAR FoldCase(WCHAR c) {
    if ('A' <= c && c <= 'Z') {
        return c + 32;
    }
    if (('a' <= c && c <= 'z') || ('0' <= c && c <= '9') || c < 128) {
        return c;
    }
    CharLowerBuffW(&c, 1);
    return c;
}

TextSearch::TextSearch(EngineBase* engine, PageTextCache* textCache) : TextSelection(engine, textCache) {
    nPages = std::max(engine ? engine->PageCount() : 0, 0);
    findCache = (bool*)calloc(nPages + 1, sizeof(bool));
}

TextSearch::~TextSearch() {
    Clear();
    free(findCache);
}

void TextSearch::Clear() {
    str::FreePtr(&findText);
    str::FreePtr(&anchor);
    str::FreePtr(&lastText);
    pageText = nullptr;
    Reset();
}

void TextSearch::ClearFindCache() {
    if (findCache) {
        memset(findCache, 0, nPages * sizeof(bool));
    }
}

void TextSearch::SetText(const WCHAR* text) {
    if (!text) {
        text = L"";
    }
    // the pages known to lack " word" may hold "word": the text is compared
    // with its blanks, which say where words must start and end
    if (str::Eq(text, lastText)) {
        return;
    }
    Clear();
    lastText = str::Dup(text);
    size_t n = str::Len(text);
    matchWordStart = n > 0 && text[0] == ' ' && text[1] != ' ';
    matchWordEnd = n > 0 && text[n - 1] == ' ' && !(n > 1 && text[n - 2] == ' ');
    if (text[0] == ' ') {
        text++;
    }
    findText = str::Dup(text);

    // the anchor is the part a plain substring search can find; quotes and
    // dashes also match typographic forms, so they cannot anchor
    WCHAR first = findText[0];
    if (IsPlainWordChar(first)) {
        int end = 0;
        while (IsPlainWordChar(findText[end])) {
            end++;
        }
        anchor = str::Dup(findText, end);
    } else if (first && first != '"' && first != '\'' && first != '-') {
        anchor = str::Dup(findText, 1);
    }

    size_t len = str::Len(findText);
    if (len > kMaxFindTextLen) {
        len = kMaxFindTextLen;
        findText[len] = 0;
    }
    if (len > 0 && findText[len - 1] == ' ') {
        findText[len - 1] = 0;
    }
    ClearFindCache();
}

void TextSearch::SetSensitive(bool sensitive) {
    if (caseSensitive == sensitive) {
        return;
    }
    caseSensitive = sensitive;
    ClearFindCache();
}

// After a hit that ends on another page than it began, or near either end of
// a page, a move by the find text's length can leave the page text.
void TextSearch::ClampFindIndex() {
    int len = pageText ? str::Leni(pageText) : 0;
    findIndex = std::clamp(findIndex, 0, len);
}

void TextSearch::SetDirection(bool fwd) {
    if (fwd == forward) {
        return;
    }
    forward = fwd;
    if (findText) {
        int n = str::Leni(findText);
        findIndex += fwd ? n : -n;
        ClampFindIndex();
    }
}

void TextSearch::SetLastResult(TextSelection* sel) {
    CopyFrom(sel);
    WCHAR* selText = ExtractText(" ");
    str::NormalizeWhitespaceInPlace(selText);
    SetText(selText);
    str::Free(selText);
    int fromPage, fromGlyph, toPage, toGlyph;
    sel->GetGlyphRange(&fromPage, &fromGlyph, &toPage, &toGlyph);
    searchHitStartPage = fromPage;
    findPage = toPage;
    pageText = textCache->GetTextForPage(toPage);
    findIndex = toGlyph;
    ClampFindIndex();
    forward = true;
}

bool TextSearch::CharsMatch(WCHAR m, WCHAR t) const {
    if (m == t) {
        return true;
    }
    if (!caseSensitive && FoldCase(m) == FoldCase(t)) {
        return true;
    }
    if (IsBlank(m) && IsBlank(t)) {
        return true;
    }
    if (m == '-') {
        return 0x2010 <= t && t <= 0x2014;
    }
    if (m == '\'') {
        return 0x2018 <= t && t <= 0x201B;
    }
    if (m == '"') {
        return 0x201C <= t && t <= 0x201F;
    }
    return false;
}

// Walks the find text and the page text together from start; blanks after
// punctuation are optional on both sides and may run into the next page.
bool TextSearch::MatchLen(const WCHAR* start, MatchEnd* end) {
    if (matchWordStart && start > pageText && IsWordChar(start[-1]) && IsWordChar(start[0])) {
        return false;
    }
    const WCHAR* m = findText;
    const WCHAR* t = start;
    const WCHAR* text = pageText;
    int page = findPage;
    while (*m) {
        if (!*t || !CharsMatch(*m, *t)) {
            return false;
        }
        m++;
        t++;
        bool keepBlanks = IsPlainWordChar(m[-1]) || (m[-1] == '?' && *m == '?');
        if (keepBlanks) {
            continue;
        }
        while (IsBlank(*m)) {
            m++;
        }
        // the hit ends right after its last character, without the blanks
        // that follow it
        if (!*m) {
            break;
        }
        while (true) {
            while (IsBlank(*t)) {
                t++;
            }
            // a phrase may go on at the top of the next page
            if (*t || page >= nPages) {
                break;
            }
            page++;
            text = PageTextUnlessCancelled(page);
            t = text ? text : L"";
        }
    }
    if (matchWordEnd && t > text && IsWordChar(t[-1]) && IsWordChar(t[0])) {
        return false;
    }
    end->page = page;
    end->idx = (int)(t - text);
    return true;
}

// where the next match may begin, or null
const WCHAR* TextSearch::NextCandidate() const {
    int len = str::Leni(pageText);
    if (anchor) {
        if (forward) {
            const WCHAR* from = pageText + findIndex;
            return caseSensitive ? StrStrW(from, anchor) : StrStrIW(from, anchor);
        }
        if (findIndex == 0) {
            return nullptr;
        }
        // case-insensitive both ways; MatchLen decides on the case
        return StrRStrIW(pageText, pageText + findIndex, anchor);
    }
    int pos = forward ? findIndex : findIndex - 1;
    if (pos < 0 || pos >= len) {
        return nullptr;
    }
    return pageText + pos;
}

bool TextSearch::FindTextInPage(int pageNo, MatchEnd* hit) {
    if (str::IsEmpty(findText) || !pageText) {
        return false;
    }
    if (pageNo == 0) {
        pageNo = findPage;
    }
    findPage = pageNo;
    ClampFindIndex();
    while (true) {
        const WCHAR* found = NextCandidate();
        if (!found) {
            return false;
        }
        int pos = (int)(found - pageText);
        findIndex = forward ? pos + 1 : pos;
        MatchEnd end;
        if (!MatchLen(found, &end)) {
            continue;
        }
        searchHitStartPage = pageNo;
        StartAt(pageNo, pos);
        SelectUpTo(end.page, end.idx);
        // a hit that ends on a later page goes on from after its start
        findIndex = !forward ? pos : (end.page == pageNo ? end.idx : pos + 1);
        if (result.len == 0) {
            continue;
        }
        *hit = end;
        return true;
    }
}

// asks the receiver of the progress only, without a report
static bool IsSearchCancelled(TextSearch* ts) {
    bool cancelled = false;
    FindProgress ask{ts->readingPage, ts->nPages, &cancelled};
    ts->progress.Call(&ask);
    return cancelled;
}

// A page behind a render that never ends would keep the search waiting for
// ever: the wait asks the receiver of the progress whether to stop. Null
// for a page not read because the search stops.
const WCHAR* TextSearch::PageTextUnlessCancelled(int pageNo, int* lenOut) {
    readingPage = pageNo;
    return textCache->GetTextUnlessStopped(pageNo, MkFnCallback(IsSearchCancelled, this), lenOut);
}

// true when the receiver of the progress asks the search to stop
bool TextSearch::AskToStop(int current) {
    bool cancelled = false;
    FindProgress ask{current, nPages, &cancelled};
    progress.Call(&ask);
    if (cancelled) {
        return true;
    }
    FindProgress report{current, nPages, nullptr};
    progress.Call(&report);
    return false;
}

void TextSearch::MoveToHitEnd(const MatchEnd& hit) {
    if (hit.page != findPage) {
        findPage = hit.page;
        pageText = PageTextUnlessCancelled(findPage);
    }
    findIndex = hit.idx;
    ClampFindIndex();
}

bool TextSearch::FindStartingAtPage(int pageNo, MatchEnd* hit) {
    if (str::IsEmpty(findText)) {
        return false;
    }
    int step = forward ? 1 : -1;
    for (int page = pageNo; 1 <= page && page <= nPages; page += step) {
        if (AskToStop(page)) {
            break;
        }
        if (findCache[page - 1]) {
            continue;
        }
        Reset();
        int len = 0;
        pageText = PageTextUnlessCancelled(page, &len);
        if (!pageText || len == 0) {
            continue;
        }
        findIndex = forward ? 0 : len;
        if (FindTextInPage(page, hit)) {
            if (forward) {
                MoveToHitEnd(*hit);
            }
            return true;
        }
        // a phrase that goes on to a page not read (the search stopped)
        // may still be there
        if (!IsSearchCancelled(this)) {
            findCache[page - 1] = true;
        }
    }
    findPage = forward ? nPages + 1 : 0;
    searchHitStartPage = findPage;
    pageText = nullptr;
    findIndex = 0;
    return false;
}

TextSel* TextSearch::FindFirst(int page, const WCHAR* text) {
    SetText(text);
    MatchEnd hit;
    if (FindStartingAtPage(page, &hit)) {
        return &result;
    }
    return nullptr;
}

TextSel* TextSearch::FindNext() {
    if (ReportIf(!findText)) {
        return nullptr;
    }
    if (AskToStop(findPage)) {
        return nullptr;
    }
    MatchEnd hit;
    if (1 <= findPage && findPage <= nPages && FindTextInPage(findPage, &hit)) {
        if (forward) {
            MoveToHitEnd(hit);
        }
        return &result;
    }
    int next = forward ? findPage + 1 : findPage - 1;
    if (FindStartingAtPage(next, &hit)) {
        return &result;
    }
    return nullptr;
}

int TextSearch::GetCurrentPageNo() const {
    return findPage;
}

int TextSearch::GetSearchHitStartPageNo() const {
    return searchHitStartPage;
}
