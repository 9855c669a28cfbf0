// Connects the "-stress-test" mode of start-up to the stress test, which
// drives the frame windows.
#include "app/devtools/StressTest.h"
#include "app/entry/Entry.h"
#include "app/startup/ModeSeams.h"
#include "ui/frame/MainWindow.h"
#include "ui/menus/Menus.h"

#include <stdio.h>
#include <time.h>

static void StartStressTestInFrame(HWND hwnd, Flags& flags) {
    MainWindow* win = FindMainWindowByHwnd(hwnd);
    if (!win) {
        return;
    }
    // the menus reflect the run's narrowed permissions
    RebuildMenuBar(win);
    // the engines' complaints about broken files would flood a console
    freopen("NUL", "w", stderr);
    StartStressTest(win, flags, (u32)time(nullptr), nullptr);
}

void InstallStressTestHooks() {
    gStartStressTestHook = StartStressTestInFrame;
}
