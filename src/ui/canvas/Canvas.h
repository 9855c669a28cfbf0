// Entry points of the canvas: the child window of a frame that shows the
// pages of a fixed-page document, and the page renderer it paints from.
#pragma once

#include "ui/frame/MainWindow.h"

struct PageInfo;

bool RegisterCanvasWindowClass();
LRESULT CALLBACK WndProcCanvasFixedPageUI(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// delayMs 0 repaints at once; other delays coalesce into one timer
void ScheduleRepaint(MainWindow* win, int delayMs);
void OnVScroll(MainWindow* win, WPARAM wp);
void OnHScroll(MainWindow* win, WPARAM wp);
// sets the canvas scroll bars from the model's viewport and canvas size
void UpdateCanvasScrollbars(MainWindow* win, Size canvas);

// canvas timers
constexpr UINT_PTR kRepaintTimerId = 1;
constexpr UINT_PTR kAutoReloadTimerId = 5;
constexpr UINT kAutoReloadDelayMs = 100;

// Logged once per process when the first page reached the screen: tests and
// the start-up benchmark wait for it.
constexpr const char* kFirstPaintLogLine = "Canvas: first page painted";
// set on the frame window (1) once its canvas painted a page from a bitmap
constexpr const WCHAR* kPagePaintedProp = L"TessaryPagePainted";

// --- page bitmaps (PageRenderer.cpp): the render cache seen from the canvas

// render delays of PaintPageFromCache besides milliseconds waited
constexpr int kRenderDelayUndefined = 0x7FFFFFFE;
constexpr int kRenderDelayFailed = 0x7FFFFFFD;

void StartPageRenderer();
// asks for a bitmap of the page at the model's current zoom and rotation
void RequestPageRendering(DisplayModel* dm, int pageNo);
// paints what is cached for the page into bounds; 0 when painted, else a
// render delay
int PaintPageFromCache(HDC hdc, Rect bounds, DisplayModel* dm, int pageNo, PageInfo* pageInfo,
                       bool* outOfDateCue);
// Drops dm's queued work and waits (bounded) for its render in progress.
// False when that render did not end in time: dm must then not be freed.
bool CancelPageRendering(DisplayModel* dm);
void FreePageBitmaps(DisplayModel* dm);
// old bitmaps stay as placeholders for newDm until its own renders arrive
void KeepPageBitmapsFor(DisplayModel* oldDm, DisplayModel* newDm);
// a render of dm has been running longer than the cancel wait allows
bool IsRenderingStuck(DisplayModel* dm);
constexpr DWORD kCancelRenderWaitMs = 2000;
