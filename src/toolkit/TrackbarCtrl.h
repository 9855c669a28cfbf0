// A trackbar (slider) with 32-bit positions.
#pragma once

#include "toolkit/WindowBase.h"

// Wraps the system slider: scroll notifications reflected to the control become onPosChanging
// calls carrying the position read back from it, and Create must succeed before the range and
// value methods are used.
extern const char* kindTrackbar;

class TrackbarCtrl;

struct TrackbarPosChangingEvent {
    TrackbarCtrl* w = nullptr;
    int pos = 0;
};

struct TrackbarCreateArgs {
    HWND parent = nullptr;
    bool isHorizontal = true;
    int rangeMin = 0;
    int rangeMax = 0;
    HFONT font = nullptr;
    bool isRtl = false;
};

class TrackbarCtrl : public WindowBase {
  public:
    // set by Create, which scales only the thickness for DPI
    Size idealSize;
    FnCallback<void(TrackbarPosChangingEvent*)> onPosChanging;

    TrackbarCtrl();
    HWND Create(const TrackbarCreateArgs& args);
    Size GetIdealSize() override;
    LRESULT OnMessageReflect(UINT msg, WPARAM wparam, LPARAM lparam) override;

    void SetRange(int min, int max);
    int GetRangeMin();
    int GetRangeMax();
    void SetValue(int pos);
    int GetValue();
};
