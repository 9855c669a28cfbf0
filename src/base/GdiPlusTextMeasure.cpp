#include "base/GdiPlusTextMeasure.h"

#include <limits.h>

#include "base/Log.h"
#include "base/SmallArray.h"
#include "base/StrConv.h"

using Gdiplus::CharacterRange;
using Gdiplus::Ok;
using Gdiplus::Region;
using Gdiplus::Status;
using Gdiplus::StringFormat;

// the longest text, in bytes, a failed measurement logs
constexpr size_t kMaxLoggedTextLen = 256;

static RectF FromGdip(const Gdiplus::RectF& r) {
    return RectF(r.X, r.Y, r.Width, r.Height);
}

// a copy of the generic typographic format that also measures trailing blanks
static void InitMeasureFormat(StringFormat& sf) {
    sf.SetFormatFlags(sf.GetFormatFlags() | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
}

static const char* TextForLogTemp(const WCHAR* s, int len) {
    if (!s) {
        return "<null>";
    }
    char* res = ToUtf8Temp(s, (size_t)len);
    size_t n = strlen(res);
    // a text of at most kMaxLoggedTextLen characters is logged whole, whatever its bytes
    if ((size_t)len > kMaxLoggedTextLen && n > kMaxLoggedTextLen) {
        n = kMaxLoggedTextLen;
        // not in the middle of a character
        while (n > 0 && ((u8)res[n] & 0xC0) == 0x80) {
            n--;
        }
        res[n] = 0;
    }
    return res;
}

RectF MeasureTextAccurate(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len) {
    // a null text goes on to GDI+, which refuses it, so that the log names it
    if (len <= 0) {
        return {};
    }
    StringFormat sf(StringFormat::GenericTypographic());
    InitMeasureFormat(sf);
    CharacterRange range(0, len);
    sf.SetMeasurableCharacterRanges(1, &range);
    Region region;
    Gdiplus::RectF layout(0, 0, 0, 0);
    Status status = g->MeasureCharacterRanges(s, len, f, layout, &sf, 1, &region);
    if (status != Ok) {
        logf("MeasureTextAccurate: status: %d, font: %p, len: %d, s: '%s'\n", (int)status, (void*)f, len,
             TextForLogTemp(s, len));
        return {};
    }
    Gdiplus::RectF bounds;
    region.GetBounds(&bounds, g);
    if (bounds.Width != 0) {
        // the ranges leave out the overhang of the last glyph
        bounds.Width += (float)len * 0.2f + 1.0f;
    }
    return FromGdip(bounds);
}

bool IsFixedWidthFaceName(const WCHAR* faceName) {
    return str::Eq(faceName, L"Courier New") || str::Find(faceName, L"Consol") ||
           str::EndsWith(faceName, L"Mono") || str::EndsWith(faceName, L"Typewriter");
}

// Which fonts MeasureTextQuick measures unchanged, found once per font
// object (by its address) and kept for the life of the process. UI thread only.
struct FontMonospaceCache {
    SmallArray<Gdiplus::Font*> fonts;
    // 1: use the plain measurement as it is, 0: correct for narrow characters
    SmallArray<u8> usePlain;
};

static FontMonospaceCache* gFontMonospaceCache = nullptr;
static INIT_ONCE gFontMonospaceCacheInit = INIT_ONCE_STATIC_INIT;

static void FreeFontMonospaceCache() {
    delete gFontMonospaceCache;
    gFontMonospaceCache = nullptr;
}

static BOOL CALLBACK NewFontMonospaceCache(INIT_ONCE*, void*, void**) {
    gFontMonospaceCache = new FontMonospaceCache();
    atexit(FreeFontMonospaceCache);
    return TRUE;
}

// italic and fixed-width fonts have no narrow characters to correct for
static bool MeasuresPlain(Gdiplus::Graphics* g, Gdiplus::Font* f) {
    LOGFONTW lf{};
    if (f->GetLogFontW(g, &lf) != Ok) {
        return true;
    }
    return lf.lfItalic || IsFixedWidthFaceName(lf.lfFaceName);
}

static bool UsePlainMeasurement(Gdiplus::Graphics* g, Gdiplus::Font* f) {
    InitOnceExecuteOnce(&gFontMonospaceCacheInit, NewFontMonospaceCache, nullptr, nullptr);
    FontMonospaceCache* cache = gFontMonospaceCache;
    int idx = cache->fonts.Find(f);
    if (idx >= 0) {
        return cache->usePlain[idx] == 1;
    }
    bool plain = MeasuresPlain(g, f);
    cache->fonts.Append(f);
    cache->usePlain.Append(plain ? 1 : 0);
    return plain;
}

// how much narrower than the average character the text's characters are
static float NarrowCharsWeight(const WCHAR* s, int len) {
    float x = 0;
    for (int i = 0; i < len; i++) {
        switch (s[i]) {
            case 'I':
            case 'f':
            case 't':
            case '!':
            case ',':
            case '.':
                x += 0.1f;
                break;
            case 'i':
            case 'l':
                x += 0.2f;
                break;
        }
    }
    return x;
}

RectF MeasureTextQuick(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len) {
    if (ReportIf(0 >= len) || !s) {
        return {};
    }
    Gdiplus::RectF layout(0, 0, 0, 0);
    Gdiplus::RectF bounds;
    g->MeasureString(s, len, f, layout, &bounds);
    if (!UsePlainMeasurement(g, f)) {
        float x = NarrowCharsWeight(s, len);
        bounds.Width = (1.0f - x / (float)len) * 0.99f * bounds.Width;
    }
    bounds.Height = 0.95f * bounds.Height;
    return FromGdip(bounds);
}

RectF MeasureTextStandard(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len) {
    Gdiplus::RectF layout(0, 0, 0, 0);
    Gdiplus::RectF bounds;
    g->MeasureString(s, len, f, layout, &bounds);
    return FromGdip(bounds);
}

RectF MeasureText(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int slen, TextMeasureAlgorithm algo) {
    // a negative length other than -1 becomes too large and is refused
    size_t len = (slen == 0 || slen == -1) ? str::Len(s) : (size_t)(i64)slen;
    ReportIf((len == 0) || (len > INT_MAX));
    // an int cannot hold such a length: cut, it would measure another part of the text
    if (len > INT_MAX) {
        return {};
    }
    if (!algo) {
        algo = MeasureTextAccurate;
    }
    return algo(g, f, s, (int)len);
}

int StringLenForWidth(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len, float maxDx,
                      TextMeasureAlgorithm algo) {
    if (len <= 0) {
        len = str::Leni(s);
    }
    if (len <= 0) {
        return 0;
    }
    RectF r = MeasureText(g, f, s, len, algo);
    if (maxDx >= r.dx) {
        return len;
    }
    // guess from the average character width, then walk to the exact count
    int n = (int)(maxDx / r.dx * (float)len);
    ReportIf((0 == n) || (n > len));
    n = std::clamp(n, 1, len);
    if (MeasureText(g, f, s, n, algo).dx > maxDx) {
        while (n > 1 && MeasureText(g, f, s, n, algo).dx > maxDx) {
            n--;
        }
        return n;
    }
    while (n < len && MeasureText(g, f, s, n + 1, algo).dx <= maxDx) {
        n++;
    }
    return n;
}

float GetSpaceDx(Gdiplus::Graphics* g, Gdiplus::Font* f, TextMeasureAlgorithm algo) {
    RectF withBlank = MeasureText(g, f, L"w a", 3, algo);
    RectF without = MeasureText(g, f, L"wa", 2, algo);
    return withBlank.dx - without.dx;
}

RectF MeasureTextRanges(Gdiplus::Graphics* g, Gdiplus::Font* f, const WCHAR* s, int len) {
    if (ReportIf(0 >= len) || !s) {
        return {};
    }
    if (len > kMaxMeasurableRanges) {
        logf("MeasureTextRanges: %d characters, at most %d can be measured\n", len, kMaxMeasurableRanges);
        return {};
    }
    StringFormat sf(StringFormat::GenericTypographic());
    InitMeasureFormat(sf);
    CharacterRange ranges[kMaxMeasurableRanges];
    for (int i = 0; i < len; i++) {
        ranges[i] = CharacterRange(i, 1);
    }
    sf.SetMeasurableCharacterRanges(len, ranges);
    Region regions[kMaxMeasurableRanges];
    Gdiplus::RectF layout(0, 0, 0, 0);
    Status status = g->MeasureCharacterRanges(s, len, f, layout, &sf, len, regions);
    if (ReportIf(status != Ok)) {
        return {};
    }
    RectF res;
    Gdiplus::RectF bounds;
    for (int i = 0; i < len; i++) {
        regions[i].GetBounds(&bounds, g);
        res.dx += bounds.Width;
        res.dy = std::max(res.dy, bounds.Height);
    }
    res.x = bounds.X;
    res.y = bounds.Y;
    return res;
}

Gdiplus::Rect ToGdipRect(const Rect& r) {
    return Gdiplus::Rect(r.x, r.y, r.dx, r.dy);
}
