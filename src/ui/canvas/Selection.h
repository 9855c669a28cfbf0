// The selection operations the canvas's mouse handling calls: starting and
// ending a text or rectangle selection, scrolling at the canvas edge while
// one is dragged, clearing it, and painting it over the pages. UI thread.
#pragma once

#include "ui/frame/MainWindow.h"

// a left press that selects: sets mouseAction to SelectingText or
// SelectingRect (key: the press's MK_* flags)
void OnSelectionStart(MainWindow* win, int x, int y, WPARAM key);
// the end of a selection drag; aborted when the pointer did not move a drag
// distance
void OnSelectionStop(MainWindow* win, int x, int y, bool aborted);
// true when a selection drag at (x, y) (client coordinates) should scroll
bool NeedsSelectionEdgeAutoscroll(MainWindow* win, int x, int y);
// starts the canvas's auto-scroll timer when (x, y) is near an edge
void OnSelectionEdgeAutoscroll(MainWindow* win, int x, int y);
void ClearSelectionAndRepaint(MainWindow* win);
// draws the selection into the canvas buffer (showSelection is set)
void PaintSelection(MainWindow* win, HDC hdc);
