// The progress and result display of a search ("findProgress"): one
// notification per canvas, showing "Searching %d of %d..." and then the
// result. Closing it (its close button, or FindStatusRemove) cancels the
// search whose progress it shows. UI thread only.
#pragma once

#include "ui/frame/MainWindow.h"

bool FindStatusIsShown(MainWindow* win);
void FindStatusShow(MainWindow* win);
// false when there is no display to update (it was closed)
bool FindStatusUpdateProgress(MainWindow* win, const char* msg, int perc);
// the result text; it stays until closed or replaced
void FindStatusSetResult(MainWindow* win, const char* msg, bool highlight);
// true when a display was removed
bool FindStatusRemove(MainWindow* win);
// the text shown (temporary), or null; for tests and the log
const char* FindStatusText(MainWindow* win);
