#include "base/BaseUtil.h"
#include "base/Log.h"
#include "ui/canvas/Canvas.h"
#include "ui/frame/Frame.h"
#include "ui/ViewerUi.h"

static HWND FrameOf(MainWindow* win) {
    return win ? win->hwndFrame : nullptr;
}

bool InitializeViewerUi() {
    if (!RegisterFrameWindowClass()) {
        log("InitializeViewerUi: the window classes could not be registered\n");
        return false;
    }
    StartPageRenderer();
    return true;
}

HWND OpenDocumentInFrame(const char* path) {
    LoadArgs args(path, nullptr);
    args.activateExisting = true;
    MainWindow* win = LoadDocument(&args);
    if (win && FindTabByFile(args.fileName)) {
        return win->hwndFrame;
    }
    // The document did not open. A frame made only for it goes again, so
    // that start-up decides what the user sees (its exit code counts the
    // failures); closing it through WM_DESTROY would end the message loop.
    if (win && args.isNewWindow && IsMainWindowValid(win) && win->TabCount() == 0) {
        HWND hwnd = win->hwndFrame;
        DeleteMainWindow(win);
        DestroyWindow(hwnd);
    }
    return nullptr;
}

HWND CreateEmptyFrame() {
    return FrameOf(CreateAndShowMainWindow());
}

HWND FirstFrame() {
    return gWindows.len > 0 ? gWindows[0]->hwndFrame : nullptr;
}

int FrameTabCount(HWND hwndFrame) {
    MainWindow* win = FindMainWindowByHwnd(hwndFrame);
    return win ? win->TabCount() : 0;
}

void SelectFrameTab(HWND hwndFrame, int idx) {
    if (MainWindow* win = FindMainWindowByHwnd(hwndFrame)) {
        TabsSelect(win, idx);
    }
}

HWND SelectTabShowingFile(const char* path) {
    return FrameOf(FindMainWindowByFile(path, true));
}
