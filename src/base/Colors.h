// Colours as two 32-bit packings (COLORREF 0xAABBGGRR for GDI, ARGB
// 0xAARRGGBB for GDI+) and as settings text ("#rrggbb" or "#aarrggbb"),
// plus lightness changes for themed drawing.
#pragma once

#include "base/BaseUtil.h"

class Str;

// GDI+ packing: alpha, red, green, blue from the top byte down
using ARGB = u32;

// sentinels that never come out of parsing a settings colour
constexpr COLORREF kColorUnset = 0xFEFFFFFF;    // no colour set
constexpr COLORREF kColorNoChange = 0xFDFFFFFF; // keep the current colour

bool IsSpecialColor(COLORREF c);

COLORREF MkColor(u8 r, u8 g, u8 b, u8 a = 0);
COLORREF MkGray(u8 level);
void UnpackColor(COLORREF c, u8& r, u8& g, u8& b, u8& a);
void UnpackRgb(COLORREF c, u8& r, u8& g, u8& b);
u8 GetRed(COLORREF c);
u8 GetGreen(COLORREF c);
u8 GetBlue(COLORREF c);
u8 GetAlpha(COLORREF c);
// 0xRRGGBB to a COLORREF with full alpha
COLORREF RgbToColorRef(u32 rgb);

ARGB MkArgb(u8 r, u8 g, u8 b, u8 a);
void UnpackArgb(ARGB c, u8& r, u8& g, u8& b, u8& a);

// "#rrggbb" when the alpha byte is 0, else "#aarrggbb"
char* SerializeColorTemp(COLORREF c);
// appends "#rrggbb" of a 0xRRGGBB value; its top byte is ignored
void SerializeColor(u32 rgb, Str& out);

// The parse cache that follows each colour text of a settings record: the
// text is parsed once, on first use.
struct ParsedColor {
    bool wasParsed = false;
    bool parsedOk = false;
    COLORREF col = 0; // with alpha in the top byte
    ARGB argb = 0;

    void Parse(const char* text);
};

bool ParseColor(COLORREF* destColor, const char* text);
COLORREF ParseColorOrDefault(const char* text, COLORREF def);

// (max + min) / 2 of the three channels, 0..255
float GetLightness(COLORREF c);
// scales the HSL lightness by factor; the result's alpha byte is 0
COLORREF AdjustLightness(COLORREF c, float factor);
// moves the HSL lightness by delta (positive: lighter)
COLORREF AdjustLightness2(COLORREF c, float delta);
// whether dark text reads better on this colour
bool IsLightColor(COLORREF c);
// the ARGB colour that, drawn with alpha over white, shows c
ARGB AlphaColorOverWhite(COLORREF c, u8 alpha);
