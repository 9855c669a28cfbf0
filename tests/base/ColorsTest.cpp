/*
 * Checks parsing, packing and lightness changes of colours. Two layouts occur side by side:
 * COLORREF has red in the lowest byte, ARGB has blue there, so many expected values look reversed.
 * Lightness follows HSL, the mean of the largest and smallest channel, and results are kept within
 * 0 to 255.
 */
#include <gtest/gtest.h>

#include "base/Colors.h"
#include "base/Str.h"
#include "base/TempAllocator.h"

TEST(Colors, ParseTextForms) {
    // Eight digits begin with the alpha: #80fff200 is alpha 80, red ff, green f2, blue 00, so col
    // is 0x8000F2FF. With six digits argb gets alpha FF, while the top byte of col stays 0.
    struct Case {
        const char* text;
        bool ok;
        COLORREF col;
        ARGB argb;
    } cases[] = {
        {"#ff0000", true, 0x000000FF, 0xFFFF0000},
        {"0xff0000", true, 0x000000FF, 0xFFFF0000},
        {"  #ff0000 \t", true, 0x000000FF, 0xFFFF0000},
        {"#80fff200", true, 0x8000F2FF, 0x80FFF200},
        {"6581FF", true, 0x00FF8165, 0xFF6581FF},
        {"red", false, 0, 0},
        {"#fff0", false, 0, 0},
        {"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        ParsedColor pc;
        pc.Parse(c.text);
        // Set even when the text is invalid; parsedOk tells whether the values can be used.
        EXPECT_TRUE(pc.wasParsed);
        EXPECT_EQ(pc.parsedOk, c.ok) << (c.text ? c.text : "null");
        if (c.ok) {
            EXPECT_EQ(pc.col, c.col) << c.text;
            EXPECT_EQ(pc.argb, c.argb) << c.text;
        }
    }
    ParsedColor once;
    // The first result is kept and later calls change nothing: blue 01 stays in col as 0x00010000.
    once.Parse("#000001");
    once.Parse("#ffffff");
    EXPECT_EQ(once.col, 0x00010000u);

    EXPECT_EQ(ParseColorOrDefault("nope", kColorUnset), kColorUnset);
    EXPECT_EQ(ParseColorOrDefault("#00ff00", kColorUnset), 0x0000FF00u);
    EXPECT_TRUE(IsSpecialColor(kColorUnset));
    EXPECT_TRUE(IsSpecialColor(kColorNoChange));
    EXPECT_FALSE(IsSpecialColor(0x00FFFFFF));
}

TEST(Colors, PackingAndText) {
    EXPECT_STREQ(SerializeColorTemp(0x000000FF), "#ff0000");
    EXPECT_STREQ(SerializeColorTemp(0x8000F2FF), "#80fff200");
    Str s;
    SerializeColor(0xAA123456, s);
    EXPECT_STREQ(s.Get(), "#123456");
    EXPECT_EQ(MkColor(1, 2, 3, 4), 0x04030201u);
    // Swaps red and blue and sets the alpha to FF, so the result is opaque.
    EXPECT_EQ(RgbToColorRef(0x112233), 0xFF332211u);
    EXPECT_EQ(MkGray(0x80), 0x808080u);
    EXPECT_EQ(MkArgb(1, 2, 3, 4), 0x04010203u);
    u8 r, g, b, a;
    UnpackArgb(0x80FFF200, r, g, b, a);
    EXPECT_EQ(MkColor(r, g, b, a), 0x8000F2FFu);
    ResetTempAllocator();
}

TEST(Colors, Lightness) {
    EXPECT_EQ(AdjustLightness(MkGray(100), 1.5f), MkGray(150));
    EXPECT_EQ(AdjustLightness(MkGray(100), 3.0f), MkGray(255));
    for (COLORREF c : {0x8000F2FFu, 0x00123456u, 0x00FF8000u, 0x000000FFu}) {
        // A factor of 1 keeps the three channels but drops the alpha, hence the mask.
        EXPECT_EQ(AdjustLightness(c, 1.0f), c & 0xFFFFFF) << std::hex << c;
    }
    // darker keeps the hue: red stays the largest channel
    COLORREF darker = AdjustLightness(MkColor(200, 100, 50), 0.5f);
    EXPECT_GT(GetRed(darker), GetGreen(darker));
    EXPECT_GT(GetGreen(darker), GetBlue(darker));
    EXPECT_LT(GetLightness(darker), GetLightness(MkColor(200, 100, 50)));
    // This variant adds an amount instead of multiplying, so even black gets lighter; 250 + 40
    // stops at 255.
    EXPECT_EQ(AdjustLightness2(MkGray(0), 40.0f), MkGray(40));
    EXPECT_EQ(AdjustLightness2(MkGray(250), 40.0f), MkGray(255));
    EXPECT_FLOAT_EQ(GetLightness(MkColor(200, 100, 50)), 125.0f);

    EXPECT_TRUE(IsLightColor(MkColor(255, 255, 255)));
    // Yellow and pure blue have the same HSL lightness, (255 + 0) / 2 = 127.5, yet only yellow
    // counts as light, so IsLightColor can't rest on that value alone.
    EXPECT_TRUE(IsLightColor(MkColor(255, 255, 0)));
    EXPECT_FALSE(IsLightColor(MkColor(0, 0, 0)));
    EXPECT_FALSE(IsLightColor(MkColor(0, 0, 255)));
    EXPECT_TRUE(IsLightColor(MkGray(128)));
    EXPECT_FALSE(IsLightColor(MkGray(127)));
}

// The lightness change of a coloured value keeps its saturation and the
// middle channel's relative place, wherever the largest channel is; the
// values are worked out by hand from the HSL steps.
TEST(Colors, LightnessChangeOfColouredValues) {
    // First case: 200 + 50 = 250 and 200 - 50 = 150, a saturation of 0.6. The sum times 1.2 is
    // 300, so the new spread is (510 - 300) * 0.6 = 126, from 87 to 213. Green lay a third of the
    // way up and becomes 87 + 42 = 129.
    struct Case {
        COLORREF c;
        float factor;
        COLORREF want;
    } cases[] = {
        {MkColor(200, 100, 50), 1.2f, MkColor(213, 129, 87)}, // the sum crosses 255
        {MkColor(50, 100, 200), 0.5f, MkColor(25, 50, 100)},
        {MkColor(100, 200, 50), 1.2f, MkColor(129, 213, 87)},
        {MkColor(250, 200, 100, 0x80), 0.8f, MkColor(248, 176, 32)}, // a sum above 255 to start with
        {MkColor(200, 200, 50), 0.5f, MkColor(100, 100, 25)},         // two channels share the largest
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdjustLightness(c.c, c.factor), c.want) << std::hex << c.c << " x" << c.factor;
    }
    EXPECT_EQ(AdjustLightness2(MkGray(100), -500.0f), MkGray(0));
}

// The colour that, drawn with the given alpha over white, shows the
// original one.
TEST(Colors, AlphaOverWhite) {
    // The result is in ARGB order, so red is the 0x90 byte. At alpha 128 white alone adds 127 to
    // each channel; green 100 and blue 0 are below that and end at 0.
    EXPECT_EQ(AlphaColorOverWhite(MkColor(200, 100, 0, 255), 128), 0x80900000u);
    EXPECT_EQ(AlphaColorOverWhite(MkColor(200, 100, 0, 255), 255), 0xFFC76300u);
}
