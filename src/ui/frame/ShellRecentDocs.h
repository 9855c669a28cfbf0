// Feeding the shell's list of the user's recent documents with the files
// the viewer opens.
#pragma once

// What hands one path to the shell; runs on its own worker thread. Tests
// replace it to see the calls.
using AddToShellRecentDocsFn = void (*)(const char* path);
extern AddToShellRecentDocsFn gAddToShellRecentDocs;

// UI thread: the shell's call runs window messages while it works, so it
// runs on a short-lived thread of its own, never inside a load. Nothing
// when disk access is denied, in plug-in mode or during a stress test.
void AddToShellRecentDocsAsync(const char* path);
