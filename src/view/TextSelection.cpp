/*
 * Keeps a start and an end glyph position and turns the range between them into one rectangle per
 * run of placed characters, or into text. A start must be set first: SelectUpTo does nothing while
 * it is -1; otherwise it stores the end and rebuilds the result through AddSelectedRects.
 * ExtractText walks the same range with a list of lines and leaves the rectangles alone. Page text
 * is read through PageTextOf, which on the UI thread notes a page that was not ready, so that Redo
 * can repeat the last request.
 */
#include "view/TextSelection.h"

#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"

// the result arrays grow to at least this many entries
constexpr int kMinSelectionCap = 64;

bool IsWordChar(WCHAR c) {
    return IsCharAlphaNumericW(c) || c == '_';
}

static bool IsAsciiDigit(WCHAR c) {
    return '0' <= c && c <= '9';
}

// a line break or another character without a place on the page
static bool HasPlace(const Rect& r) {
    return r.x != 0 || r.dx != 0;
}

// Squared distance from the point to the centre of the box; the order of distances is the same
// without the root. The sum is unsigned because two squares that each fit an int may not fit it
// together.
static unsigned DistSq(Point pt, const Rect& r) {
    int dx = pt.x - (r.x + r.dx / 2);
    int dy = pt.y - (r.y + r.dy / 2);
    return (unsigned)(dy * dy) + (unsigned)(dx * dx);
}

TextSelection::TextSelection(EngineBase* engine, PageTextCache* textCache, bool onUiThread)
    : engine(engine), textCache(textCache), onUiThread(onUiThread) {
}

const WCHAR* TextSelection::PageTextOf(int pageNo, int* lenOut, PageBoxes* boxesOut) {
    if (onUiThread) {
        const WCHAR* text = textCache->GetTextUnlessBusy(pageNo, lenOut, boxesOut);
        // A later successful read does not clear the flag, so a selection over several pages
        // remembers that one was missed.
        missedText = missedText || !text;
        return text;
    }
    return textCache->GetTextForPage(pageNo, lenOut, boxesOut);
}

TextSelection::~TextSelection() {
    Reset();
}

// The positions stay set. The result must be emptied after the frees, or AppendResult would
// reallocate freed arrays.
void TextSelection::Reset() {
    free(result.pages);
    free(result.rects);
    result = TextSel{};
    missedText = false;
    startPtPending = false;
}

void TextSelection::Redo() {
    if (!missedText || startPage == -1) {
        return;
    }
    // SelectUpTo sets endPtPage to -1, so this tells which kind of end was asked for last. The
    // glyph is taken as asked, because endGlyph may have been computed from a missed page: -1
    // became 0 there.
    if (endPtPage > 0) {
        SelectUpToPoint(endPtPage, endPt.x, endPt.y);
    } else {
        SelectUpTo(endPage, endGlyphAsked);
    }
}

int TextSelection::FindClosestGlyph(int pageNo, double x, double y) {
    int len = 0;
    PageBoxes boxes;
    const WCHAR* text = PageTextOf(pageNo, &len, &boxes);
    if (!text || len == 0) {
        return 0;
    }
    Point pt((int)x, (int)y);
    unsigned best = UINT_MAX;
    // Hides the member of the same name, which is not touched here.
    int result = -1;
    bool overGlyph = false;
    for (int i = 0; i < len; i++) {
        Rect r = boxes.At(i);
        if (!HasPlace(r)) {
            continue;
        }
        bool contains = r.ContainsPoint(pt);
        // once the point lies on a character, only characters under it count
        if (overGlyph && !contains) {
            continue;
        }
        unsigned dist = DistSq(pt, r);
        // The first character under the point wins even against a nearer centre: at distance 25 it
        // replaces a neighbour at 9. Equal distances keep the earlier character, so a ligature
        // yields its first one.
        if (dist < best || (contains && !overGlyph)) {
            result = i;
            best = dist;
        }
        overGlyph = overGlyph || contains;
    }
    if (result == -1) {
        return 0;
    }
    int textLen = len;
    if (ReportIf(result < 0 || result >= textLen)) {
        return 0;
    }
    RectF r = engine->Transform(RectF::FromRect(boxes.At(result)), pageNo, 1.0f, 0);
    PointF p = engine->TransformPoint(PointF((float)pt.x, (float)pt.y), pageNo, 1.0f, 0);
    // The right half of a character belongs to the position after it: with x 10 and width 8, a
    // point at 15 gives the next position, one at 14 does not.
    if (p.x > r.x + r.dx * 0.5f) {
        // past the character and the rest of its ligature, never past the text
        result++;
        while (result < textLen && boxes.At(result) == boxes.At(result - 1)) {
            result++;
        }
    }
    ReportIf(result > 0 && result < textLen && boxes.At(result) == boxes.At(result - 1));
    return result;
}

bool TextSelection::IsOverGlyph(int pageNo, double x, double y) {
    int len = 0;
    PageBoxes boxes;
    PageTextOf(pageNo, &len, &boxes);
    if (len == 0) {
        return false;
    }
    int i = FindClosestGlyph(pageNo, x, y);
    Point pt((int)x, (int)y);
    if (i < len && boxes.At(i).ContainsPoint(pt)) {
        return true;
    }
    // A point in the right half of character 7 gives position 8, so the box before the position is
    // checked too.
    return i > 0 && i <= len && boxes.At(i - 1).ContainsPoint(pt);
}

int TextSelection::GlyphFromEnd(int pageNo, int glyph) {
    if (glyph >= 0) {
        return glyph;
    }
    int len = 0;
    PageTextOf(pageNo, &len);
    // With 10 characters, -1 gives 10 and -3 gives 8; anything before the start gives 0.
    return std::max(len + glyph + 1, 0);
}

void TextSelection::StartAt(int pageNo, int glyph) {
    missedText = false;
    startPtPending = false;
    startPage = pageNo;
    startGlyph = GlyphFromEnd(pageNo, glyph);
}

int TextSelection::StartAt(int pageNo, double x, double y) {
    missedText = false;
    startPage = pageNo;
    startGlyph = FindClosestGlyph(pageNo, x, y);
    // The flag was cleared above, so it speaks of this lookup alone. The point is kept for
    // SelectUpTo to try again.
    startPtPending = missedText;
    startPt = PointF((float)x, (float)y);
    return startGlyph;
}

void TextSelection::SelectUpTo(int pageNo, int glyph) {
    if (startPage == -1 || startGlyph == -1) {
        return;
    }
    // what is missed is counted again for the selection made now
    missedText = false;
    if (startPtPending) {
        // Must come before GetGlyphRange, which compares the start with the end.
        startGlyph = FindClosestGlyph(startPage, startPt.x, startPt.y);
        startPtPending = missedText;
    }
    endPtPage = -1;
    endGlyphAsked = glyph;
    endPage = pageNo;
    endGlyph = GlyphFromEnd(pageNo, glyph);
    // The arrays keep their capacity for the new rectangles.
    result.len = 0;
    int fromPage, fromGlyph, toPage, toGlyph;
    GetGlyphRange(&fromPage, &fromGlyph, &toPage, &toGlyph);
    // From page 2 glyph 50 to page 4 glyph 10: page 2 from 50 to its end, page 3 whole, page 4 up
    // to 10.
    for (int page = fromPage; page <= toPage; page++) {
        int len = 0;
        PageTextOf(page, &len);
        int first = page == fromPage ? fromGlyph : 0;
        int last = page == toPage ? toGlyph : len;
        if (last > first) {
            AddSelectedRects(page, first, last - first, nullptr);
        }
    }
}

void TextSelection::SelectUpToPoint(int pageNo, double x, double y) {
    // a miss in finding the end counts for the selection as well
    missedText = false;
    int glyph = FindClosestGlyph(pageNo, x, y);
    // Saved because SelectUpTo clears the flag, while the glyph from a missed lookup is just 0.
    bool endMissed = missedText;
    SelectUpTo(pageNo, glyph);
    missedText = missedText || endMissed;
    // Only after SelectUpTo, which resets it.
    endPtPage = pageNo;
    endPt = PointF((float)x, (float)y);
}

// [start, end) is a run of ASCII digits
static bool AllDigits(const WCHAR* text, int start, int end) {
    // An empty run passes, so a position between the blank and the point of " .5" still selects
    // ".5".
    for (int i = start; i < end; i++) {
        if (!IsAsciiDigit(text[i])) {
            return false;
        }
    }
    return true;
}

void TextSelection::SelectWordAt(int pageNo, double x, double y) {
    int i = FindClosestGlyph(pageNo, x, y);
    int len = 0;
    const WCHAR* text = PageTextOf(pageNo, &len);
    if (!text) {
        return;
    }
    i = std::min(i, len);
    int s = i;
    while (s > 0 && IsWordChar(text[s - 1])) {
        s--;
    }
    int e = i;
    while (e < len && IsWordChar(text[e])) {
        e++;
    }
    // a decimal number is selected whole with its point: "3.14", but not
    // the "2" of "v.2"
    bool number = AllDigits(text, s, e);
    int start = s;
    int end = e;
    // In "3.14" with "14" found, d goes back to 0 and the whole number is taken. In "v.2" no digit
    // precedes the point, and clearing number also stops the extension to the right.
    if (number && s > 0 && text[s - 1] == '.') {
        int d = s - 1;
        while (d > 0 && IsAsciiDigit(text[d - 1])) {
            d--;
        }
        if (d < s - 1) {
            start = d;
        } else {
            number = false;
        }
    }
    if (number && e + 1 < len && text[e] == '.' && IsAsciiDigit(text[e + 1])) {
        end = e + 1;
        while (end < len && IsAsciiDigit(text[end])) {
            end++;
        }
    }
    if (!number) {
        start = s;
    }
    // Otherwise SelectUpTo would replace startGlyph with the glyph at an older point.
    startPtPending = false;
    startPage = pageNo;
    startGlyph = start;
    SelectUpTo(pageNo, end);
}

// Copies the range, not the rectangles: they are rebuilt from this object's own engine and text
// cache, so both selections must be on the same document.
void TextSelection::CopyFrom(TextSelection* other) {
    Reset();
    StartAt(other->startPage, other->startGlyph);
    SelectUpTo(other->endPage, other->endGlyph);
}

void TextSelection::GetGlyphRange(int* fromPage, int* fromGlyph, int* toPage, int* toGlyph) const {
    bool startFirst = startPage < endPage || (startPage == endPage && startGlyph <= endGlyph);
    *fromPage = startFirst ? startPage : endPage;
    *fromGlyph = startFirst ? startGlyph : endGlyph;
    *toPage = startFirst ? endPage : startPage;
    *toGlyph = startFirst ? endGlyph : startGlyph;
}

WCHAR* TextSelection::ExtractText(const char* lineSep) {
    int fromPage, fromGlyph, toPage, toGlyph;
    GetGlyphRange(&fromPage, &fromGlyph, &toPage, &toGlyph);
    StrVec lines;
    // An unset selection has page -1, so no page is visited.
    for (int page = fromPage; page <= toPage && fromPage > 0; page++) {
        int len = 0;
        PageTextOf(page, &len);
        int first = page == fromPage ? fromGlyph : 0;
        int last = page == toPage ? toGlyph : len;
        if (last > first) {
            AddSelectedRects(page, first, last - first, &lines);
        }
    }
    return ToWStr(lines.JoinTemp(lineSep));
}

void TextSelection::AppendResult(int pageNo, Rect rect) {
    if (result.len == result.cap) {
        int newCap = std::max(2 * result.cap, kMinSelectionCap);
        int* newPages = (int*)realloc(result.pages, newCap * sizeof(int));
        if (ReportIf(!newPages)) {
            return;
        }
        // Stored at once, since realloc may have freed the old block. The capacity grows only
        // after both arrays have, so a failure of the second leaves the smaller, still valid
        // value.
        result.pages = newPages;
        Rect* newRects = (Rect*)realloc(result.rects, newCap * sizeof(Rect));
        if (ReportIf(!newRects)) {
            // the rectangle is dropped; the selection keeps what it has
            return;
        }
        result.rects = newRects;
        result.cap = newCap;
    }
    result.pages[result.len] = pageNo;
    result.rects[result.len] = rect;
    result.len++;
}

void TextSelection::AddSelectedRects(int pageNo, int glyph, int length, StrVec* lines) {
    int len = 0;
    PageBoxes boxes;
    const WCHAR* text = PageTextOf(pageNo, &len, &boxes);
    if (!text || len == 0) {
        return;
    }
    if (ReportIf(len < glyph + length)) {
        length = len - glyph;
    }
    Rect pageBox = engine->PageMediabox(pageNo).ToEnclosingRect();
    int end = glyph + length;
    // Each round takes one run; a character without a place, such as a line break, ends it. A run
    // wholly outside the page box gives neither a rectangle nor text.
    while (glyph < end) {
        while (glyph < end && !HasPlace(boxes.At(glyph))) {
            glyph++;
        }
        if (glyph >= end) {
            break;
        }
        int runStart = glyph;
        Rect run = boxes.At(glyph++);
        while (glyph < end && HasPlace(boxes.At(glyph))) {
            run = run.Union(boxes.At(glyph++));
        }
        run = run.Intersect(pageBox);
        if (run.IsEmpty()) {
            continue;
        }
        if (lines) {
            lines->Append(ToUtf8Temp(text + runStart, glyph - runStart));
            continue;
        }
        // the next character may overlap the run (kerning): end the
        // highlight where it begins
        Rect next = boxes.At(glyph);
        // Matters when the selection ends inside a run: with x 100, width 50 and the next
        // character at 145, the width becomes 45.
        if (glyph < len && HasPlace(next) && run.x < next.x && next.x < run.x + run.dx) {
            run.dx = next.x - run.x;
        }
        AppendResult(pageNo, run);
    }
}
