/*
 * Hands out shared GDI fonts from a linked list keyed by maker, face name, size and style. Getters
 * that use the list build a key, ask FindCachedFont and, on a miss, fill a LOGFONTW for
 * CreateAndCacheFont, which creates the font and puts it at the head of the list. The GUI getters
 * start from the system message font and change only what was asked for. One font,
 * gDefaultGuiFont, lives outside the list. DeleteCachedFonts frees both, which invalidates each
 * handle given out before, so it must run after their last use.
 */
#include "base/FontCache.h"

#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"

// Who made a font: two makers asked for the same face and size build
// different LOGFONTs, so each has a key space of its own.
enum class FontMaker : int {
    Simple = 1,      // CreateSimpleFont
    MessageFont = 2, // GetDefaultGuiFontOfSize and GetUserGuiFont
    DefaultGui = 3,  // GetDefaultGuiFont
    NormalWeight = 4, // GetFontForText: a bold font at normal weight
};

struct CachedGdiFont {
    CachedGdiFont* next;
    FontMaker maker;
    char* name; // null: the message font's face
    // NormalWeight keys on lfHeight with its sign; the other makers key on the number that is
    // negated into lfHeight, or on its absolute value.
    int size;
    int style; // bold * 2 + italic
    HFONT font;
};

static CachedGdiFont* gFonts = nullptr;
static HFONT gDefaultGuiFont = nullptr;
static FontCreator gCreateFont = CreateFontIndirectW;

FontCreator SetFontCreatorForTests(FontCreator fn) {
    FontCreator prev = gCreateFont;
    // Kept non-null, because CreateAndCacheFont calls it unchecked. Fonts already in the list are
    // found without it, so a test needs an uncached key to reach its creator.
    gCreateFont = fn ? fn : CreateFontIndirectW;
    return prev;
}

void SetLogFontFaceName(LOGFONTW& lf, const char* name) {
    if (!name) {
        return;
    }
    const WCHAR* ws = ToWStrTemp(name);
    if (!ws) {
        return;
    }
    size_t n = str::Len(ws);
    size_t maxUnits = kMaxFaceNameUnits - 1;
    if (n > maxUnits) {
        // With LF_FACESIZE at 32, a name of 40 units is cut to 31; if the last one kept is a high
        // surrogate, n drops to 30.
        n = maxUnits;
        // do not keep the first half of a surrogate pair
        if (IS_HIGH_SURROGATE(ws[n - 1])) {
            n--;
        }
    }
    memcpy(lf.lfFaceName, ws, n * sizeof(WCHAR));
    lf.lfFaceName[n] = 0;
}

static HFONT FindCachedFont(FontMaker maker, const char* name, int size, int style) {
    for (CachedGdiFont* f = gFonts; f; f = f->next) {
        if (f->maker == maker && f->size == size && f->style == style && str::Eq(f->name, name)) {
            return f->font;
        }
    }
    return nullptr;
}

// a failed creation is not cached: a later call tries again
static HFONT CreateAndCacheFont(FontMaker maker, const char* name, int size, int style, const LOGFONTW& lf) {
    // The caller has already missed in FindCachedFont with this key; no duplicate check is made
    // here. lf is not part of the key, so whatever varies in it must show in maker, name, size or
    // style.
    HFONT font = gCreateFont(&lf);
    if (!font) {
        logf("CreateAndCacheFont: CreateFontIndirectW failed for '%s' %d\n", name ? name : "(default)", size);
        return nullptr;
    }
    CachedGdiFont* f = (CachedGdiFont*)calloc(1, sizeof(CachedGdiFont));
    // The entry outlives the call, so it owns a copy: GetFontForText, for one, passes a temporary
    // string.
    char* nameCopy = name ? str::Dup(name) : nullptr;
    if (!f || (name && !nameCopy)) {
        // still usable; it leaks only when memory ran out
        free(f);
        free(nameCopy);
        return font;
    }
    f->maker = maker;
    f->name = nameCopy;
    f->size = size;
    f->style = style;
    f->font = font;
    f->next = gFonts;
    gFonts = f;
    return font;
}

// Fills lf on success and on failure, so callers can pass it uninitialised and ignore the result.
static bool GetMessageLogFont(LOGFONTW& lf) {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) {
        logf("GetMessageLogFont: SystemParametersInfoW failed\n");
        // a neutral font rather than none
        lf = LOGFONTW{};
        lf.lfHeight = -12;
        lf.lfCharSet = DEFAULT_CHARSET;
        return false;
    }
    lf = ncm.lfMessageFont;
    return true;
}

HFONT CreateSimpleFont(HDC hdc, const char* name, int size) {
    // Scaled before the lookup, so the key holds device pixels: size 12 at 144 DPI becomes 18,
    // apart from the 12 stored for a 96 DPI screen.
    size = MulDiv(size, GetDeviceCaps(hdc, LOGPIXELSY), 96);
    HFONT font = FindCachedFont(FontMaker::Simple, name, size, 0);
    if (font) {
        return font;
    }
    LOGFONTW lf{};
    // A negative lfHeight asks for the character height, a positive one would mean the cell
    // height.
    lf.lfHeight = -size;
    SetLogFontFaceName(lf, name);
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfWeight = FW_DONTCARE;
    return CreateAndCacheFont(FontMaker::Simple, name, size, 0, lf);
}

HFONT GetDefaultGuiFontOfSize(int height) {
    return GetUserGuiFont(nullptr, height);
}

// the style of a message font drawn without smoothing
constexpr int kCrispStyle = 4;

HFONT GetCrispGuiFontOfSize(int height) {
    // kCrispStyle lies above the 0 to 3 that bold * 2 + italic can give, so this entry never meets
    // the smoothed font of the same height.
    HFONT font = FindCachedFont(FontMaker::MessageFont, nullptr, height, kCrispStyle);
    if (font) {
        return font;
    }
    LOGFONTW lf;
    GetMessageLogFont(lf);
    lf.lfHeight = -height;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    return CreateAndCacheFont(FontMaker::MessageFont, nullptr, height, kCrispStyle, lf);
}

static bool IsAutomaticFontName(const char* name) {
    return str::EqI(name, "automatic") || str::EqI(name, "auto");
}

HFONT GetUserGuiFont(const char* name, int height) {
    // Done before the lookup, so that the automatic names and null share one entry.
    if (IsAutomaticFontName(name)) {
        name = nullptr;
    }
    HFONT font = FindCachedFont(FontMaker::MessageFont, name, height, 0);
    if (font) {
        return font;
    }
    LOGFONTW lf;
    GetMessageLogFont(lf);
    SetLogFontFaceName(lf, name);
    lf.lfHeight = -height;
    return CreateAndCacheFont(FontMaker::MessageFont, name, height, 0, lf);
}

HFONT GetDefaultGuiFont(bool bold, bool italic) {
    LOGFONTW lf;
    // The system is asked before the lookup because the size is part of the key: after a change of
    // the message font's size, a new entry is made.
    GetMessageLogFont(lf);
    int size = abs(lf.lfHeight);
    int style = (bold ? 2 : 0) + (italic ? 1 : 0);
    HFONT font = FindCachedFont(FontMaker::DefaultGui, nullptr, size, style);
    if (font) {
        return font;
    }
    if (bold) {
        lf.lfWeight = FW_BOLD;
    }
    if (italic) {
        lf.lfItalic = TRUE;
    }
    return CreateAndCacheFont(FontMaker::DefaultGui, nullptr, size, style, lf);
}

// no label or heading is longer; a longer text is checked by its start
constexpr int kMaxCheckedChars = 512;

// true when the font's own face has no glyph for some character of ws
static bool FaceLacksGlyphs(HDC hdc, HFONT font, const WCHAR* ws, int n) {
    WORD glyphs[kMaxCheckedChars];
    n = std::min(n, kMaxCheckedChars);
    HGDIOBJ prev = SelectObject(hdc, font);
    DWORD got = GetGlyphIndicesW(hdc, ws, n, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(hdc, prev);
    // A failed query counts as nothing missing, so GetFontForText keeps the font it was given.
    if (got == GDI_ERROR) {
        return false;
    }
    for (int i = 0; i < n; i++) {
        if (glyphs[i] == 0xFFFF) {
            return true;
        }
    }
    return false;
}

HFONT GetFontForText(HDC hdc, HFONT font, const char* s) {
    LOGFONTW lf{};
    // GetObjectW has to run before the weight test, which reads the lf it fills.
    if (!hdc || !font || str::IsEmpty(s) || !GetObjectW(font, sizeof(lf), &lf) || lf.lfWeight <= FW_NORMAL) {
        return font;
    }
    const WCHAR* ws = ToWStrTemp(s);
    if (!ws || !FaceLacksGlyphs(hdc, font, ws, str::Leni(ws))) {
        return font;
    }
    char* face = ToUtf8Temp(lf.lfFaceName);
    int style = lf.lfItalic ? 1 : 0;
    HFONT normal = FindCachedFont(FontMaker::NormalWeight, face, lf.lfHeight, style);
    if (normal) {
        return normal;
    }
    lf.lfWeight = FW_NORMAL;
    normal = CreateAndCacheFont(FontMaker::NormalWeight, face, lf.lfHeight, style, lf);
    // If no normal font could be made, the bold one is still usable, so a non-null font never
    // turns into null.
    return normal ? normal : font;
}

int GetSizeOfDefaultGuiFont() {
    LOGFONTW lf;
    GetMessageLogFont(lf);
    return abs(lf.lfHeight);
}

HFONT CreateDefaultGuiFontOnce() {
    // Not in the list, so CachedFontsCount leaves it out. A failed creation stays null and is
    // tried again on the next call.
    if (!gDefaultGuiFont) {
        LOGFONTW lf;
        GetMessageLogFont(lf);
        gDefaultGuiFont = CreateFontIndirectW(&lf);
    }
    return gDefaultGuiFont;
}

void DeleteCachedFonts() {
    CachedGdiFont* f = gFonts;
    while (f) {
        // Read before free(f), which ends the life of f->next.
        CachedGdiFont* next = f->next;
        free(f->name);
        DeleteObject(f->font);
        free(f);
        f = next;
    }
    gFonts = nullptr;
    if (gDefaultGuiFont) {
        DeleteObject(gDefaultGuiFont);
        gDefaultGuiFont = nullptr;
    }
}

int CachedFontsCount() {
    int n = 0;
    for (CachedGdiFont* f = gFonts; f; f = f->next) {
        n++;
    }
    return n;
}
