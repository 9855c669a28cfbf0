// A drop-down list (combo box with CBS_DROPDOWNLIST).
#pragma once

#include "base/StrVec.h"
#include "toolkit/WindowBase.h"

extern const char* kindDropDown;

struct DropDownCreateArgs {
    HWND parent = nullptr;
    HFONT font = nullptr;
    bool isRtl = false;
};

class DropDownCtrl : public WindowBase {
  public:
    StrVec items;
    FnCallback<void()> onSelectionChanged;

    DropDownCtrl();
    HWND Create(const DropDownCreateArgs& args);
    Size GetIdealSize() override;
    // the parent's OnCommand sees the notification too
    bool OnCommand(WPARAM wparam, LPARAM lparam) override;

    // -1: none
    int GetCurrentSelection();
    // n < 0 clears the selection
    void SetCurrentSelection(int n);
    void SetItems(const StrVec& newItems);
    // NUL-terminated strings ended by an empty one
    void SetItemsSeqStrings(const char* items);
    void SetCueBanner(const char* s);
};
