/*
 * Finds the DPI of a window and scales 96-DPI lengths by it. The window functions all start from
 * DpiGetForHwnd and round its answer up, while DpiScaleDC uses a DC's value as it is.
 */
#include "base/Dpi.h"

#include "base/DynamicFunctions.h"
#include "base/MemUtil.h"

static int DpiFromDC(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : kBaseDpi;
    if (dc) {
        ReleaseDC(hwnd, dc);
    }
    return dpi;
}

int DpiGetForHwnd(HWND hwnd) {
    // the desktop window has the system DPI, which the DC tells as well
    if (hwnd && hwnd != GetDesktopWindow() && DynGetDpiForWindow) {
        int dpi = (int)DynGetDpiForWindow(hwnd);
        if (dpi != 0) {
            // A low value is reported but still returned.
            ReportIfCond(dpi < kMinSaneDpi, "dpi < 72", true);
            return dpi;
        }
    }
    return DpiFromDC(hwnd);
}

int DpiRound(int dpi) {
    return RoundUp(dpi, kDpiRoundTo);
}

// At 110 DPI the rounded value is 112, so a length of 24 becomes 24 * 112 / 96 = 28.
int DpiScaleForDpi(int dpi, int length) {
    return MulDiv(length, DpiRound(dpi), kBaseDpi);
}

int DpiGetRounded(HWND hwnd) {
    return DpiRound(DpiGetForHwnd(hwnd));
}

int DpiScale(HWND hwnd, int length) {
    return DpiScaleForDpi(DpiGetForHwnd(hwnd), length);
}

void DpiScaleXY(HWND hwnd, int* x, int* y) {
    int dpi = DpiGetForHwnd(hwnd);
    *x = DpiScaleForDpi(dpi, *x);
    *y = DpiScaleForDpi(dpi, *y);
}

int DpiScaleDC(HDC hdc, int length) {
    return MulDiv(length, GetDeviceCaps(hdc, LOGPIXELSX), kBaseDpi);
}
