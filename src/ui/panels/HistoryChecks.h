// The start-up check of the file history: documents on local fixed drives
// that no longer exist are hidden from the lists, without touching the
// history on the worker thread.
#pragma once

// the first entries checked, and how many of the most often opened after them
constexpr int kExistenceCheckFirst = 20;
constexpr int kExistenceCheckFrequent = 60;

// An existing file or folder; for a file inside a document ("C:\a.pdf:2",
// a ':' after the second character), the document before the last ':'.
bool HistoryPathExists(const char* path);
// collects the paths on the UI thread, checks them on "FileExistenceThread"
// and hides the missing ones through the UI task "TaskHideMissingFiles"
void RemoveNonExistentFilesAsync();
