// The runs of one direction come from the system's bidi analysis, in the
// order the eye reads them; the widths are GDI's, the ones DrawText lays
// the line out with (font linking included), so that a span lies under the
// glyphs drawn.
#include "base/TextLineLayout.h"

#include <usp10.h>

// a line longer than this is not laid out: no one marks words in it
constexpr int kMaxLayoutChars = 4096;

TextLineLayout::TextLineLayout(HDC hdc, const WCHAR* s, int n, bool rtl) {
    if (!hdc || !s || n <= 0 || n > kMaxLayoutChars) {
        return;
    }
    std::vector<SCRIPT_ITEM> items(n + 1);
    SCRIPT_CONTROL control{};
    SCRIPT_STATE state{};
    // the paragraph's direction: embedding level 1 reads right to left
    state.uBidiLevel = rtl ? 1 : 0;
    int nItems = 0;
    if (FAILED(ScriptItemize(s, n, n + 1, &control, &state, items.data(), &nItems)) || nItems <= 0) {
        return;
    }
    std::vector<BYTE> levels(nItems);
    std::vector<int> visualToLogical(nItems);
    for (int i = 0; i < nItems; i++) {
        levels[i] = (BYTE)items[i].a.s.uBidiLevel;
    }
    if (FAILED(ScriptLayout(nItems, levels.data(), visualToLogical.data(), nullptr))) {
        return;
    }
    std::vector<int> ends; // ends[k]: the width of the run's first k + 1 units
    spans.resize(n);
    int x = 0;
    for (int v = 0; v < nItems; v++) {
        int item = visualToLogical[v];
        int start = items[item].iCharPos;
        int count = items[item + 1].iCharPos - start;
        if (count <= 0) {
            continue;
        }
        ends.resize(count);
        SIZE size{};
        if (!GetTextExtentExPointW(hdc, s + start, count, 0, nullptr, ends.data(), &size)) {
            spans.clear();
            return;
        }
        bool runRtl = (levels[item] & 1) != 0;
        for (int k = 0; k < count; k++) {
            int a = k > 0 ? ends[k - 1] : 0;
            int b = ends[k];
            // a right-to-left run starts at its right end
            spans[start + k] = runRtl ? Span{x + size.cx - b, x + size.cx - a} : Span{x + a, x + b};
        }
        x += size.cx;
    }
    width = x;
}

bool TextLineLayout::IsValid() const {
    return !spans.empty();
}

int TextLineLayout::Width() const {
    return width;
}

bool TextLineLayout::CharSpan(int i, int* x0, int* x1) const {
    if (i < 0 || i >= (int)spans.size()) {
        return false;
    }
    *x0 = spans[i].x0;
    *x1 = spans[i].x1;
    return true;
}
