#include "base/BaseUtil.h"
#include "base/Log.h"
#include "ui/canvas/Canvas.h"
#include "ui/frame/Frame.h"
#include "ui/ViewerUi.h"

bool InitializeViewerUi() {
    if (!RegisterFrameWindowClass()) {
        log("InitializeViewerUi: the window classes could not be registered\n");
        return false;
    }
    StartPageRenderer();
    return true;
}

MainWindow* OpenDocumentFromCommandLine(const char* path) {
    LoadArgs args(path, nullptr);
    args.activateExisting = true;
    return LoadDocument(&args);
}

MainWindow* EnsureMainWindowExists() {
    if (gWindows.len > 0) {
        return gWindows[0];
    }
    return CreateAndShowMainWindow();
}
