// Loads into a tab that is already there, on the loading thread: the tab
// keeps its place, and the document it shows, until the new one is in.
// UI thread.
#pragma once

struct MainWindow;
struct WindowTab;

// The current tab's file opened again, its page, zoom and scroll position
// kept. A restored tab not loaded yet gets its first load. False when
// nothing is loaded (a tab without a file, a load under way, unsaved
// annotations kept). pleaseWait: that first load shows the warning to wait
// in place of the loading notice.
bool ReloadDocumentOnLoadingThread(MainWindow* win, bool autoRefresh, bool pleaseWait = false);
// The document at path goes into the current tab in place of the one it
// shows (moving through the folder). False when nothing is loaded.
bool LoadIntoCurrentTab(MainWindow* win, const char* path);
// The document at path goes into tab of win, shown or not (a renamed file
// coming back into the tab it left). False when nothing is loaded.
bool LoadIntoTab(MainWindow* win, WindowTab* tab, const char* path);
