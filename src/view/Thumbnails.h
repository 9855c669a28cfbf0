// Thumbnail files of recently opened documents: one PNG per document in a
// cache folder of the data folder, named by the MD5 digest of the
// document's path, and kept as a bitmap in the document's history record
// while the program runs.
#pragma once

#include "core/SettingsStructs.h"
#include "base/RenderedBitmap.h"

// the cache folder's name inside the data folder
constexpr const char* kThumbnailCacheDirName = "rodavozedavozev";

// the cache folder in the data folder, temporary
char* ThumbnailCacheDir();
// the thumbnail file of a document, temporary; null for a null path or
// without a cache folder
char* GetThumbnailPath(const char* filePath);
// the record's thumbnail, read from its file on first use; owned by fs
RenderedBitmap* LoadThumbnail(FileState* fs);
// a thumbnail is held (or can be read) and is not older than the document
bool IsThumbnailCurrent(FileState* fs);
// takes ownership of bmp, keeps it in fs and writes its file (UI thread)
void SetThumbnail(FileState* fs, RenderedBitmap* bmp);
// writes the record's thumbnail as PNG; false when it could not be written
bool SaveThumbnail(FileState* fs);
// removes the file and releases the record's bitmap
void DeleteThumbnail(FileState* fs);
void DeleteThumbnailForFile(const char* filePath);
// removes the cache folder with everything in it
void DeleteAllThumbnails();
// dir may be handed to the shell's folder delete: an absolute path without
// wildcards whose last component is the cache folder's name
bool IsThumbnailCacheDirToDelete(const char* dir);
