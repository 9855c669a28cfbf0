// Painting the canvas of a fixed-page document: background, pages from the
// render cache or their stand-ins, and what is drawn over the pages.
// UI thread only.
#pragma once

#include "ui/frame/MainWindow.h"

struct CanvasPagesPaint {
    // at least one page counted as painted: only then may the buffer reach
    // the screen, so that pages still rendering do not flash blank
    bool painted = false;
    // every visible page was drawn from a bitmap of its own (or cannot be
    // rendered): nothing the render thread still draws will change them
    bool pagesDone = true;
};

// Paints the visible pages into hdc (the canvas's off-screen buffer).
CanvasPagesPaint PaintCanvasPages(MainWindow* win, HDC hdc, Rect update);

// the frame and resize handles of the tab's selected annotation
void PaintSelectedAnnotation(WindowTab* tab, HDC hdc, DisplayModel* dm);

// colorA + (colorB - colorA) * t per channel, in GradientFill's 16-bit units
void GradientVertexColor(COLORREF colorA, COLORREF colorB, float t, TRIVERTEX* vertex);

// the three stops of the background gradient from the settings' colours
// (one, two or three of them); false when there are none
bool GradientStops(COLORREF stops[3]);

// the screen rectangle of an annotation frame, outside its page rectangle
constexpr int kSelectedAnnotationMargin = 4;
constexpr int kResizeHandleSize = 6;
// waits shorter than this repaint later instead of showing a text
constexpr int kShortRenderWaitMs = 1000;
constexpr int kShortWaitRepaintDelayMs = 250;
