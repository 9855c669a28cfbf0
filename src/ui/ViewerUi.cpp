#include "base/BaseUtil.h"
#include "core/SettingsStructs.h"
#include "base/Log.h"
#include "ui/canvas/Canvas.h"
#include "ui/chrome/Theme.h"
#include "ui/chrome/WindowChrome.h"
#include "ui/frame/Frame.h"
#include "ui/ViewerUi.h"
#include "ui/print/PrintCommand.h"
#include "ui/toolbar/Toolbar.h"
#include "ui/commands/PaneAndFindCommands.h"
#include "ui/dialogs/DialogCommands.h"
#include "ui/commands/ServiceCommands.h"
#include "ui/annotations/EditAnnotations.h"
#include "ui/integration/ExternalViewers.h"

char* gPluginURL = nullptr;
void (*gCrashOnOpen)() = nullptr;

static HWND FrameOf(MainWindow* win) {
    return win ? win->hwndFrame : nullptr;
}

bool InitializeViewerUi() {
    if (!RegisterFrameWindowClass()) {
        log("InitializeViewerUi: the window classes could not be registered\n");
        return false;
    }
    if (!InitializeWindowChrome()) {
        return false;
    }
    StartPageRenderer();
    // the theme was read before the render cache existed: the page colours
    // of the settings and the command line (inverted, custom) reach it now
    UpdateDocumentColors();
    RegisterPaneAndFindCommands();
    RegisterDialogCommands();
    InstallPrintProgressAndSelection();
    RegisterServiceCommands();
    RegisterAnnotationEditor();
    InitializeExternalViewers();
    return true;
}

HWND OpenDocumentInFrame(const char* path) {
    LoadArgs args(path, nullptr);
    args.activateExisting = true;
    MainWindow* win = LoadDocument(&args);
    if (win && FindTabByFile(args.fileName)) {
        return win->hwndFrame;
    }
    // The document did not open: its frame stays and says so in its canvas
    // (the user is never left with nothing); start-up still counts the
    // failure for its exit code.
    return nullptr;
}

void StartFirstFrameWorkAhead() {
    StartRenderingToolbarIconsAhead();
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

bool RestoreTabInFrame(HWND hwndFrame, TabState* state, bool lazy) {
    MainWindow* win = FindMainWindowByHwnd(hwndFrame);
    if (!win || !state || !state->FilePath) {
        return false;
    }
    LoadArgs args(state->FilePath, win);
    args.noSavePrefs = true;
    args.lazyLoad = lazy;
    args.tabState = state;
    LoadDocument(&args);
    return FindTabByFile(args.fileName) != nullptr;
}
