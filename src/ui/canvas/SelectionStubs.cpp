// Placeholders for the selection operations the canvas calls, so that the
// canvas builds and runs before selecting does. They select nothing. The
// real ones come with text and rectangle selection, which replaces this
// file.
#include "ui/canvas/Selection.h"

void OnSelectionStart(MainWindow* win, int, int, WPARAM) {
    win->mouseAction = MouseAction::None;
}

void OnSelectionStop(MainWindow*, int, int, bool) {
}

bool NeedsSelectionEdgeAutoscroll(MainWindow*, int, int) {
    return false;
}

void OnSelectionEdgeAutoscroll(MainWindow*, int, int) {
}

void ClearSelectionAndRepaint(MainWindow* win) {
    win->showSelection = false;
}

void PaintSelection(MainWindow*, HDC) {
}
