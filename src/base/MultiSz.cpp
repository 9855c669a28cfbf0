// Lists of strings laid end to end, ending with an empty string.
#include "base/StrUtil.h"

namespace multisz {

// Stepping off the last string sets the cursor to null but still counts the index up; a further
// call then sets the index to -1. A null idx means that no index is kept.
void Next(const char** cursor, int* idx) {
    const char* s = *cursor;
    if (!s || !*s || (idx && *idx < 0)) {
        *cursor = nullptr;
        if (idx) {
            *idx = -1;
        }
        return;
    }
    // Skips the string and its zero; an empty string found there is the end of the list.
    s += str::Len(s) + 1;
    if (idx) {
        *idx += 1;
    }
    *cursor = *s ? s : nullptr;
}

void Next(const char** cursor) {
    Next(cursor, nullptr);
}

// Returns the first match, so of duplicate items the lowest index wins; a null or empty list gives
// -1.
template <typename Match>
static int FindIdx(const char* list, Match match) {
    int idx = 0;
    for (const char* s = list; s && *s; Next(&s, &idx)) {
        if (match(s)) {
            return idx;
        }
    }
    return -1;
}

int StrToIdx(const char* list, const char* s) {
    if (!s) {
        return -1;
    }
    return FindIdx(list, [s](const char* item) { return str::Eq(item, s); });
}

int StrToIdxI(const char* list, const char* s) {
    if (!s) {
        return -1;
    }
    return FindIdx(list, [s](const char* item) { return str::EqIIgnoreWhitespace(item, s); });
}

const char* IdxToStr(const char* list, int idx) {
    if (ReportIf(idx < 0)) {
        return nullptr;
    }
    const char* s = list;
    // In a list of "one" and "two", idx 1 takes one step to "two", and idx 2 runs off the end and
    // gives null.
    for (; s && *s && idx > 0; idx--) {
        Next(&s);
    }
    return (s && *s) ? s : nullptr;
}

} // namespace multisz
