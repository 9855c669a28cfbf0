// The self-drawn caption: while a frame shows its tabs in the title bar, a
// child window "CustomCaption" spans the frame's top with the window
// buttons, the "Window" menu button, the system icon, the all-tabs button
// and the tab strip. The frame hands its messages to
// CustomCaptionFrameProc first. UI thread only.
#pragma once

#include "ui/frame/MainWindow.h"

#include <uxtheme.h>

constexpr const WCHAR* kCaptionClassName = L"CustomCaption";

enum CaptionButtonId : int {
    kCbMinimize = 100,
    kCbMaximize,
    kCbRestore,
    kCbClose,
    kCbMenu,
    kCbSystemIcon,
    kCbAllTabs,
};
constexpr int kCaptionButtonCount = 7;
// set when the "Window" menu closes; a click on its button meanwhile is the
// one that closed it
constexpr UINT_PTR kCaptionMenuTimerId = 1;

struct CaptionButton {
    HWND hwnd = nullptr;
    bool highlighted = false;
    bool inactive = false;
    // the drawn face is inset by these inside the button
    int marginLeft = 0;
    int marginTop = 0;
    int marginRight = 0;
    int marginBottom = 0;
};

struct CaptionInfo {
    HWND hwnd = nullptr;
    CaptionButton btn[kCaptionButtonCount];
    HTHEME theme = nullptr;
    COLORREF bgColor = 0;
    COLORREF textColor = 0;
    BYTE bgAlpha = 255;
    bool isMenuOpen = false;
    // a menu-bar rebuild asked for while the "Window" menu (which shares
    // the bar's submenus) is open; run when it closes
    void (*deferredMenuRebuild)(MainWindow* win) = nullptr;
    // the key of Alt+key, sent to the menu once it opened
    WPARAM pendingMenuKey = 0;

    explicit CaptionInfo(HWND hwnd);
    ~CaptionInfo();
    void UpdateTheme();
    void UpdateColors(bool activeWindow);
    void SetRtl(bool isRtl);
};

bool RegisterCaptionWndClass();
void CreateCaption(MainWindow* win);
void DeleteCaption(MainWindow* win);
void LayoutCaption(MainWindow* win);
void UpdateCaptionColors(MainWindow* win);
// screen rectangle of the all-tabs button; empty without a caption
Rect GetAllTabsButtonRect(MainWindow* win);
// Called first by the frame while the tabs are in the title bar; when it
// clears *cont the frame returns the result at once.
LRESULT CustomCaptionFrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* cont, MainWindow* win);
// HTTOP above the caption's top, HTCAPTION inside it, HTNOWHERE elsewhere
// (the frame's own answer then stands); screen coordinates
int CaptionHitTest(MainWindow* win, Point screenPt);
HMENU UpdateSystemMenu(HWND hwndFrame, bool forIcon);
// Alt+Space: the frame's system menu, which the caption's Window menu must
// not stand in for (the key menu of Space would open that one)
void OpenCaptionSystemMenu(MainWindow* win);
// Rebuilding the menu bar while the "Window" menu shows its submenus would
// destroy menus in use: the rebuild waits for the menu to close.
bool IsCaptionMenuOpen(MainWindow* win);
void RebuildMenuBarWhenSafe(MainWindow* win, void (*rebuild)(MainWindow* win));
