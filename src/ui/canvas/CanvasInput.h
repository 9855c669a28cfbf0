// Mouse, wheel and touch input of the fixed-page canvas, and its cursor.
// Everything runs inside the canvas's window procedure on the UI thread.
#pragma once

#include "ui/frame/MainWindow.h"

class IPageDestination;

// --- buttons, pointer and cursor (CanvasMouse.cpp)

// the canvas's handling of a mouse or cursor message; false for messages it
// does not take (they go to default processing)
bool CanvasOnMouseMessage(MainWindow* win, UINT msg, WPARAM wp, LPARAM lp, LRESULT* res);

void OnMouseLeftButtonDown(MainWindow* win, int x, int y, WPARAM key);
void OnMouseLeftButtonUp(MainWindow* win, int x, int y, WPARAM key);
void OnMouseMove(MainWindow* win, int x, int y);
void OnRightButtonDown(MainWindow* win, int x, int y);
void OnDraggingStart(MainWindow* win, int x, int y, bool rightButton);
void OnDraggingStop(MainWindow* win, int x, int y, bool aborted);
// Esc: ends any drag; a resize puts the annotation's rectangle back
void CancelDrag(MainWindow* win);
// The canvas lost the mouse capture (or the frame the focus) during a
// mouse action: the action ends as if cancelled, without acting on a
// pointer position that is no longer ours.
void CanvasMouseActionLost(MainWindow* win);
// Shift+F10 and the menu key, which reach the frame (the canvas never has
// the focus): the canvas context menu opens; true when the key was one of
// them and the menu was shown
bool CanvasOnContextMenuKey(MainWindow* win, UINT msg, WPARAM key);
// gives up the mouse capture without that counting as a loss
void ReleaseCanvasCapture(MainWindow* win);
bool IsDragDistance(int x1, int x2, int y1, int y2);
// 1 to 8 clockwise from top-left, 0 when the point is on none
int GetAnnotationResizeHandleAt(MainWindow* win, Point pt, Annotation* annot);
// the handle's sizing cursor, the arrow outside 1 to 8
LPCWSTR ResizeHandleCursor(int handle);
// The page rectangle an annotation gets when a handle is dragged from
// dragStart to pt (screen), its original rectangle being orig (page
// units). The edges move on screen and the whole rectangle is converted
// back, so a rotated page resizes the edge under the pointer.
RectF ResizedAnnotationRect(DisplayModel* dm, int pageNo, RectF orig, int handle, Point dragStart, Point pt);
// the smallest an annotation gets by resizing, in page units
constexpr float kMinAnnotationSize = 10.f;
// how near (pixels, inclusive) a resize handle must be
constexpr int kResizeHandleReach = 8;
// the top-right area of a full-screen canvas where a double click leaves
constexpr int kExitFullScreenCornerSize = 64;
constexpr UINT kHideCursorDelayMs = 3000;

// timers 2 (auto-scroll) and 3 (hiding the cursor in presentation)
void OnAutoScrollTimer(MainWindow* win);
void OnHideCursorTimer(MainWindow* win);

// What the canvas hands to other parts of the window, each replaceable by
// that part when it is set up: showing the context menu at a canvas point
// (the canvas context menu by default), opening the annotation editor for
// an annotation (by default the annotation only becomes the selected one)
// and following a link (by default the window's link handler follows it).
extern void (*gCanvasContextMenuHandler)(MainWindow* win, int x, int y);
extern void (*gOpenAnnotationEditor)(MainWindow* win, Annotation* annot);
extern void (*gCanvasLinkFollower)(MainWindow* win, IPageDestination* dest);

// --- wheels (CanvasWheel.cpp)

// wheel delta that scrolls one line: 120 / lines per notch, -1 when a notch
// scrolls a screen, 0 when the system says 0 lines
extern int gDeltaPerLine;
void UpdateDeltaPerLine();
LRESULT OnMouseWheel(MainWindow* win, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnMouseHWheel(MainWindow* win, UINT msg, WPARAM wp, LPARAM lp);
float ScaledCurrentZoom(MainWindow* win, float factor);
// true when 150 ms or more passed since the previous wheel zoom
bool ZoomWheelTimeoutElapsed();
constexpr double kWheelZoomGestureMs = 150;
// tests: the clock of the wheel zoom (TimeStampNow units); null restores it
using WheelClock = i64 (*)();
void SetWheelClockForTests(WheelClock clock);

// --- touch gestures (CanvasGesture.cpp)

// The system hands a window rotation (and panning in every direction) only
// when it asks for it: a canvas asks for all gestures once it is made.
void AskForAllGestures(HWND hwndCanvas);
LRESULT OnGesture(MainWindow* win, UINT msg, WPARAM wp, LPARAM lp);
// handles one gesture from its filled information (the seam tests use)
void OnGestureInfo(MainWindow* win, const GESTUREINFO& gi);
