// Layout leaves without a window, drawn by the window that owns them.
#pragma once

#include "toolkit/Layout.h"

extern const char* kindVirtWnd;
extern const char* kindVirtWndText;

class VirtWnd : public LayoutBase {
  public:
    HWND hwndParent = nullptr; // the owner window

    VirtWnd(HWND hwndParent, const char* kind = kindVirtWnd);
    int MinIntrinsicHeight(int width) override;
    int MinIntrinsicWidth(int height) override;
    Size Layout(Constraints bc) override;
    virtual int Reserved();
    virtual void Paint(HDC hdc);
};

class VirtWndText : public VirtWnd {
  public:
    char* text = nullptr; // owned copy
    HFONT font = nullptr; // not owned
    bool withUnderline = false;
    bool isRtl = false;
    COLORREF textColor;
    Size size; // the cached text size

    VirtWndText(HWND hwndParent, const char* text, HFONT font);
    ~VirtWndText() override;
    Size GetIdealSize(bool remeasure = false);
    int MinIntrinsicHeight(int width) override;
    int MinIntrinsicWidth(int height) override;
    Size Layout(Constraints bc) override;
    void Paint(HDC hdc) override;
};

// (MinIntrinsicWidth(h), MinIntrinsicHeight(w))
Size GetMinIntrinsicSize(ILayout* layout, int w, int h);
