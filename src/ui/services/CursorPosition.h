// The cursor-position helper: a notification that shows where the mouse is
// on the page (and the size of a rectangle selection) in points,
// millimetres or inches.
#pragma once

#include "base/Geometry.h"

struct MainWindow;
class EngineBase;
class NotificationWnd;

// "pt", "mm" or "in"
extern const char* gCursorPosUnit;

// "12.5 x 3.0 pt": x and y in document units at the engine's DPI
// (temporary); negative values count as 0
char* FormatPointSize(EngineBase* engine, double x, double y);
// the helper's text for the canvas point pt
void UpdateCursorPositionHelper(MainWindow* win, Point pt, NotificationWnd* wnd);
// Shows the helper in points; each further call moves to the next unit,
// and after inches hides it. False without a fixed-page document.
bool ToggleCursorPositionHelper(MainWindow* win);
