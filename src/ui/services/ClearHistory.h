// Clearing the history: the remembered documents (favorites stay), their
// thumbnails and the files of the crash-information folder (crash reports,
// the extracted manual). The folders are deleted on a worker thread.
#pragma once

#include "base/BaseUtil.h"
// GetCrashInfoDirTemp: the folder this clears
#include "core/AppDataDir.h"

struct MainWindow;

// Asks, then clears; false when the user said no
bool ClearHistoryAsync(MainWindow* win);

// Deletes dir with everything in it, but only an absolute folder strictly
// inside dataDir (no "..", no wildcards); any thread. False when it was
// refused or could not be deleted; a folder that does not exist is fine.
bool ClearHistoryWorker(const char* dataDir, const char* dir);


// the question before clearing; Yes is true. A seam for tests.
extern bool (*gConfirmClearHistory)(HWND hwndOwner);
