// The installer's and uninstaller's window: painting with the animated
// title, and the message loop that drives the animation and the periodic
// check of processes holding the installation. UI thread only.
#pragma once

#include "base/BaseUtil.h"

#include <functional>

// paints the client area; the messages are drawn only when the options are hidden
void DrawFrame(HWND hwnd, bool showOptions);
// repaints the window at once
void InvalidateFrame();
void SetFrameWindow(HWND hwnd);
HWND GetFrameWindow();
void AnimStep();
// letter i shows its character when i < n
void SetLettersVisible(int n);
// the number of title letters shown
int GetLettersVisible();
// Runs until WM_QUIT and returns its wParam. While periodicCheck answers
// true, the processes holding the installation are checked every 10 seconds.
int RunFrameMessageLoop(HWND hwnd, const std::function<bool()>& periodicCheck);
// the brush of static controls' background, made once per window
HBRUSH GetStaticBackgroundBrush();

// Registers the window class (once) with wndProc and creates the window with
// the title, sized to the installer's client area at the window's DPI; it
// becomes the frame window. Null on failure.
HWND CreateInstallerFrameWindow(WNDPROC wndProc, const char* title, DWORD exStyle);
// The messages both windows answer alike (destroy, paint, erase, static
// controls' colours, Escape); true when handled, with the result in *res.
// onCancel runs for Escape.
bool HandleFrameMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool showOptions, void (*onCancel)(),
                        LRESULT* res);
