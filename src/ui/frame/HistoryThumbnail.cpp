// The home page's picture of a document: the top of its first page, made
// once for a history entry and kept in the thumbnail cache.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "base/Threading.h"
#include "base/UITask.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "engines/EngineBase.h"
#include "view/DisplayModel.h"
#include "view/Thumbnails.h"
#include "ui/frame/Frame.h"
#include "ui/frame/HistoryThumbnail.h"

namespace {

// the entries the home page shows pictures for, at most
constexpr int kThumbnailHistoryEntries = 60;

// alive from the request until the UI task has stored the bitmap
struct ThumbnailRequest {
    char* filePath = nullptr;
    RenderedBitmap* bmp = nullptr;
    OnBitmapRendered onRendered;
};

void FreeRequest(ThumbnailRequest* req) {
    delete req->bmp;
    str::Free(req->filePath);
    delete req;
}

// The PNG file is already written: the history entry only takes the bitmap.
void SetThumbnailTask(ThumbnailRequest* req) {
    // the history may have dropped the entry meanwhile
    FileState* fs = gFileHistory.Find(req->filePath);
    if (fs && req->bmp) {
        delete fs->thumbnail;
        fs->thumbnail = req->bmp;
        req->bmp = nullptr;
    }
    FreeRequest(req);
}

// Encoding the PNG and writing it take tens of milliseconds, more on a busy
// machine: a thread of its own does it, so that neither the window nor the
// render thread waits. Only this thread sees the bitmap until its UI task.
void WriteThumbnailThread(ThumbnailRequest* req) {
    FileState file = {};
    file.FilePath = req->filePath;
    file.thumbnail = req->bmp;
    SaveThumbnail(&file);
    if (!uitask::Post(MkFnCallback(SetThumbnailTask, req), "TaskSetThumbnail")) {
        FreeRequest(req);
    }
}

// The writer starts from the UI thread: the render thread holds the
// document while it calls back, so it only posts, as fast as it can.
void StartWriteThumbnailTask(ThumbnailRequest* req) {
    RunAsync(MkFnCallback(WriteThumbnailThread, req), "WriteThumbnailThread");
}

// render thread: hands the bitmap on to be written
void OnThumbnailRendered(ThumbnailRequest* req, RenderedBitmap* bmp) {
    req->bmp = bmp;
    if (!bmp || bmp->GetSize().IsEmpty()) {
        FreeRequest(req);
        return;
    }
    if (!uitask::Post(MkFnCallback(StartWriteThumbnailTask, req), "TaskWriteThumbnail")) {
        FreeRequest(req);
    }
}

bool IsAmongShownEntries(FileState* fs) {
    SmallArray<FileState*> list;
    GlobalPrefs* prefs = gGlobalPrefs;
    if (prefs && prefs->HomePageSortByFrequentlyRead) {
        gFileHistory.GetByFrequency(list);
    } else {
        gFileHistory.GetByRecency(list);
    }
    size_t n = std::min(list.len, (size_t)kThumbnailHistoryEntries);
    for (size_t i = 0; i < n; i++) {
        if (list[i] == fs) {
            return true;
        }
    }
    return false;
}

} // namespace

void CreateThumbnailForFile(DocController* ctrl, FileState* fs) {
    if (!fs || !HasPermission(Perm::SavePreferences)) {
        return;
    }
    if (!IsAmongShownEntries(fs) || IsThumbnailCurrent(fs)) {
        return;
    }
    if (ReportIf(!ctrl)) {
        return;
    }
    // a help file's picture comes from a hidden browser window of its own
    DisplayModel* dm = ctrl->AsFixed();
    EngineBase* engine = dm ? dm->GetEngine() : nullptr;
    if (engine && engine->IsPasswordProtected() && str::IsEmpty(fs->DecryptionKey)) {
        // no picture of a document that needs a password nobody remembered
        DeleteThumbnail(fs);
        return;
    }
    auto* req = new ThumbnailRequest();
    req->filePath = str::Dup(fs->FilePath);
    req->onRendered = MkFnCallback(OnThumbnailRendered, req);
    ctrl->CreateThumbnail(Size(kHistoryThumbnailDx, kHistoryThumbnailDy), &req->onRendered);
}
