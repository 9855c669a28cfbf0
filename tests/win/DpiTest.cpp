#include <gtest/gtest.h>

#include "base/Dpi.h"
#include "base/DynamicFunctions.h"
#include "TestWindow.h"

// The machine's DPI (Wine's LogPixels) is read once per process and cannot be
// changed inside a test, so the scaling at other DPIs is checked on the
// arithmetic with an injected DPI, and the window queries against the DC.
TEST(Dpi, ScalingArithmetic) {
    struct Case {
        int dpi, length, scaled;
    };
    const Case cases[] = {
        {96, 16, 16}, {120, 16, 20}, {118, 16, 20}, // rounds up to 120
        {144, 10, 15}, {97, 96, 100},               // 97 rounds to 100
        {192, -3, -6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DpiScaleForDpi(c.dpi, c.length), c.scaled) << c.dpi << " " << c.length;
    }
    EXPECT_EQ(DpiRound(118), 120);
    EXPECT_EQ(DpiRound(120), 120);
}

TEST(Dpi, WindowDpiMatchesTheScreen) {
    LoadDynamicFunctions();
    HDC screen = GetDC(nullptr);
    int screenDpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // the expected values at the usual screen settings, worked out by hand
    struct Case {
        int dpi, rounded, of10, of16, of20;
    };
    const Case cases[] = {
        {96, 96, 10, 16, 20},
        {120, 120, 13, 20, 25},
        {144, 144, 15, 24, 30},
        {192, 192, 20, 32, 40},
    };
    const Case* c = nullptr;
    for (const Case& it : cases) {
        if (it.dpi == screenDpi) {
            c = &it;
        }
    }
    if (!c) {
        GTEST_SKIP() << "no expected values written down for a screen of " << screenDpi << " DPI";
    }

    TestWindow w;
    ASSERT_TRUE(w.hwnd);
    EXPECT_EQ(DpiGetForHwnd(w.hwnd), c->dpi);
    EXPECT_EQ(DpiGetForHwnd(nullptr), c->dpi);
    EXPECT_EQ(DpiGetForHwnd(GetDesktopWindow()), c->dpi);
    EXPECT_EQ(DpiGetRounded(w.hwnd), c->rounded);
    EXPECT_EQ(DpiScale(w.hwnd, 16), c->of16);
    int x = 10, y = 20;
    DpiScaleXY(w.hwnd, &x, &y);
    EXPECT_EQ(x, c->of10);
    EXPECT_EQ(y, c->of20);
}
