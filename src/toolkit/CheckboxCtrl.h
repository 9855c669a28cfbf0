// An automatic check box that calls onCheckStateChanged.
#pragma once

#include "toolkit/WindowBase.h"

extern const char* kindCheckbox;

struct CheckboxCreateArgs {
    HWND parent = nullptr;
    const char* text = nullptr;
    int initialState = BST_UNCHECKED; // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE
    bool isRtl = false;
};

class CheckboxCtrl : public WindowBase {
  public:
    // Runs after a click has toggled the box; BM_SETCHECK sends no BN_CLICKED, so the setters
    // below don't call it.
    FnCallback<void()> onCheckStateChanged;

    CheckboxCtrl();
    HWND Create(const CheckboxCreateArgs& args);
    Size GetIdealSize() override;
    bool OnCommand(WPARAM wparam, LPARAM lparam) override;

    // Takes a BST_ value, as initialState does, and needs the window that Create makes.
    void SetCheckState(int state);
    int GetCheckState();
    void SetIsChecked(bool isChecked);
    bool IsChecked();
};
