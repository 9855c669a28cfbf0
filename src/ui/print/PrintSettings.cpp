/*
 * Turns a comma-separated settings string into page ranges, layout choices and device-mode
 * changes, and picks a paper for a given page size. ParsePrintSettings offers an item to a chain
 * of Try helpers, and the first that accepts it ends the chain. The helpers write straight into
 * the caller's objects, so a later item overrides an earlier one of the same kind, while page
 * ranges add up. Paper by size is a separate path: SetPaperForPageSize clamps the sides, asks
 * MatchPaperBySize for a listed paper and falls back to custom dimensions.
 */
#include "ui/print/PrintSettings.h"

#include <math.h>

#include "base/Log.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"

// a number item larger than any page or copy count stays this large
constexpr u32 kNumberSaturation = 0x7fffffff;

// an item made only of decimal digits (at least one) from s to end
static bool ParseDigits(const char* s, const char* end, u32* out) {
    if (s >= end) {
        return false;
    }
    u32 n = 0;
    for (const char* c = s; c < end; c++) {
        if (!str::IsDigit(*c)) {
            return false;
        }
        // The test comes before the multiplication so that n cannot wrap: 214748363 followed by 9
        // gives 2147483639, still below the limit, while a further digit after 214748364 gives
        // 2147483647, and later digits leave it there.
        n = n >= kNumberSaturation / 10 ? kNumberSaturation : n * 10 + (u32)(*c - '0');
    }
    *out = n;
    return true;
}

static bool ParseNumber(const char* s, u32* out) {
    return ParseDigits(s, s + str::Len(s), out);
}

static DWORD ClampPage(u32 n, int pageCount) {
    if (n < 1) {
        return 1;
    }
    return n > (u32)pageCount ? (DWORD)pageCount : (DWORD)n;
}

// Digits are needed on both sides of a dash, so "-5", "3-" and "1-2-3" are refused, and
// "disable-auto-rotation" falls through to the keywords despite its dashes.
static bool TryPageRange(const char* item, int pageCount, PageRanges& ranges) {
    const char* dash = str::FindChar(item, '-');
    u32 from = 0, to = 0;
    if (dash) {
        if (!ParseDigits(item, dash, &from) || !ParseNumber(dash + 1, &to)) {
            return false;
        }
    } else {
        if (!ParseNumber(item, &from)) {
            return false;
        }
        to = from;
    }
    // The ends are clamped separately, which keeps the direction: with 10 pages "8-20" becomes 8
    // to 10, "20-8" becomes 10 to 8, and "25" prints page 10.
    PRINTPAGERANGE pr = {ClampPage(from, pageCount), ClampPage(to, pageCount)};
    ranges.Append(pr);
    return true;
}

// the code of the first name that equals value ignoring case and
// whitespace, else value as an unsigned number, else current
static u16 CodeByNameOrNumber(const StrVec& names, const SmallArray<u16>& codes, int count, const char* value,
                              u16 current) {
    // Names and codes are parallel lists, read up to the shortest of the two and count. Names go
    // before numbers, so a tray named "2" wins over the tray with code 2.
    for (int i = 0; i < count && i < names.Size() && i < (int)codes.Size(); i++) {
        if (str::EqIIgnoreWhitespace(names.At(i), value)) {
            return codes[i];
        }
    }
    u32 n = 0;
    if (ParseNumber(value, &n) && n <= 0xffff) {
        return (u16)n;
    }
    return current;
}

// A printer that lists no bins keeps its source whatever the value is, even a number.
static void SetBin(PrinterInfo* pi, const char* value) {
    DEVMODEW* dm = pi->devMode;
    if (ReportIf(!(dm->dmFields & DM_DEFAULTSOURCE))) {
        // keep the current source
    } else if (pi->nBins > 0) {
        dm->dmDefaultSource = (short)CodeByNameOrNumber(pi->binNames, pi->bins, pi->nBins, value,
                                                        (u16)dm->dmDefaultSource);
    }
    dm->dmFields |= DM_DEFAULTSOURCE;
}

static void SetPaperByName(PrinterInfo* pi, const char* value) {
    DEVMODEW* dm = pi->devMode;
    if (dm->dmFields & DM_PAPERSIZE) {
        dm->dmPaperSize = (short)CodeByNameOrNumber(pi->paperNames, pi->papers, pi->nPaperSizes, value,
                                                    (u16)dm->dmPaperSize);
    }
    dm->dmFields |= DM_PAPERSIZE;
}

// The functions hold no state: a layout keyword writes only to adv, a device keyword only to dm.
struct KeywordEffect {
    const char* keyword;
    void (*apply)(PrintAdvancedData& adv, DEVMODEW* dm);
};

// The value and its dmFields bit must be set together, since a driver ignores a device-mode member
// whose bit is clear.
static void SetDuplex(DEVMODEW* dm, short v) {
    dm->dmDuplex = v;
    dm->dmFields |= DM_DUPLEX;
}

static void SetColor(DEVMODEW* dm, short v) {
    dm->dmColor = v;
    dm->dmFields |= DM_COLOR;
}

// in the order they are tried; the "x" copies form sits between the
// layout and the device keywords
static const KeywordEffect kLayoutKeywords[] = {
    {"even", [](PrintAdvancedData& a, DEVMODEW*) { a.range = PrintRangeAdv::Even; }},
    {"odd", [](PrintAdvancedData& a, DEVMODEW*) { a.range = PrintRangeAdv::Odd; }},
    {"noscale", [](PrintAdvancedData& a, DEVMODEW*) { a.scale = PrintScaleAdv::None; }},
    {"shrink", [](PrintAdvancedData& a, DEVMODEW*) { a.scale = PrintScaleAdv::Shrink; }},
    {"fit", [](PrintAdvancedData& a, DEVMODEW*) { a.scale = PrintScaleAdv::Fit; }},
    {"portrait", [](PrintAdvancedData& a, DEVMODEW*) { a.rotation = PrintRotationAdv::Portrait; }},
    {"landscape", [](PrintAdvancedData& a, DEVMODEW*) { a.rotation = PrintRotationAdv::Landscape; }},
    {"disable-auto-rotation", [](PrintAdvancedData& a, DEVMODEW*) { a.autoRotate = false; }},
};

// Plain "duplex" means the same as "duplexlong": DMDUP_VERTICAL turns the sheet on its long edge.
static const KeywordEffect kDeviceKeywords[] = {
    {"simplex", [](PrintAdvancedData&, DEVMODEW* dm) { SetDuplex(dm, DMDUP_SIMPLEX); }},
    {"duplex", [](PrintAdvancedData&, DEVMODEW* dm) { SetDuplex(dm, DMDUP_VERTICAL); }},
    {"duplexlong", [](PrintAdvancedData&, DEVMODEW* dm) { SetDuplex(dm, DMDUP_VERTICAL); }},
    {"duplexshort", [](PrintAdvancedData&, DEVMODEW* dm) { SetDuplex(dm, DMDUP_HORIZONTAL); }},
    {"color", [](PrintAdvancedData&, DEVMODEW* dm) { SetColor(dm, DMCOLOR_COLOR); }},
    {"monochrome", [](PrintAdvancedData&, DEVMODEW* dm) { SetColor(dm, DMCOLOR_MONOCHROME); }},
};

static bool TryKeywords(const KeywordEffect* table, size_t n, const char* item, PrintAdvancedData& adv,
                        DEVMODEW* dm) {
    for (size_t i = 0; i < n; i++) {
        // The whole item has to match, so "duplex" does not swallow "duplexshort" and the table
        // order does not matter for such pairs.
        if (str::EqI(item, table[i].keyword)) {
            table[i].apply(adv, dm);
            return true;
        }
    }
    return false;
}

// The length test refuses a lone "x"; "3x" leaves the digits "3" and sets three copies.
static bool TryCopies(const char* item, DEVMODEW* dm) {
    size_t len = str::Len(item);
    u32 n = 0;
    if (len < 2 || (item[len - 1] != 'x' && item[len - 1] != 'X') || !ParseDigits(item, item + len - 1, &n)) {
        return false;
    }
    // "0x" and "1000x" are refused here, match nothing later and end up logged as ignored. The
    // upper limit also keeps the cast to short exact.
    if (n < 1 || n > kMaxPrintCopies) {
        return false;
    }
    dm->dmCopies = (short)n;
    dm->dmFields |= DM_COPIES;
    return true;
}

// Moves *s only on a match, so a caller can test one prefix after another with the same pointer.
static bool SkipPrefixI(const char** s, const char* prefix) {
    if (!str::StartsWithI(*s, prefix)) {
        return false;
    }
    *s += str::Len(prefix);
    return true;
}

// A known prefix counts as handled even if its value is unusable. "paper=" cannot catch
// "paperkind=", because the equals sign is part of the prefix.
static bool TryPrefixed(const char* item, PrinterInfo* pi, PrintSettingsResult& res) {
    const char* v = item;
    if (SkipPrefixI(&v, "bin=")) {
        SetBin(pi, v);
    } else if (SkipPrefixI(&v, "paper=")) {
        SetPaperByName(pi, v);
        res.paperChosen = true;
    } else if (SkipPrefixI(&v, "paperkind=")) {
        u32 n = 0;
        // dmPaperSize is a signed 16-bit field, so a larger number, like text that is no number,
        // selects DMPAPER_USER.
        pi->devMode->dmPaperSize = ParseNumber(v, &n) && n <= 0x7fff ? (short)n : (short)DMPAPER_USER;
        pi->devMode->dmFields |= DM_PAPERSIZE;
        res.paperChosen = true;
    } else if (SkipPrefixI(&v, "output=")) {
        str::ReplaceWithCopy(&pi->output, v);
    } else {
        return false;
    }
    return true;
}

PrintSettingsResult ParsePrintSettings(const char* settings, int pageCount, PrinterInfo* pi, PageRanges& ranges,
                                       PrintAdvancedData& adv) {
    PrintSettingsResult res;
    if (!settings || !pi || !pi->devMode) {
        return res;
    }
    StrVec items;
    items.Split(settings, ",", true);
    for (char* item : items) {
        if (str::IsEmpty(item)) {
            continue;
        }
        if (TryPageRange(item, pageCount, ranges)) {
            continue;
        }
        if (TryKeywords(kLayoutKeywords, dimof(kLayoutKeywords), item, adv, pi->devMode)) {
            continue;
        }
        if (TryCopies(item, pi->devMode)) {
            continue;
        }
        if (TryKeywords(kDeviceKeywords, dimof(kDeviceKeywords), item, adv, pi->devMode)) {
            continue;
        }
        if (!TryPrefixed(item, pi, res)) {
            logf("ParsePrintSettings: ignoring '%s'\n", item);
        }
    }
    return res;
}

static void OrderSides(int* a, int* b) {
    if (*a > *b) {
        std::swap(*a, *b);
    }
}

// 1 mm in tenths of a mm
constexpr int kPaperMatchTolerance = 10;

// Both sizes are put short side first, so a 2970 x 2100 page finds a 2100 x 2970 paper. The page
// sides are copies, and the caller's orientation is untouched.
short MatchPaperBySize(const PrinterInfo* pi, int pageDx, int pageDy) {
    OrderSides(&pageDx, &pageDy);
    int n = std::min(pi->nPaperSizes, std::min((int)pi->paperSizes.Size(), (int)pi->papers.Size()));
    for (int i = 0; i < n; i++) {
        int w = pi->paperSizes[i].x, h = pi->paperSizes[i].y;
        OrderSides(&w, &h);
        // The first paper in the printer's order wins. For a 2100 x 2970 paper, a page of 2105 x
        // 2965 matches and one of 2111 x 2970 does not.
        if (abs(w - pageDx) <= kPaperMatchTolerance && abs(h - pageDy) <= kPaperMatchTolerance) {
            return (short)pi->papers[i];
        }
    }
    return 0;
}

static int ClampSide(float v) {
    // Infinity also becomes 1, not the maximum. NaN would pass both comparisons and reach the cast
    // to int, which is undefined for it.
    if (!isfinite(v) || v < 1.f) {
        return 1;
    }
    if (v > (float)kMaxCustomPaperSide) {
        return kMaxCustomPaperSide;
    }
    return (int)v;
}

void ClampPaperSize(float dx, float dy, int* outDx, int* outDy) {
    *outDx = ClampSide(dx);
    *outDy = ClampSide(dy);
}

// Needs a non-null device mode.
void SetPaperForPageSize(PrinterInfo* pi, float dx, float dy) {
    int w = 0, h = 0;
    ClampPaperSize(dx, dy, &w, &h);
    DEVMODEW* dm = pi->devMode;
    short code = MatchPaperBySize(pi, w, h);
    if (code != 0) {
        dm->dmPaperSize = code;
        dm->dmFields |= DM_PAPERSIZE;
        return;
    }
    dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    // Zero tells the driver to take the paper from the width and length instead of a code.
    // ClampPaperSize has kept both within 32767, so the casts to short lose nothing.
    dm->dmPaperSize = 0;
    dm->dmPaperWidth = (short)w;
    dm->dmPaperLength = (short)h;
}
