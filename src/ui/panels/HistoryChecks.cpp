/*
 * Marks history entries whose documents are gone, in three steps that hand one ExistenceCheck
 * along. RemoveNonExistentFilesAsync fills it with copied paths, FileExistenceChecker tests them
 * on a worker thread, and HideMissingFilesTask writes the result to the history. Whichever step
 * ends the chain deletes the object.
 */
#include "ui/panels/HistoryChecks.h"

#include "core/FileHistory.h"
#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/Threading.h"
#include "base/UITask.h"
#include "ui/frame/MainWindow.h"

namespace {

// the worker's own copies: it never reads the history
struct ExistenceCheck {
    StrVec paths;
    StrVec missing;
};

void HideMissingFilesTask(ExistenceCheck* check) {
    for (int i = 0; i < check->missing.Size(); i++) {
        gFileHistory.MarkFileInexistent(check->missing[i], true);
    }
    if (check->missing.Size() > 0 && gWindows.len > 0 && gWindows[0]->IsCurrentTabAbout()) {
        InvalidateRect(gWindows[0]->hwndCanvas, nullptr, FALSE);
    }
    delete check;
}

void FileExistenceChecker(ExistenceCheck* check) {
    for (int i = 0; i < check->paths.Size(); i++) {
        const char* path = check->paths[i];
        // network and removable drives may only be away for a while
        if (!path::IsOnFixedDrive(path) || HistoryPathExists(path)) {
            continue;
        }
        check->missing.Append(path);
        logf("FileExistenceChecker: missing '%s' at %d\n", path, i + 1);
    }
    if (!uitask::Post(MkFnCallback(HideMissingFilesTask, check), "TaskHideMissingFiles")) {
        delete check;
    }
}

} // namespace

bool HistoryPathExists(const char* path) {
    if (str::IsEmpty(path)) {
        return false;
    }
    if (file::Exists(path) || dir::Exists(path)) {
        return true;
    }
    const char* colon = str::FindCharLast(path, ':');
    // In "C:\a.pdf" the last colon is at index 1, the drive's own, so there is no inner file. In
    // "C:\a.pdf:2" it is at 8, and the first 8 characters give the document.
    if (!colon || colon - path < 2) {
        return false;
    }
    char* doc = str::Dup(path, colon - path);
    bool exists = file::Exists(doc);
    str::Free(doc);
    return exists;
}

void RemoveNonExistentFilesAsync() {
    auto* check = new ExistenceCheck();
    for (int i = 0; i < kExistenceCheckFirst; i++) {
        FileState* fs = gFileHistory.Get(i);
        if (!fs) {
            break;
        }
        if (!fs->IsMissing && fs->FilePath) {
            check->paths.Append(fs->FilePath);
        }
    }
    SmallArray<FileState*> frequent;
    gFileHistory.GetByFrequency(frequent);
    // The limit counts entries looked at, not added: if 15 of the 60 were collected above, at most
    // 45 join.
    for (int i = 0; i < (int)frequent.len && i < kExistenceCheckFrequent; i++) {
        const char* path = frequent[i]->FilePath;
        if (path && !check->paths.Contains(path)) {
            check->paths.Append(path);
        }
    }
    if (check->paths.Size() == 0) {
        delete check;
        return;
    }
    logf("RemoveNonExistentFilesAsync: starting FileExistenceCheckerThread to check %d files\n", check->paths.Size());
    RunAsync(MkFnCallback(FileExistenceChecker, check), "FileExistenceThread");
}
