// A window's scroll bar drawn from theme parts kept in memory. The system
// draws each part of a themed bar anew whenever the bar is drawn, and under
// Wine each part costs about a millisecond: a move of the thumb paid for the
// whole bar. The parts (arrows, both tracks, the thumb) are drawn once for a
// bar's size and copied into place after.
// UI thread only.
#pragma once

#include <windows.h>

// Owned by the window whose bar it draws (the canvas's MainWindow, the
// thumbnails pane), freed with it.
struct ScrollBarParts;

// Draws the window's one visible bar into its frame from the kept parts.
// False, and nothing drawn, when the bar is in a look the system keeps to
// itself: no theme, both bars shown (the corner box), a part pressed, hot
// under the mouse or disabled, a mirrored frame, a bar too short for its
// thumb. The caller then lets the system draw the frame.
bool DrawScrollBarFromParts(HWND hwnd, ScrollBarParts** parts);

// The theme or the DPI changed: the parts are drawn again when next needed.
void FreeScrollBarParts(ScrollBarParts** parts);
