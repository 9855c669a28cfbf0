#include "core/UiFonts.h"

#include "base/StrConv.h"
#include "base/StrUtil.h"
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

static int SystemMessageFontSize() {
    return std::abs((int)GetNonClientMetrics().lfMessageFont.lfHeight);
}

static int UiFontSizeSetting() {
    return gGlobalPrefs ? gGlobalPrefs->UIFontSize : 0;
}

// the system message font with another face (null or "automatic": its own)
// and height
static HFONT CreateMessageFont(const char* face, int height) {
    LOGFONTW lf = GetNonClientMetrics().lfMessageFont;
    lf.lfHeight = -height;
    if (face && !str::EqI(face, "automatic") && !str::EqI(face, "auto")) {
        str::CopyToBuffer(lf.lfFaceName, dimof(lf.lfFaceName), face);
    }
    return CreateFontIndirectW(&lf);
}

int GetUiFontSize() {
    int size = UiFontSizeSetting();
    return size > kMaxSystemUiFontSize ? size : SystemMessageFontSize();
}

bool IsDefaultUiFontSize() {
    return UiFontSizeSetting() <= kMaxSystemUiFontSize;
}

int LargeUiFontSizeForSystemSize(int systemSize) {
    if (12 * systemSize <= 139) {
        return kMinLargeUiFontSize;
    }
    return 12 * systemSize / 10;
}

HFONT GetDefaultUiFont() {
    if (!gDefaultUiFont) {
        gDefaultUiFont = CreateMessageFont(nullptr, GetUiFontSize());
    }
    return gDefaultUiFont;
}

HFONT GetLargeUiFont() {
    if (!gLargeUiFont) {
        int size = UiFontSizeSetting();
        if (size <= kMaxSystemUiFontSize) {
            size = LargeUiFontSizeForSystemSize(SystemMessageFontSize());
        }
        gLargeUiFont = CreateMessageFont(nullptr, size);
    }
    return gLargeUiFont;
}

HFONT GetTreeFont() {
    if (!gTreeFont) {
        int size = gGlobalPrefs ? gGlobalPrefs->TreeFontSize : 0;
        if (size <= kMaxSystemUiFontSize) {
            size = GetUiFontSize();
        }
        gTreeFont = CreateMessageFont(gGlobalPrefs ? gGlobalPrefs->TreeFontName : nullptr, size);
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
        lf.lfHeight = -GetMenuFontSize();
        gMenuFont = CreateFontIndirectW(&lf);
    }
    return gMenuFont;
}

void ForgetUiFonts() {
    gDefaultUiFont = nullptr;
    gLargeUiFont = nullptr;
    gTreeFont = nullptr;
    gMenuFont = nullptr;
}
