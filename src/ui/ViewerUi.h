// What the program entry needs of the window side, with frames named by
// their window handles: set-up, opening documents, frames and tabs. UI
// thread only.
#pragma once

#include <windows.h>

// Registers the frame and canvas window classes and starts the page
// renderer; once, after the UI-task window exists.
bool InitializeViewerUi();
// Opens path in a frame (the one that shows it already, the last one, or a
// new one); the frame, or null when no frame could be made. A document
// that fails to load leaves a message in its frame.
HWND OpenDocumentInFrame(const char* path);
// a new empty frame, shown
HWND CreateEmptyFrame();
// the first frame window, or null
HWND FirstFrame();
int FrameTabCount(HWND hwndFrame);
void SelectFrameTab(HWND hwndFrame, int idx);
// the frame with a tab showing path, that tab selected; null when none
HWND SelectTabShowingFile(const char* path);
