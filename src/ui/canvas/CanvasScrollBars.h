// The canvas's scroll bar drawn from theme parts kept in memory. The system
// draws each part of a themed bar anew for every frame paint, and under Wine
// each part costs about a millisecond: a page's move, which moves only the
// thumb, paid for the whole bar. The parts (arrows, both tracks, the thumb)
// are drawn once for a bar's size and copied into place after.
// UI thread only.
#pragma once

#include <windows.h>

// Owned by the canvas's window (MainWindow::scrollBarParts), freed with it.
struct ScrollBarParts;

// Draws the canvas's visible bar into the frame from the kept parts. False,
// and nothing drawn, when the bar is in a look the system keeps to itself:
// no theme, both bars shown (the corner box), a part pressed, hot under the
// mouse or disabled, a mirrored frame, a bar too short for its thumb. The
// caller then lets the system draw the frame.
bool DrawCanvasScrollBarFromParts(HWND hwndCanvas, ScrollBarParts** parts);

// The theme or the DPI changed: the parts are drawn again when next needed.
void FreeScrollBarParts(ScrollBarParts** parts);
