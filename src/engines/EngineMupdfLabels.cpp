// EngineMupdf: PDF page labels ("i, ii, iii, 1, 2, A-1 ...") read from the
// PageLabels number tree, and the way back from a label to its page.
#include "engines/EngineMupdf.h"

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/Str.h"
#include "base/StrVec.h"

// A hostile label tree may be deep or wide; cycles are cut by marks.
constexpr int kMaxLabelTreeDepth = 32;
// A tree with more ranges is cut, not refused: both collecting loops stop here, and the ranges
// found so far still give labels.
constexpr int kMaxLabelRanges = 10000;

namespace {

// A range stores no end: it runs up to the next range's start or the last page. type and prefix
// point into the document's objects, so ranges are used only while labels are loaded.
struct PageLabelRange {
    int startAt = 0;   // 1-based first page
    int countFrom = 1; // the first page's number
    const char* type = nullptr;
    pdf_obj* prefix = nullptr;
};

void CollectRangesFromNums(fz_context* ctx, pdf_obj* nums, SmallArray<PageLabelRange>& ranges) {
    int n = pdf_array_len(ctx, nums);
    // Nums alternates page index and label dictionary; a last key without a dictionary is ignored.
    for (int i = 0; i + 1 < n && ranges.Isize() < kMaxLabelRanges; i += 2) {
        pdf_obj* key = pdf_array_get(ctx, nums, i);
        pdf_obj* dict = pdf_array_get(ctx, nums, i + 1);
        i64 startIdx = pdf_to_int64(ctx, key);
        // The largest index let through, 0x7ffffffe, becomes page 0x7fffffff, so adding 1 cannot
        // overflow.
        if (startIdx < 0 || startIdx >= 0x7fffffff) {
            continue;
        }
        PageLabelRange r;
        r.startAt = (int)startIdx + 1;
        r.type = pdf_to_name(ctx, pdf_dict_get(ctx, dict, PDF_NAME(S)));
        r.prefix = pdf_dict_get(ctx, dict, PDF_NAME(P));
        r.countFrom = pdf_to_int(ctx, pdf_dict_get(ctx, dict, PDF_NAME(St)));
        // A missing St reads as 0 and also starts at 1. AppendLetters relies on numbers from 1 up.
        if (r.countFrom <= 0) {
            r.countFrom = 1;
        }
        ranges.Append(r);
    }
}

void CollectRanges(fz_context* ctx, pdf_obj* node, SmallArray<PageLabelRange>& ranges, int depth) {
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    // Marking comes last in the condition because it changes the node: done earlier, a node
    // refused for its depth would stay marked.
    if (kids && depth < kMaxLabelTreeDepth && !pdf_mark_obj(ctx, node)) {
        fz_try(ctx) {
            int n = pdf_array_len(ctx, kids);
            for (int i = 0; i < n && ranges.Isize() < kMaxLabelRanges; i++) {
                CollectRanges(ctx, pdf_array_get(ctx, kids, i), ranges, depth + 1);
            }
        }
        fz_always(ctx) {
            // Unmarked on errors too, so that only the nodes on the current path are marked: that
            // is enough to stop a cycle and leaves nothing behind in the document.
            pdf_unmark_obj(ctx, node);
        }
        fz_catch(ctx) {
            fz_rethrow(ctx);
        }
    }
    CollectRangesFromNums(ctx, pdf_dict_get(ctx, node, PDF_NAME(Nums)), ranges);
}

// the letter for n (from 1) repeated: A..Z, AA..ZZ, AAA...; the repeat
// count is cut so the label stays within kMaxPageLabelLen
void AppendLetters(Str& s, int n, bool lower) {
    // For n = 28, 27 % 26 = 1 gives "B" and 27 / 26 + 1 = 2 repeats it: "BB". The size checked
    // below includes the prefix.
    char c = (char)((lower ? 'a' : 'A') + (n - 1) % 26);
    int times = (n - 1) / 26 + 1;
    for (int i = 0; i < times && (int)s.Size() < kMaxPageLabelLen; i++) {
        s.AppendChar(c);
    }
}

// An unknown or empty type adds nothing, which leaves the prefix alone as the label. For R and A
// the case of the type sets the case of the digits.
void AppendNumber(Str& s, const char* type, int n) {
    if (str::Eq(type, "D")) {
        s.AppendFmt("%d", n);
    } else if (str::EqI(type, "R")) {
        char* roman = str::FormatRomanNumeralTemp(n);
        if (roman && (type[0] == 'r')) {
            str::ToLowerInPlace(roman);
        }
        s.Append(roman ? roman : "");
    } else if (str::EqI(type, "A")) {
        AppendLetters(s, n, type[0] == 'a');
    }
}

void FillRangeLabels(fz_context* ctx, StrVec* labels, const PageLabelRange& r, int count) {
    const char* prefix = r.prefix ? pdf_to_text_string(ctx, r.prefix) : "";
    for (int m = 0; m < count; m++) {
        Str s;
        s.Append(prefix);
        // countFrom + m may not fit an int: such pages get the prefix only
        i64 n = (i64)r.countFrom + m;
        if (n <= 0x7fffffff) {
            AppendNumber(s, r.type, (int)n);
        }
        int len = std::min((int)s.Size(), kMaxPageLabelLen);
        // a cut label must not end inside a UTF-8 sequence
        while (len > 0 && len < (int)s.Size() && ((u8)s.Get()[len] & 0xC0) == 0x80) {
            // The byte at len is the first one left out. While it is a continuation byte its
            // character began before the cut, so len moves back until that whole character is out.
            len--;
        }
        labels->SetAt(r.startAt - 1 + m, s.Get(), len);
    }
}

// A single range that counts 1, 2, 3 from the first page says no more than page numbers do, so
// LoadPageLabels makes no list for it.
bool IsPlainNumbering(const SmallArray<PageLabelRange>& ranges) {
    if (ranges.Size() != 1) {
        return false;
    }
    const PageLabelRange& r = *ranges.at(0);
    return r.startAt == 1 && r.countFrom == 1 && !r.prefix && str::Eq(r.type, "D");
}

// Needs ranges sorted by startAt. Pages before the first range keep the empty label they are given
// here, and FillRangeLabels overwrites the others by index.
StrVec* LabelsFromRanges(fz_context* ctx, SmallArray<PageLabelRange>& ranges, int pageCount) {
    auto labels = new StrVec();
    for (int i = 0; i < pageCount; i++) {
        labels->Append("");
    }
    int n = ranges.Isize();
    for (int i = 0; i < n; i++) {
        const PageLabelRange& r = *ranges.at(i);
        if (r.startAt > pageCount) {
            break;
        }
        bool last = i == n - 1 || ranges.at(i + 1)->startAt > pageCount;
        // With 10 pages and ranges at 1 and 5, the first covers 5 - 1 = 4 pages and the last 10 -
        // 5 + 1 = 6. Of two ranges with the same start, the earlier covers none.
        int count = last ? pageCount - r.startAt + 1 : ranges.at(i + 1)->startAt - r.startAt;
        FillRangeLabels(ctx, labels, r, count);
    }
    return labels;
}

} // namespace

// Null stands for no labels, plain numbering or a failure alike; GetPageLabel and GetPageByLabel
// then leave the answer to EngineBase.
StrVec* LoadPageLabels(fz_context* ctx, pdf_document* doc, int pageCount) {
    SmallArray<PageLabelRange> ranges;
    StrVec* res = nullptr;
    fz_var(res);
    fz_try(ctx) {
        pdf_obj* root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/PageLabels");
        if (root) {
            CollectRanges(ctx, root, ranges, 0);
        }
        // Stable, so that of ranges with equal starts the one read last from the tree wins.
        std::stable_sort(ranges.begin(), ranges.end(),
                         [](const PageLabelRange& a, const PageLabelRange& b) { return a.startAt < b.startAt; });
        if (!ranges.IsEmpty() && !IsPlainNumbering(ranges)) {
            res = LabelsFromRanges(ctx, ranges, pageCount);
        }
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        logf("LoadPageLabels: failed\n");
        delete res;
        res = nullptr;
    }
    return res;
}

char* EngineMupdf::GetPageLabel(int pageNo) const {
    if (!pageLabels || pageNo < 1 || pageNo > pageLabels->Size()) {
        return EngineBase::GetPageLabel(pageNo);
    }
    return pageLabels->At(pageNo - 1);
}

// Labels go before page numbers: after a preface i to iv, "3" is found at index 6 and means page
// 7. Text that is no label falls through to EngineBase.
int EngineMupdf::GetPageByLabel(const char* label) const {
    int idx = pageLabels && label ? pageLabels->Find(StrSpan(label)) : -1;
    if (idx < 0) {
        return EngineBase::GetPageByLabel(label);
    }
    return idx + 1;
}
