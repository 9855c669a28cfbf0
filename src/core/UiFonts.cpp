/*
 * Picks four fonts for the user interface and keeps each handle in a static variable from its
 * first request. Sizes come from the settings when above kMaxSystemUiFontSize, otherwise from the
 * system. A changed setting therefore shows only after ForgetUiFonts has cleared the handles.
 */
#include "core/UiFonts.h"

#include "base/FontCache.h"
#include "core/GlobalPrefs.h"

static HFONT gDefaultUiFont = nullptr;
static HFONT gLargeUiFont = nullptr;
static HFONT gTreeFont = nullptr;
static HFONT gMenuFont = nullptr;

// the large font's size when the system's is small
constexpr int kMinLargeUiFontSize = 14;

static NONCLIENTMETRICSW GetNonClientMetrics() {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
    return ncm;
}

// 0 while no settings are loaded, which the callers treat as following the system.
static int UiFontSizeSetting() {
    return gGlobalPrefs ? gGlobalPrefs->UIFontSize : 0;
}

int GetUiFontSize() {
    int size = UiFontSizeSetting();
    return size > kMaxSystemUiFontSize ? size : GetSizeOfDefaultGuiFont();
}

bool IsDefaultUiFontSize() {
    return UiFontSizeSetting() <= kMaxSystemUiFontSize;
}

// A fifth larger, rounded down, but at least 14: 11 gives 132 and so 14, 15 gives 180 / 10 = 18.
int LargeUiFontSizeForSystemSize(int systemSize) {
    if (12 * systemSize <= 139) {
        return kMinLargeUiFontSize;
    }
    return 12 * systemSize / 10;
}

HFONT GetDefaultUiFont() {
    if (!gDefaultUiFont) {
        gDefaultUiFont = GetUserGuiFont("auto", GetUiFontSize());
    }
    return gDefaultUiFont;
}

HFONT GetLargeUiFont() {
    if (!gLargeUiFont) {
        // A size from the settings is used as it is, not enlarged: 10 stays 10.
        int size = UiFontSizeSetting();
        if (size <= kMaxSystemUiFontSize) {
            size = LargeUiFontSizeForSystemSize(GetSizeOfDefaultGuiFont());
        }
        gLargeUiFont = GetDefaultGuiFontOfSize(size);
    }
    return gLargeUiFont;
}

HFONT GetTreeFont() {
    if (!gTreeFont) {
        // Falls back in steps: TreeFontSize, then UIFontSize, then the system's size.
        int size = gGlobalPrefs ? gGlobalPrefs->TreeFontSize : 0;
        if (size <= kMaxSystemUiFontSize) {
            size = GetUiFontSize();
        }
        gTreeFont = GetUserGuiFont(gGlobalPrefs ? gGlobalPrefs->TreeFontName : nullptr, size);
    }
    return gTreeFont;
}

int GetMenuFontSize() {
    int size = UiFontSizeSetting();
    if (size > kMaxSystemUiFontSize) {
        return size;
    }
    return std::abs((int)GetNonClientMetrics().lfMenuFont.lfHeight);
}

HFONT GetMenuFont() {
    if (!gMenuFont) {
        LOGFONTW lf = GetNonClientMetrics().lfMenuFont;
        // Negative, so that GDI takes it as character height, not cell height; face and weight
        // stay the system's.
        lf.lfHeight = -GetMenuFontSize();
        gMenuFont = CreateFontIndirectW(&lf);
    }
    return gMenuFont;
}

void ForgetUiFonts() {
    // the other three belong to the font cache; the menu font is our own,
    // made again after every settings load
    gDefaultUiFont = nullptr;
    gLargeUiFont = nullptr;
    gTreeFont = nullptr;
    if (gMenuFont) {
        DeleteObject(gMenuFont);
        gMenuFont = nullptr;
    }
}
