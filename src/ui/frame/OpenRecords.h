// What an open leaves on record once its document is in its tab: the home
// page's picture of it, the settings file and the shell's recent documents.
// The user waits for none of it, so it runs after the window has painted
// the document. UI thread.
#pragma once

struct MainWindow;
struct WindowTab;
struct LoadArgs;

// Records the open of args' file into tab (its document, or a lazy tab's
// path) after the window's next paints. Opens recorded meanwhile are
// recorded together, with one save of the settings.
void RecordOpenAfterPaint(MainWindow* win, WindowTab* tab, const LoadArgs* args);
// Records every open still waiting, now: a closing tab or window saves the
// settings with them and makes the picture while its document lives.
void RecordPendingOpens();
