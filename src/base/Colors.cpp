/*
 * Packs, unpacks, parses and prints colours, and derives lighter, darker or translucent variants
 * of them. Settings text goes through ParsedColor::Parse, which fills both packings at once;
 * ParseColor and ParseColorOrDefault wrap it for one-off use. The two lightness changers unpack to
 * channels, compute in float and repack with alpha 0.
 */
#include "base/Colors.h"

#include <math.h>

#include "base/Str.h"
#include "base/StrParse.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"

bool IsSpecialColor(COLORREF c) {
    return c == kColorUnset || c == kColorNoChange;
}

COLORREF MkColor(u8 r, u8 g, u8 b, u8 a) {
    return (COLORREF)r | ((COLORREF)g << 8) | ((COLORREF)b << 16) | ((COLORREF)a << 24);
}

COLORREF MkGray(u8 level) {
    return (COLORREF)level * 0x010101;
}

u8 GetRed(COLORREF c) {
    return (u8)(c & 0xff);
}

u8 GetGreen(COLORREF c) {
    return (u8)((c >> 8) & 0xff);
}

u8 GetBlue(COLORREF c) {
    return (u8)((c >> 16) & 0xff);
}

u8 GetAlpha(COLORREF c) {
    return (u8)((c >> 24) & 0xff);
}

void UnpackRgb(COLORREF c, u8& r, u8& g, u8& b) {
    r = GetRed(c);
    g = GetGreen(c);
    b = GetBlue(c);
}

void UnpackColor(COLORREF c, u8& r, u8& g, u8& b, u8& a) {
    UnpackRgb(c, r, g, b);
    a = GetAlpha(c);
}

COLORREF RgbToColorRef(u32 rgb) {
    // Red and blue trade places: 0x112233 becomes 0xFF332211.
    return MkColor((u8)(rgb >> 16), (u8)(rgb >> 8), (u8)rgb, 0xff);
}

ARGB MkArgb(u8 r, u8 g, u8 b, u8 a) {
    return ((ARGB)a << 24) | ((ARGB)r << 16) | ((ARGB)g << 8) | (ARGB)b;
}

void UnpackArgb(ARGB c, u8& r, u8& g, u8& b, u8& a) {
    a = (u8)(c >> 24);
    r = (u8)(c >> 16);
    g = (u8)(c >> 8);
    b = (u8)c;
}

char* SerializeColorTemp(COLORREF c) {
    u8 r, g, b, a;
    UnpackColor(c, r, g, b, a);
    if (a == 0) {
        return str::FormatTemp("#%02x%02x%02x", r, g, b);
    }
    return str::FormatTemp("#%02x%02x%02x%02x", a, r, g, b);
}

void SerializeColor(u32 rgb, Str& out) {
    out.AppendFmt("#%02x%02x%02x", (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

void ParsedColor::Parse(const char* text) {
    if (wasParsed) {
        return;
    }
    // Set before the work, so bad or null text is not tried again; a later call with other text
    // keeps the first result.
    wasParsed = true;
    parsedOk = false;
    if (!text) {
        return;
    }
    char* s = str::Dup(GetTempAllocator(), text);
    str::TrimWhitespaceInPlace(s);
    const char* digits = s;
    if (!str::SkipPrefix(&digits, "0x")) {
        str::SkipPrefix(&digits, "#");
    }
    int a, r, g, b;
    ARGB argbAlpha;
    // Four pairs mean that alpha comes first: "#80ff0000" gives a = 0x80, r = 0xff, g = 0, b = 0.
    if (str::Parse(digits, "%2x%2x%2x%2x", &a, &r, &g, &b)) {
        argbAlpha = (ARGB)a;
    } else if (str::Parse(digits, "%2x%2x%2x", &r, &g, &b)) {
        // without alpha: GDI ignores the byte, GDI+ draws opaque
        a = 0;
        argbAlpha = 0xff;
    } else {
        return;
    }
    col = MkColor((u8)r, (u8)g, (u8)b, (u8)a);
    argb = MkArgb((u8)r, (u8)g, (u8)b, (u8)argbAlpha);
    parsedOk = true;
}

bool ParseColor(COLORREF* destColor, const char* text) {
    if (ReportIf(!destColor)) {
        return false;
    }
    ParsedColor pc;
    pc.Parse(text);
    // On failure *destColor keeps its old value.
    if (pc.parsedOk) {
        *destColor = pc.col;
    }
    return pc.parsedOk;
}

COLORREF ParseColorOrDefault(const char* text, COLORREF def) {
    COLORREF c;
    if (text && ParseColor(&c, text)) {
        return c;
    }
    return def;
}

float GetLightness(COLORREF c) {
    u8 r, g, b;
    UnpackRgb(c, r, g, b);
    u8 hi = std::max(std::max(r, g), b);
    u8 lo = std::min(std::min(r, g), b);
    return ((float)hi + (float)lo) / 2.0f;
}

static u8 ClampChannel(float v) {
    // Clamped before the cast, since a float outside the range of u8 has no defined conversion:
    // 300 gives 255, -3 gives 0.
    return (u8)std::clamp(floorf(v + 0.5f), 0.0f, 255.0f);
}

// Works in HSL: scales lightness (the channel sum) and keeps hue and
// saturation, so themed colours get lighter or darker without shifting.
COLORREF AdjustLightness(COLORREF c, float factor) {
    u8 r, g, b;
    UnpackRgb(c, r, g, b);
    u8 hi = std::max(std::max(r, g), b);
    u8 lo = std::min(std::min(r, g), b);
    // A grey has a delta of 0, which the middle channel's formula below would divide by.
    if (hi == lo) {
        u8 gray = ClampChannel((float)hi * factor);
        return MkColor(gray, gray, gray);
    }
    float sum = (float)hi + (float)lo;
    float delta = (float)hi - (float)lo;
    // With (200, 100, 50) and factor 1.5: sum 250, delta 150, sat 0.6; then newSum 375, newDelta
    // 0.6 * 135 = 81, newMin 147. The middle offset is 50 * 81 / 150 = 27, so the result is (228,
    // 174, 147).
    float sat = delta / (sum <= 255.0f ? sum : 510.0f - sum);
    float newSum = std::clamp(sum * factor, 0.0f, 510.0f);
    float newDelta = sat * (newSum <= 255.0f ? newSum : 510.0f - newSum);
    float newMin = (newSum - newDelta) / 2.0f;

    // the middle channel: the two channels other than the largest differ
    // by its distance from the smallest
    float midDiff;
    if (r == hi) {
        midDiff = fabsf((float)g - (float)b);
    } else if (g == hi) {
        midDiff = fabsf((float)r - (float)b);
    } else {
        midDiff = fabsf((float)r - (float)g);
    }
    float midOffset = midDiff * newDelta / delta;
    auto channel = [&](u8 v) {
        float offset = v == hi ? newDelta : (v == lo ? 0.0f : midOffset);
        // Needs no clamp: newDelta exceeds neither newSum nor 510 - newSum, so newMin is at least
        // 0 and newMin + newDelta at most 255.
        return (u8)floorf(offset + newMin + 0.5f);
    };
    return MkColor(channel(r), channel(g), channel(b));
}

COLORREF AdjustLightness2(COLORREF c, float delta) {
    float lightness = GetLightness(c);
    delta = std::clamp(delta, -lightness, 255.0f - lightness);
    // Black stays black under any scaling and its lightness can't be a divisor, so delta itself
    // becomes the grey level.
    if (lightness == 0.0f) {
        u8 gray = (u8)truncf(delta + 0.5f);
        return MkColor(gray, gray, gray);
    }
    return AdjustLightness(c, 1.0f + delta / lightness);
}

bool IsLightColor(COLORREF c) {
    // The weights add up to 1, so y stays in 0..255 and the limit is its middle: pure green (about
    // 182) is light, pure red (about 54) is not.
    float y = 0.7152f * (float)GetGreen(c) + 0.2126f * (float)GetRed(c) + 0.0722f * (float)GetBlue(c);
    return y > 127.5f;
}

ARGB AlphaColorOverWhite(COLORREF c, u8 alpha) {
    float a = (float)GetAlpha(c) * (float)alpha / 255.0f;
    // The share of white that shows through; a channel darker than this ends at 0. For an opaque c
    // and alpha 128, below is 127 and channel 191 becomes 64 * 255 / 128.5, cut to 127. The 0.5
    // keeps the divisor above zero when a is 0.
    float below = 255.0f - truncf(a);
    auto channel = [&](u8 x) {
        float v = std::max(0.0f, (float)x - below) * 255.0f / (a + 0.5f);
        return (u8)std::min(255, (int)truncf(v));
    };
    return MkArgb(channel(GetRed(c)), channel(GetGreen(c)), channel(GetBlue(c)), alpha);
}
