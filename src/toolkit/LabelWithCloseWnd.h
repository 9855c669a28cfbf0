// A label with a small close cross at its end: the title of side panels. A
// click on the cross sends the command cmd to the parent window.
#pragma once

#include "toolkit/WindowBase.h"

struct LabelWithCloseCreateArgs {
    HWND parent = nullptr;
    HFONT font = nullptr;
    int cmd = 0;
    bool isRtl = false;
};

// the close button's side and its gap to the text, at 96 DPI
constexpr int kCloseButtonDx = 16;
constexpr int kCloseButtonGap = 8;

class LabelWithCloseWnd : public WindowBase {
  public:
    int cmd = 0;
    Rect closeBtnPos; // client coordinates
    int padX = 0;     // at 96 DPI
    int padY = 0;
    bool isHover = false;   // the mouse is over the button

    LabelWithCloseWnd() = default;
    HWND Create(const LabelWithCloseCreateArgs& args);
    void SetLabel(const char* label);
    void SetPaddingXY(int x, int y);
    void UpdateCloseButtonPos();
    Size GetIdealSize() override;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;
    void OnPaint(HDC hdc, PAINTSTRUCT* ps) override;

  private:
    bool IsOverButton(LPARAM lparam);
    void PaintContent(HDC dc, RECT rcPaint, bool isRtl);
};
