// Keyboard shortcuts: the built-in ones, the parser of shortcut texts from
// the settings file, the three accelerator tables the message loop
// translates with, and the shortcut text menus and tooltips show.
// UI thread only.
#pragma once

#include "base/BaseUtil.h"

// table 0: the frame and its canvas; table 1: while typing (edit boxes, the
// properties window, the command palette); table 2: the outline tree
constexpr int kAccelTableCount = 3;
constexpr int kAccelTableFrame = 0;
constexpr int kAccelTableTyping = 1;
constexpr int kAccelTableTree = 2;

// Fills flags and key of accel from a text such as "Ctrl+Shift+F3";
// false when the text names no key.
bool ParseShortcut(const char* text, ACCEL* accel);
bool IsValidShortcut(const char* text);

// text, a tab and the shortcut of cmdId ("Open File...\tCtrl + O"), in
// the temporary allocator; text itself when cmdId has no shortcut
const char* AppendShortcutText(const char* text, int cmdId);

// Builds the tables from the custom commands' shortcuts and the built-in
// ones: a custom shortcut wins over a built-in one with the same keys.
void BuildAcceleratorTables();
void DestroyAcceleratorTables();
// the three tables, built on first use
HACCEL* GetAcceleratorTables();
// the entries of table 0 (the frame's) and their count, as built
const ACCEL* GetFrameAccelerators(int* countOut);

// Whether a shortcut may fire while the focus is in an edit box or tree:
// keys that type a character or move the caret stay with the control.
bool IsUsableWhileTyping(const ACCEL& a);

// A top-level window of the viewer other than a frame that takes the
// typing table (the properties window, the command palette); commands go to
// target. Removed when it is destroyed.
void RegisterTypingToolWindow(HWND hwnd, HWND target);
void UnregisterTypingToolWindow(HWND hwnd);

// The table for a keyboard or mouse message and the window that gets the
// command; null for windows that take no shortcuts.
HACCEL AcceleratorTableForMessage(const MSG* msg, HWND* target);

// What the message loop asks of every keyboard and mouse message before it
// dispatches it: true when the message was used up, either by running the
// shortcut it stands for (on the table AcceleratorTableForMessage names) or
// as the release of an Alt that a shortcut used, which must open no menu.
bool TranslateShortcutMessage(MSG* msg);
// The Alt held down now took part in a shortcut handled elsewhere (Alt with
// the wheel): its release opens no menu either.
void KeepAltReleaseFromMenu();
