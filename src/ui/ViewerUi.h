// What the program entry needs of the window side: set-up, opening the files
// of the command line, and making sure a frame window exists.
#pragma once

struct MainWindow;

// Registers the frame and canvas window classes and starts the page
// renderer; once, on the UI thread, after the UI-task window exists.
bool InitializeViewerUi();
// opens path in a frame window (a new one or the last one) on the UI thread
MainWindow* OpenDocumentFromCommandLine(const char* path);
// the first frame window, created when none exists
MainWindow* EnsureMainWindowExists();
