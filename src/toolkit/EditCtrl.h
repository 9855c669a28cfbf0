// An edit field; Ctrl+Backspace deletes the word before the caret.
#pragma once

#include "toolkit/WindowBase.h"

extern const char* kindEdit;

struct EditCreateArgs {
    HWND parent = nullptr;
    bool isMultiLine = false;
    bool withBorder = false;
    const char* cueText = nullptr;
    const char* text = nullptr;
    // Height of the ideal size in text lines; Create raises values below 1 to 1.
    int idealSizeLines = 1;
    HFONT font = nullptr;
    bool isRtl = false;
};

class EditCtrl : public WindowBase {
  public:
    // Called on EN_CHANGE, which text set by code can raise as well as typing, so a handler that
    // changes the text must expect to be called again.
    FnCallback<void()> onTextChanged;
    int idealSizeLines = 1;
    int maxDx = 0; // a cap on the ideal width; 0 = none

    EditCtrl();
    HWND Create(const EditCreateArgs& args);
    Size GetIdealSize() override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;
    bool OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT OnMessageReflect(UINT msg, WPARAM wparam, LPARAM lparam) override;

    // Character positions; end is not part of the selection, so (2, 5) selects three characters.
    void SetSelection(int start, int end);
    void SelectAll();
    void SetCursorPosition(int pos);
    void SetCursorPositionAtEnd();
    bool HasBorder();
};
