// The home page's picture of a document, made for its history entry.
// UI thread.
#pragma once

struct MainWindow;
struct FileState;

constexpr int kHistoryThumbnailDx = 212;
constexpr int kHistoryThumbnailDy = 150;

// starts rendering the picture of the window's document for its history
// entry fs, when the home page shows the entry and has no current picture
void CreateThumbnailForFile(MainWindow* win, FileState* fs);
