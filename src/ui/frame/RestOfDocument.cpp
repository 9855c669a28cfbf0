// The read of the rest runs on a worker that holds a reference of the
// engine; the UI task that takes the result into the views releases it, so
// the engine outlives the read even when its tab closes meanwhile.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/Threading.h"
#include "base/UITask.h"
#include "engines/EngineMupdf.h"
#include "view/DisplayModel.h"
#include "view/RenderCache.h"
#include "ui/canvas/Canvas.h"
#include "ui/frame/MainWindow.h"
#include "ui/frame/RestOfDocument.h"
#include "ui/panels/Sidebar.h"
#include "ui/thumbnails/ThumbnailsPanel.h"

namespace {

void ReleaseEngineOfClosedDocument(EngineBase* engine) {
    SafeEngineRelease(&engine);
}

// every view of engine takes the read boxes; the outline's pane of a
// window that waited for it fills
void TakeRestOfDocumentTask(EngineBase* engine) {
    bool viewed = false;
    for (MainWindow* win : gWindows) {
        for (WindowTab* tab : win->tabs) {
            DisplayModel* dm = tab->AsFixed();
            if (!dm || dm->GetEngine() != engine) {
                continue;
            }
            viewed = true;
            SmallArray<int> changed;
            dm->TakeReadPageBoxes(changed);
            for (int pageNo : changed) {
                gRenderCache->FreePage(dm, pageNo, nullptr);
            }
            if (tab != win->CurrentTab()) {
                continue;
            }
            if (win->tocVisible && !win->tocLoaded) {
                LoadTocTree(win);
                UpdateTocSelection(win, dm->CurrentPageNo());
            }
            if (changed.Isize() > 0) {
                // thumbnails drawn from an estimated box show another part
                // of their page
                ThumbsPanelReset(win);
                win->RedrawAll(false);
            }
        }
    }
    if (viewed) {
        SafeEngineRelease(&engine);
        return;
    }
    // Its tab closed during the read: this reference is the last, and
    // freeing a long document takes seconds (every page of 100,000 goes),
    // which the window must not wait for.
    RunAsync(MkFnCallback(ReleaseEngineOfClosedDocument, engine), "ReleaseEngineThread");
}

void ReadRestOfDocumentThread(EngineBase* engine) {
    EngineMupdfReadRestOfDocument(engine);
    if (!uitask::Post(MkFnCallback(TakeRestOfDocumentTask, engine), "TaskTakeRestOfDocument")) {
        // no view can take it any more: the program is ending
        SafeEngineRelease(&engine);
    }
}

} // namespace

void ReadRestOfDocumentAfterPagePainted(MainWindow* win) {
    DisplayModel* dm = win->AsFixed();
    EngineBase* engine = dm ? dm->GetEngine() : nullptr;
    if (!engine || !engine->restOfDocumentPending || engine->restOfDocumentAsked) {
        return;
    }
    engine->restOfDocumentAsked = true;
    engine->AddRef();
    RunAsync(MkFnCallback(ReadRestOfDocumentThread, engine), "ReadRestOfDocumentThread");
}
