// A half-transparent overlay in the top-right corner of a window that shows
// its frame rate (a debug aid). It follows the top-level window's moves.
#pragma once

#include "base/Geometry.h"

// frame rates above this are shown as this
constexpr int kMaxFrameRate = 100000;

class FrameRateWnd {
  public:
    HWND hwndAssociatedWith = nullptr;
    HWND hwndAssociatedWithTopLevel = nullptr;
    HWND hwnd = nullptr;
    HFONT font = nullptr;
    Size maxSizeSoFar; // only grows
    int frameRate = -1;
    UINT_PTR subclassId = 0;

    FrameRateWnd() = default;
    ~FrameRateWnd();
    bool Create(HWND hwnd);
    void ShowFrameRate(int fps);
    // a duration of 0 or less keeps the value shown
    void ShowFrameRateDur(double ms);
    void RemoveSubclass();
    void PositionOverlay();
};

// 1000 / ms; 0 for a duration of 0 or less
int FrameRateFromDur(double ms);
