// A push button that calls onClicked.
#pragma once

#include "toolkit/WindowBase.h"

using ClickedHandler = FnCallback<void()>;

extern const char* kindButton;

struct ButtonCreateArgs {
    HWND parent = nullptr;
    HFONT font = nullptr;
    const char* text = nullptr;
    bool isRtl = false;
};

class ButtonCtrl : public WindowBase {
  public:
    ClickedHandler onClicked;
    bool isDefault = false; // set before Create: BS_DEFPUSHBUTTON

    ButtonCtrl();
    HWND Create(const ButtonCreateArgs& args);
    Size GetIdealSize() override;
    bool OnCommand(WPARAM wparam, LPARAM lparam) override;
};

ButtonCtrl* CreateButton(HWND parent, const char* text, const ClickedHandler& onClicked, bool isRtl = false);
// at its ideal size in the bottom-right corner of the parent's client area,
// DpiScale(8) from both edges
ButtonCtrl* CreateDefaultButton(HWND parent, const char* text, bool isRtl = false);
