#include "view/PageBoxes.h"

#include <limits.h>

#include "base/BaseUtil.h"

namespace {

// characters [start, next run's start) share their top and height
struct BoxRun {
    int start;
    int y;
    int dy;
};

// a character's left and width in the packed form
struct BoxSpan {
    i16 x;
    u16 dx;
};

} // namespace

// nRuns < 0: count Rects follow the header (the wide form); else nRuns
// BoxRuns, then count BoxSpans
struct PackedPageBoxes {
    int count;
    int nRuns;
};

static BoxRun* RunsOf(const PackedPageBoxes* p) {
    return (BoxRun*)(p + 1);
}

static BoxSpan* SpansOf(const PackedPageBoxes* p) {
    return (BoxSpan*)(RunsOf(p) + p->nRuns);
}

static Rect* WideOf(const PackedPageBoxes* p) {
    return (Rect*)(p + 1);
}

static bool FitsSpan(const Rect& r) {
    return r.x >= SHRT_MIN && r.x <= SHRT_MAX && r.dx >= 0 && r.dx <= USHRT_MAX;
}

// the runs of equal top and height; -1 when a box does not fit a span
static int CountRuns(const Rect* boxes, int n) {
    int runs = 0;
    for (int i = 0; i < n; i++) {
        if (!FitsSpan(boxes[i])) {
            return -1;
        }
        if (i == 0 || boxes[i].y != boxes[i - 1].y || boxes[i].dy != boxes[i - 1].dy) {
            runs++;
        }
    }
    return runs;
}

static void FillPacked(PackedPageBoxes* p, const Rect* boxes, int n) {
    BoxRun* runs = RunsOf(p);
    BoxSpan* spans = SpansOf(p);
    int run = -1;
    for (int i = 0; i < n; i++) {
        const Rect& r = boxes[i];
        if (run < 0 || r.y != runs[run].y || r.dy != runs[run].dy) {
            runs[++run] = BoxRun{i, r.y, r.dy};
        }
        spans[i] = BoxSpan{(i16)r.x, (u16)r.dx};
    }
}

PackedPageBoxes* PackPageBoxes(const Rect* boxes, int n) {
    if (!boxes || n <= 0) {
        return nullptr;
    }
    int nRuns = CountRuns(boxes, n);
    size_t wideBytes = sizeof(PackedPageBoxes) + (size_t)n * sizeof(Rect);
    size_t packedBytes = sizeof(PackedPageBoxes) + (size_t)nRuns * sizeof(BoxRun) + (size_t)n * sizeof(BoxSpan);
    // boxes that change line at almost every character pack no smaller
    bool wide = nRuns < 0 || packedBytes >= wideBytes;
    auto p = (PackedPageBoxes*)malloc(wide ? wideBytes : packedBytes);
    if (!p) {
        return nullptr;
    }
    p->count = n;
    p->nRuns = wide ? -1 : nRuns;
    if (wide) {
        memcpy(WideOf(p), boxes, (size_t)n * sizeof(Rect));
    } else {
        FillPacked(p, boxes, n);
    }
    return p;
}

size_t PackedPageBoxesBytes(const PackedPageBoxes* p) {
    if (!p) {
        return 0;
    }
    if (p->nRuns < 0) {
        return sizeof(PackedPageBoxes) + (size_t)p->count * sizeof(Rect);
    }
    return sizeof(PackedPageBoxes) + (size_t)p->nRuns * sizeof(BoxRun) + (size_t)p->count * sizeof(BoxSpan);
}

int PageBoxes::Count() const {
    return packed ? packed->count : 0;
}

Rect PageBoxes::At(int i) const {
    if (!packed || i < 0 || i >= packed->count) {
        return Rect();
    }
    if (packed->nRuns < 0) {
        return WideOf(packed)[i];
    }
    // the last run starting at or before i
    const BoxRun* runs = RunsOf(packed);
    int lo = 0;
    int hi = packed->nRuns - 1;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (runs[mid].start <= i) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    BoxSpan span = SpansOf(packed)[i];
    return Rect(span.x, runs[lo].y, span.dx, runs[lo].dy);
}
