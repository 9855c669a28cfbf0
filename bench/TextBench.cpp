// Times the string vector and the text conversions at growing sizes, so a
// run shows whether their cost grows linearly. Run it by hand:
//   tools/wine-run.sh build/bench/text_bench.exe
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrVec.h"
#include "base/TempAllocator.h"
#include "base/Timing.h"
#include "base/Utf8.h"

// Runs each operation at three sizes, each about double the one before, and prints total time
// beside time per string or per megabyte. Linear cost keeps that last column flat from size to
// size, while worse growth makes it climb. Results of one step feed the next, as with joined text
// being split again, and a check at the end of each round reports output that doesn't match.
static const int kStringCounts[] = {250000, 500000, 1000000};
static const size_t kTextSizesMb[] = {12, 25, 50};

// The factor 1e6 turns ms into ns, so 50 ms for 250000 strings prints 200.00 ns/string. For ms/MB
// rows the divisor carries the same factor, which cancels it: 24 ms for 12 MB prints 2.00.
static void PrintRow(const char* what, size_t n, double ms, const char* unit, double perUnitDivisor) {
    printf("  %-28s n=%-9zu %9.1f ms  %8.2f %s\n", what, n, ms, ms * 1e6 / perUnitDivisor, unit);
}

static void BenchStrVec(int n) {
    char buf[32];
    StrVec v;
    i64 t = TimeStampNow();
    // The product wraps at 32 bits before the modulo, so i = 0, 1, 2 give item0, item427799 and
    // item901187.
    for (int i = 0; i < n; i++) {
        // scrambled so sorting has work to do
        snprintf(buf, sizeof(buf), "item%u", (unsigned)(i * 2654435761u % 1000003u));
        v.Append(buf);
    }
    PrintRow("StrVec::Append", (size_t)n, ElapsedMs(t), "ns/string", n);

    t = TimeStampNow();
    v.Sort();
    PrintRow("StrVec::Sort", (size_t)n, ElapsedMs(t), "ns/string", n);

    t = TimeStampNow();
    // The sum is tested at the end, which gives the reads a visible use.
    size_t total = 0;
    for (int i = 0; i < v.Size(); i++) {
        total += (size_t)v.AtSpan(i).len;
    }
    PrintRow("StrVec::At (every index)", (size_t)n, ElapsedMs(t), "ns/string", n);

    // Filled before the timer restarts, so the row counts the sort alone. Its input is in the
    // order v.Sort() left.
    StrVec withData(4);
    for (char* s : v) {
        withData.Append(s);
    }
    t = TimeStampNow();
    withData.SortNatural();
    PrintRow("StrVec::SortNatural (index)", (size_t)n, ElapsedMs(t), "ns/string", n);

    t = TimeStampNow();
    char* joined = v.Join("\n");
    PrintRow("StrVec::Join", (size_t)n, ElapsedMs(t), "ns/string", n);

    StrVec lines;
    t = TimeStampNow();
    lines.Split(joined, "\n", false);
    PrintRow("StrVec::Split", (size_t)n, ElapsedMs(t), "ns/string", n);
    // No string holds a newline, so splitting the joined text must give back exactly n lines.
    if (lines.Size() != n || total == 0) {
        printf("  unexpected: %d lines\n", lines.Size());
    }
    str::Free(joined);
}

// mostly ASCII with two- and three-byte sequences mixed in
static char* MakeText(size_t size) {
    static const char* kPieces[] = {"plain words ", "caf\xC3\xA9 ", "\xE2\x82\xAC", "line\r\n"};
    Str s(size + 16);
    // Appends whole pieces, so no multi-byte sequence is cut and the text stays valid UTF-8. It
    // can end up to 11 bytes past size, which is why callers measure the real length.
    for (size_t i = 0; s.Size() < size; i++) {
        s.Append(kPieces[i % dimof(kPieces)]);
    }
    return s.StealData();
}

static void BenchConversions(size_t mb) {
    size_t size = mb * 1024 * 1024;
    char* text = MakeText(size);
    size_t len = str::Len(text);
    double perMb = (double)len / (1024.0 * 1024.0) * 1e6; // ms -> ms per MB after the 1e6 factor

    i64 t = TimeStampNow();
    WCHAR* ws = ToWStr(text);
    PrintRow("ToWStr", len, ElapsedMs(t), "ms/MB", perMb);

    t = TimeStampNow();
    char* back = ToUtf8(ws);
    PrintRow("ToUtf8", len, ElapsedMs(t), "ms/MB", perMb);

    t = TimeStampNow();
    // A separate cursor, because the validator gets its address and text is still needed below and
    // for free().
    const char* cursor = text;
    bool valid = ValidateUtf8(&cursor, text + len);
    PrintRow("ValidateUtf8", len, ElapsedMs(t), "ms/MB", perMb);

    t = TimeStampNow();
    int runes = Utf8RuneCount(text);
    PrintRow("Utf8RuneCount", len, ElapsedMs(t), "ms/MB", perMb);

    t = TimeStampNow();
    // The text starts with plain ASCII, so this times input without a byte order mark.
    char* fromBom = ToUtf8FromBomTemp(text);
    PrintRow("ToUtf8FromBomTemp", len, ElapsedMs(t), "ms/MB", perMb);

    t = TimeStampNow();
    char* replaced = str::ReplaceTemp(text, "\r\n", "\n");
    PrintRow("str::ReplaceTemp", len, ElapsedMs(t), "ms/MB", perMb);

    t = TimeStampNow();
    char* truncated = str::TruncateMiddleWithEllipsisTemp(text, 250);
    PrintRow("TruncateMiddleWithEllipsis", len, ElapsedMs(t), "ms/MB", perMb);

    // Converting to UTF-16 and back must reproduce the text exactly.
    bool ok = valid && runes > 0 && str::Eq(back, text) && fromBom && replaced && truncated;
    if (!ok) {
        printf("  unexpected conversion result\n");
    }
    free(ws);
    free(back);
    free(text);
    // Drops the temp results before the next, larger size; they must not be used after this.
    ResetTempAllocator();
}

int main() {
    printf("StrVec of short strings:\n");
    for (int n : kStringCounts) {
        BenchStrVec(n);
    }
    printf("Conversions of UTF-8 text:\n");
    for (size_t mb : kTextSizesMb) {
        BenchConversions(mb);
    }
    return 0;
}
