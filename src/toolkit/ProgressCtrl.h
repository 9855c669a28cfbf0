// A progress bar.
#pragma once

#include "toolkit/WindowBase.h"

extern const char* kindProgress;

struct ProgressCreateArgs {
    HWND parent = nullptr;
    // Zero makes Create skip SetMax, so the control keeps its default range.
    int initialMax = 0;
    bool isRtl = false;
};

class ProgressCtrl : public WindowBase {
  public:
    int idealDx = 0; // set by the owner
    int idealDy = 0;

    ProgressCtrl();
    HWND Create(const ProgressCreateArgs& args);
    // Returns idealDx and idealDy unchanged, so they count only if set before the sizing.
    Size GetIdealSize() override;

    void SetMax(int max);
    void SetCurrent(int pos);
    int GetMax();
    int GetCurrent();
};
