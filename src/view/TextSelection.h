// TextSelection: a range between two glyph positions of the page texts,
// possibly across pages, turned into rectangles to highlight or into text to
// copy. A glyph position i of a page lies before character i; the page's
// text length lies after its last character. Not locked: a selection
// belongs to one thread (the UI thread's, or the find thread's search).
#pragma once

#include "view/PageTextCache.h"

// The rectangles of a selection, each with its page, in page coordinates.
struct TextSel {
    int len = 0;
    int cap = 0;
    int* pages = nullptr;
    Rect* rects = nullptr;
};

class StrVec;

// a letter, a digit or '_'
bool IsWordChar(WCHAR c);

class TextSelection {
  public:
    // -1 when not set; start is where the user began, end where the
    // selection was extended to, in either order
    int startPage = -1;
    int endPage = -1;
    int startGlyph = -1;
    int endGlyph = -1;

    EngineBase* engine = nullptr;      // borrowed
    PageTextCache* textCache = nullptr; // borrowed
    TextSel result;                      // owned

    // onUiThread: a page that another thread extracts right now counts as
    // one without text (the next use asks again) instead of being waited for
    TextSelection(EngineBase* engine, PageTextCache* textCache, bool onUiThread = false);
    virtual ~TextSelection();
    TextSelection(const TextSelection&) = delete;
    TextSelection& operator=(const TextSelection&) = delete;

    // frees the result's rectangles
    void Reset();
    // the glyph position nearest a page point; 0 on a page without placed text
    int FindClosestGlyph(int pageNo, double x, double y);
    bool IsOverGlyph(int pageNo, double x, double y);
    // a negative glyph counts from the end (-1 = after the last character)
    void StartAt(int pageNo, int glyph);
    int StartAt(int pageNo, double x, double y);
    void SelectUpTo(int pageNo, int glyph);
    void SelectUpToPoint(int pageNo, double x, double y);
    // the word (or decimal number) under a page point
    void SelectWordAt(int pageNo, double x, double y);
    void CopyFrom(TextSelection* other);
    // the range in document order
    void GetGlyphRange(int* fromPage, int* fromGlyph, int* toPage, int* toGlyph) const;
    // one line per run of placed characters, joined with lineSep; heap
    // string owned by the caller
    WCHAR* ExtractText(const char* lineSep);

    // A page's text was not ready on the UI thread (its document busy)
    // while this selection was made: it lacks that page's part until Redo()
    // once the document is free. Reset() forgets it.
    bool MissedText() const {
        return missedText;
    }
    // the selection made again from the points or glyphs it was asked with
    void Redo();

  private:
    bool onUiThread = false;
    bool missedText = false;
    // the start's glyph is still to be found at startPt (its text missed)
    bool startPtPending = false;
    PointF startPt;
    // the end as it was asked for: a point (endPtPage > 0) or a glyph that
    // may count from the end
    int endPtPage = -1;
    PointF endPt;
    int endGlyphAsked = -1;
    // the page's text as this selection's thread may read it
    const WCHAR* PageTextOf(int pageNo, int* lenOut, PageBoxes* boxesOut = nullptr);
    int GlyphFromEnd(int pageNo, int glyph);
    // appends the runs of [glyph, glyph + length) as rectangles to result,
    // or with lines as text to lines
    void AddSelectedRects(int pageNo, int glyph, int length, StrVec* lines);
    void AppendResult(int pageNo, Rect rect);
};
