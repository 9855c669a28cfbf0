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

    TestWindow w;
    ASSERT_TRUE(w.hwnd);
    EXPECT_EQ(DpiGetForHwnd(w.hwnd), screenDpi);
    EXPECT_EQ(DpiGetForHwnd(nullptr), screenDpi);
    EXPECT_EQ(DpiGetForHwnd(GetDesktopWindow()), screenDpi);
    EXPECT_EQ(DpiGetRounded(w.hwnd), DpiRound(screenDpi));
    EXPECT_EQ(DpiScale(w.hwnd, 16), DpiScaleForDpi(screenDpi, 16));
    int x = 10, y = 20;
    DpiScaleXY(w.hwnd, &x, &y);
    EXPECT_EQ(x, DpiScaleForDpi(screenDpi, 10));
    EXPECT_EQ(y, DpiScaleForDpi(screenDpi, 20));
}
