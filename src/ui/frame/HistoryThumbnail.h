// The home page's picture of a document, made for its history entry.
// UI thread.
#pragma once

class DocController;
struct FileState;

constexpr int kHistoryThumbnailDx = 212;
constexpr int kHistoryThumbnailDy = 150;

// starts rendering the picture of the document ctrl for its history entry
// fs, when the home page shows the entry and has no current picture
void CreateThumbnailForFile(DocController* ctrl, FileState* fs);
