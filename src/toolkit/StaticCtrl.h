// A static text that calls onClicked when clicked.
#pragma once

#include "toolkit/WindowBase.h"

extern const char* kindStatic;

struct StaticCreateArgs {
    HWND parent = nullptr;
    HFONT font = nullptr;
    const char* text = nullptr;
    bool isRtl = false;
};

class StaticCtrl : public WindowBase {
  public:
    // May stay empty: OnCommand then returns false for a click.
    FnCallback<void()> onClicked;

    StaticCtrl();
    HWND Create(const StaticCreateArgs& args);
    Size GetIdealSize() override;
    bool OnCommand(WPARAM wparam, LPARAM lparam) override;
    // Answers WM_CTLCOLORSTATIC, whose wparam is the DC to set up; other messages get 0.
    LRESULT OnMessageReflect(UINT msg, WPARAM wparam, LPARAM lparam) override;
};
