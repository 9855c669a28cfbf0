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

// a whole box in 16-bit fields: for pages whose characters seldom share a
// line (music, formulas, scattered labels), where runs save nothing
struct CompactBox {
    i16 x;
    i16 y;
    u16 dx;
    u16 dy;
};

// the value of nRuns for the forms without runs
constexpr int kWideForm = -1;
constexpr int kCompactForm = -2;

} // namespace

// nRuns is kWideForm: count Rects follow the header; kCompactForm: count
// CompactBoxes; else nRuns BoxRuns, then count BoxSpans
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

static CompactBox* CompactOf(const PackedPageBoxes* p) {
    return (CompactBox*)(p + 1);
}

static bool FitsSpan(const Rect& r) {
    return r.x >= SHRT_MIN && r.x <= SHRT_MAX && r.dx >= 0 && r.dx <= USHRT_MAX;
}

static bool FitsCompact(const Rect& r) {
    return FitsSpan(r) && r.y >= SHRT_MIN && r.y <= SHRT_MAX && r.dy >= 0 && r.dy <= USHRT_MAX;
}

static bool AllFitCompact(const Rect* boxes, int n) {
    for (int i = 0; i < n; i++) {
        if (!FitsCompact(boxes[i])) {
            return false;
        }
    }
    return true;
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

static void FillCompact(PackedPageBoxes* p, const Rect* boxes, int n) {
    CompactBox* out = CompactOf(p);
    for (int i = 0; i < n; i++) {
        const Rect& r = boxes[i];
        out[i] = CompactBox{(i16)r.x, (i16)r.y, (u16)r.dx, (u16)r.dy};
    }
}

static size_t BytesOfForm(int nRuns, int count) {
    size_t header = sizeof(PackedPageBoxes);
    if (nRuns == kWideForm) {
        return header + (size_t)count * sizeof(Rect);
    }
    if (nRuns == kCompactForm) {
        return header + (size_t)count * sizeof(CompactBox);
    }
    return header + (size_t)nRuns * sizeof(BoxRun) + (size_t)count * sizeof(BoxSpan);
}

// the smallest form the boxes fit
static int ChooseForm(const Rect* boxes, int n) {
    int form = kWideForm;
    if (AllFitCompact(boxes, n)) {
        form = kCompactForm;
    }
    int nRuns = CountRuns(boxes, n);
    if (nRuns >= 0 && BytesOfForm(nRuns, n) < BytesOfForm(form, n)) {
        form = nRuns;
    }
    return form;
}

PackedPageBoxes* PackPageBoxes(const Rect* boxes, int n) {
    if (!boxes || n <= 0) {
        return nullptr;
    }
    int form = ChooseForm(boxes, n);
    auto p = (PackedPageBoxes*)malloc(BytesOfForm(form, n));
    if (!p) {
        return nullptr;
    }
    p->count = n;
    p->nRuns = form;
    if (form == kWideForm) {
        memcpy(WideOf(p), boxes, (size_t)n * sizeof(Rect));
    } else if (form == kCompactForm) {
        FillCompact(p, boxes, n);
    } else {
        FillPacked(p, boxes, n);
    }
    return p;
}

size_t PackedPageBoxesBytes(const PackedPageBoxes* p) {
    return p ? BytesOfForm(p->nRuns, p->count) : 0;
}

int PageBoxes::Count() const {
    return packed ? packed->count : 0;
}

Rect PageBoxes::At(int i) const {
    if (!packed || i < 0 || i >= packed->count) {
        return Rect();
    }
    if (packed->nRuns == kWideForm) {
        return WideOf(packed)[i];
    }
    if (packed->nRuns == kCompactForm) {
        CompactBox b = CompactOf(packed)[i];
        return Rect(b.x, b.y, b.dx, b.dy);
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
