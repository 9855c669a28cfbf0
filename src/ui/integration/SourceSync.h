// Forward and inverse search between a PDF made by TeX and its sources:
// the editor launched for a point of a page, the highlight of the
// rectangles a source line produced, and the messages of the synchroniser's
// result codes. UI thread only.
#pragma once

#include <vector>

#include "base/Geometry.h"

struct MainWindow;

// A PDF made by TeX has its synchronisation data beside it: the window's
// new document gets its synchroniser, and TeX support (inverse search by
// double click) comes on with it.
void LookForSynchronizer(MainWindow* win);
// canvas coordinates; the synchroniser's result code, or -1 when nothing
// was tried
int OnInverseSearch(MainWindow* win, int x, int y);
void ShowForwardSearchResult(MainWindow* win, const char* sourcePath, int line, int col, int code, int page,
                             const std::vector<Rect>& rects);
// maps the source line with the document's synchroniser and shows the result
// (DDE and the command line); false when the window shows no PDF
bool ForwardSearchInWindow(MainWindow* win, const char* sourcePath, int line, int col);
// the first window with a PDF whose synchroniser knows the source file (a
// forward search that names no PDF): its current tab first, else another
// of its tabs, which is then selected; null when none does
MainWindow* FindWindowForSource(const char* sourcePath, int line, int col);
// called by the canvas paint
void PaintForwardSearchMark(MainWindow* win, HDC hdc);
// the canvas's fade timer of the highlight
void OnForwardSearchMarkTimer(MainWindow* win);
// the highlight stays whole this long, then fades a step every kForwardSearchFadeStepMs
constexpr UINT kForwardSearchFadeMs = 400;
constexpr UINT kForwardSearchFadeStepMs = 100;
// the highlight fades in this many steps, then goes
constexpr int kForwardSearchFadeSteps = 5;

// The screen rectangle of one highlight: the text's rectangle, or with a
// positive offset a bar at offset page units from the page's left edge
// (pageLeft), 4 pixels taller than the text above and below, width page
// units wide (15 when not positive).
Rect ForwardSearchMarkRect(Rect text, int pageLeft, float zoom, int offset, int width);

// the alpha of the highlight at a fade step (clamped to 0..255)
int ForwardSearchMarkAlpha(int hideStep);

// A source file inverse search may hand to an editor: an existing regular
// file on a local drive (no UNC or device path), its name without '"' or
// control characters.
bool IsLaunchableSourceFile(const char* path);

// --- seams

// starts the editor's command line (never through a shell); tests record it
using InverseSearchLauncher = bool (*)(const char* cmdLine, const char* currDir);
extern InverseSearchLauncher gInverseSearchLauncher;
// shows a message of these actions over the window; tests record it
using ActionMessageFn = void (*)(MainWindow* win, const char* msg);
extern ActionMessageFn gShowActionMessage;
