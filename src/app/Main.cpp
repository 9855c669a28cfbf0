// Program entry of the viewer: initialise, open the files named on the
// command line in a frame window and run the message loop.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include "app/GlobalPrefs.h"
#include "base/BaseUtil.h"
#include "base/FileWatcher.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/TempAllocator.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "ui/ViewerUi.h"

static int RunMessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ResetTempAllocator();
    }
    return (int)msg.wParam;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RememberMainThreadId();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    OleInitialize(nullptr);
    InitAllCommonControls();
    uitask::Initialize();
    FileWatcherInit();
    if (!gGlobalPrefs) {
        // no settings file yet: the defaults
        gGlobalPrefs = ParseGlobalPrefs(nullptr);
    }
    if (!InitializeViewerUi()) {
        ExitProcess(1);
    }

    int argc = 0;
    WCHAR** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; i < argc; i++) {
        char* path = ToUtf8(argv[i]);
        OpenDocumentFromCommandLine(path);
        free(path);
    }
    LocalFree(argv);
    EnsureMainWindowExists();

    int exitCode = RunMessageLoop();
    logf("Exiting with exit code: %d\n", exitCode);
    // nothing is torn down: open documents, renders and watchers end with
    // the process
    ExitProcess(exitCode);
}
