// Page-range texts such as "2-4,7,9-" (stress test, benchmark, printing).
#include "app/startup/Flags.h"

#include "base/StrParse.h"
#include "base/StrUtil.h"

#include <limits.h>

// one piece: "A-B" with 0 < A <= B, "A-" with A > 0, or "A" with A > 0
static bool ParsePageRange(const char* piece, PageRange* range) {
    int start = 0;
    int end = 0;
    // The forms are tried from longest to shortest, and the first match decides: "4-2" matches
    // here and is refused without trying the others.
    if (str::Parse(piece, "%d-%d%$", &start, &end)) {
        *range = {start, end};
        return start > 0 && start <= end;
    }
    if (str::Parse(piece, "%d-%$", &start)) {
        *range = {start, INT_MAX};
        // "9-" becomes {9, INT_MAX}, so whoever walks the range must stop at the document's last
        // page.
        return start > 0;
    }
    if (str::Parse(piece, "%d%$", &start)) {
        *range = {start, start};
        return start > 0;
    }
    return false;
}

bool ParsePageRanges(const char* text, SmallArray<PageRange>& ranges) {
    if (!text) {
        return false;
    }
    StrVec pieces;
    pieces.Split(text, ",", true);
    for (char* piece : pieces) {
        PageRange range{};
        if (!ParsePageRange(piece, &range)) {
            // Ranges before the bad piece stay appended: "2-4,x" fails with {2, 4} already in the
            // array.
            return false;
        }
        ranges.Append(range);
    }
    // Counts what the caller's array already held too, so pass an empty one.
    return ranges.len > 0;
}

bool IsValidPageRange(const char* text) {
    SmallArray<PageRange> ranges;
    return ParsePageRanges(text, ranges);
}

bool IsBenchPagesInfo(const char* text) {
    return str::EqI(text, "loadonly") || IsValidPageRange(text);
}
