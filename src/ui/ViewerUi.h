// What the program entry needs of the window side, with frames named by
// their window handles: set-up, opening documents, frames and tabs. UI
// thread only.
#pragma once

#include <windows.h>

struct TabState;

// the document address in plugin mode, else null; set by start-up
extern char* gPluginURL;
// -crash-on-open: the crash the document loader causes before it opens a
// document (the crash handler's test), or null; set by start-up
extern void (*gCrashOnOpen)();

// Registers the frame and canvas window classes and starts the page
// renderer; once, after the UI-task window exists.
bool InitializeViewerUi();
// Opens path in a frame (the one that shows it already, the last one, or a
// new one); the frame, or null when the document did not open. A document
// that fails to load leaves its frame (made for it if need be) with a
// message in the canvas.
HWND OpenDocumentInFrame(const char* path);
// a new empty frame, shown
HWND CreateEmptyFrame();
// starts on other threads what the first frame will need (its toolbar's
// icons), while the UI thread goes on towards making it
void StartFirstFrameWorkAhead();
// the first frame window, or null
HWND FirstFrame();
int FrameTabCount(HWND hwndFrame);
void SelectFrameTab(HWND hwndFrame, int idx);
// Loads a tab of the saved session into the frame; with lazy the tab only
// shows its document once it is selected. False when it did not load.
bool RestoreTabInFrame(HWND hwndFrame, TabState* state, bool lazy);
// the frame with a tab showing path, that tab selected; null when none
HWND SelectTabShowingFile(const char* path);
