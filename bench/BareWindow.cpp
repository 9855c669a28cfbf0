// The least a Windows program does to show a top-level window: the floor
// the viewer's start-up is measured against on the same platform (under
// Wine: its process start, DLL loading and window creation). It names its
// window class like the viewer's frame so that startup_bench finds it.
//
// Usage: bare_window.exe          shows the window until WM_CLOSE
//        bare_window_*_imports.exe -imports   ends with the number of DLL
//                                  functions it names (keeps its imports)
//        bare_window.exe -exit    ends at once (the process floor)
//        bare_window.exe -hold    shows nothing and runs until killed: it
//                                  keeps Wine's desktop process alive
//                                  between the starts of a benchmark, which
//                                  otherwise ends a while after the last
//                                  program and is started again by the next
//        bare_window.exe -steps FILE   also writes to FILE when it made,
//                                  showed and painted its window, in ms
//                                  since its process was created (the
//                                  floor of Tessary's "-log" frame steps)
//        bare_window_tessary_like.exe -frame -steps FILE   the same with
//                                  the kinds of windows Tessary's frame
//                                  shows at its first paint (its menu bar,
//                                  toolbar, tab strip in a caption, panes)
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "BareWindowSteps.h"
#ifdef BARE_WINDOW_FRAME_MODE
#include "BareFrameWindows.h"
#endif

static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

#ifdef BARE_WINDOW_WITH_IMPORTS
extern "C" void* gBareWindowImports[];
#endif

static int RunMessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR cmdLine, int) {
#ifdef BARE_WINDOW_WITH_IMPORTS
    // the table is read, so the linker keeps every DLL it names
    if (strstr(cmdLine, "-imports")) {
        int n = 0;
        while (gBareWindowImports[n]) {
            n++;
        }
        return n;
    }
#endif
    if (strstr(cmdLine, "-exit")) {
        return 0;
    }
    if (strstr(cmdLine, "-hold")) {
        // a message-only window attaches this thread to the desktop
        CreateWindowExW(0, L"Static", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, nullptr);
        return RunMessageLoop();
    }
    Steps steps;
    steps.Note("WinMain");
    char stepsPath[MAX_PATH] = {};
    if (const char* arg = strstr(cmdLine, "-steps ")) {
        snprintf(stepsPath, sizeof(stepsPath), "%s", arg + 7);
    }
#ifdef BARE_WINDOW_FRAME_MODE
    if (strstr(cmdLine, "-frame")) {
        StartFrameWindowsPlatform();
        MakeAndShowFrameWindows(inst, &steps);
        if (stepsPath[0]) {
            steps.Write(stepsPath, "windows");
        }
        return RunMessageLoop();
    }
#endif
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = L"TESSARY_FRAME";
    RegisterClassExW(&wc);
    steps.Note("frame: making");
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"bare", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                1024, 768, nullptr, nullptr, inst, nullptr);
    steps.Note("frame: window made");
    ShowWindow(hwnd, SW_SHOW);
    steps.Note("frame: shown");
    UpdateWindow(hwnd);
    steps.Note("frame: painted");
    if (stepsPath[0]) {
        steps.Write(stepsPath, "bare");
    }
    return RunMessageLoop();
}
