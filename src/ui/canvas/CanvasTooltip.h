// The tooltip of a canvas: the text of the page element under the pointer,
// shown over the element's screen rectangle. One tooltip window per canvas,
// made on first use and freed with the canvas. UI thread only.
#pragma once

#include "base/Geometry.h"

#include <windows.h>

// shows text (multi-line) for the canvas rectangle rc, replacing any other
void ShowCanvasTooltip(HWND hwndCanvas, const char* text, Rect rc);
void HideCanvasTooltip(HWND hwndCanvas);
// the canvas is being destroyed: its tooltip goes with it
void DeleteCanvasTooltip(HWND hwndCanvas);
