// DPI of windows and the scaling of lengths given for 96 DPI. Every window
// is laid out in 96-DPI units and scaled to the DPI of the monitor it is on.
#pragma once

#include "base/BaseUtil.h"

// the DPI that lengths are written for
constexpr int kBaseDpi = 96;
// scaling uses the DPI rounded up to a multiple of this
constexpr int kDpiRoundTo = 4;
// DPIs below this come from a broken driver or query; they are reported
constexpr int kMinSaneDpi = 72;

// The window's DPI: GetDpiForWindow when it is bound and answers, else the
// LOGPIXELSX of the window's DC (of the screen for null or the desktop).
int DpiGetForHwnd(HWND hwnd);
// DpiGetForHwnd rounded up to a multiple of kDpiRoundTo: the DPI of all scaling
int DpiGetRounded(HWND hwnd);
// length (at 96 DPI) scaled for the window
int DpiScale(HWND hwnd, int length);
// both scaled with one DPI query
void DpiScaleXY(HWND hwnd, int* x, int* y);
// length scaled by the DC's own LOGPIXELSX, not rounded (printers, bitmaps)
int DpiScaleDC(HDC hdc, int length);

// The arithmetic behind the above for a given DPI, so that the rounding can
// be checked at DPIs the machine does not have.
int DpiRound(int dpi);
int DpiScaleForDpi(int dpi, int length);
