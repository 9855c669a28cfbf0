// The dark-mode kit: neither the MinGW headers nor Wine carry one, so this
// small layer of our own does what the program asks of one. Dialogs and
// message boxes made on the UI thread, and every window that answers its
// WM_CTLCOLOR* messages through it, paint in the current theme's colours
// while the theme colours its controls. UI thread only.
#pragma once

#include "base/BaseUtil.h"

// Installs the UI thread's hook that themes every dialog the thread makes
// (the program's templates, message boxes, the system's common dialogs).
// Idempotent; false when the hook could not be installed.
bool InitDarkModeKit();
// true once the kit is initialised
bool IsDarkModeKitActive();
// whether the current theme colours dialogs and controls (any theme but the
// first, plain system look)
bool DarkModeKitColorsControls();
// Answers a WM_CTLCOLOR* message in the theme's colours; null when the
// current theme leaves controls to the system (pass the message on then).
// The brush is owned by the kit.
HBRUSH DarkModeCtlColor(UINT msg, HDC hdc);
// sets the theme's text and control background colours into hdc and
// returns the background brush (owned by the kit), whatever the theme
HBRUSH ThemeCtlColor(HDC hdc);
// the brush of the theme's control background, owned by the kit
HBRUSH DarkModeBackgroundBrush();
// gives a dialog the theme's colours (done for every dialog of the UI
// thread once the kit is initialised)
void DarkModeThemeDialog(HWND dlg);
// Gives hwnd's scroll bars (and the control's own parts) the system's dark
// look while the theme's control background is dark, the usual look
// otherwise. Wine draws scroll bars in the system colours either way.
void DarkModeThemeScrollBars(HWND hwnd);
