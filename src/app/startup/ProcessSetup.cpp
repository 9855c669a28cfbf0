#include "app/startup/ProcessSetup.h"

#include "base/BaseUtil.h"

#include <locale.h>
#include <time.h>

#include <exception>

#include <ole2.h>
// after the OLE headers: they declare the property ids GDI+ uses
#include <gdiplus.h>

#include "base/DynamicFunctions.h"
#include "base/GdiplusFontWarmUp.h"
#include "base/Log.h"
#include "base/NullDevice.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "toolkit/TextRenderFontCache.h"
#include "app/startup/ModeSeams.h"

static ULONG_PTR gGdiplusToken = 0;
static ULONG_PTR gGdiplusHookToken = 0;
static Gdiplus::GdiplusStartupOutput gGdiplusOutput{};

// no exceptions are thrown in this program; a terminate call must not show
// the C runtime's dialog
static void EmptyTerminateHandler() {
}

static void StartGdiplus() {
    Gdiplus::GdiplusStartupInput input;
    // its background thread is replaced by the notification hook below
    input.SuppressBackgroundThread = TRUE;
    Gdiplus::GdiplusStartup(&gGdiplusToken, &input, &gGdiplusOutput);
    if (gGdiplusOutput.NotificationHook) {
        gGdiplusOutput.NotificationHook(&gGdiplusHookToken);
    }
    StartGdiplusFontWarmUp();
    // the GDI+ fonts and the main thread's measuring graphics of the text
    // renderers, for the whole run
    InitFontCache();
}

void InitProcess() {
    // before any DLL is loaded: only the system folder serves DLLs, never the
    // program's folder or the current directory
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    RememberMainThreadId();
    std::set_terminate(EmptyTerminateHandler);
    LoadDynamicFunctions();
    PreloadDlls();
    EnableDataExecutionPrevention();
    setlocale(LC_ALL, "C");
    SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
    srand((unsigned)time(nullptr));

    InstallCrashHandler();

    OleInitialize(nullptr);
    InitAllCommonControls();
    StartGdiplus();
    uitask::Initialize();
    // A program started from the desktop often has its output on the null
    // device: a flushed write per line would cost the scrolling and painting
    // paths a system call for every line they log, for nobody.
    gLogToStdout = !IsDebuggerPresent() && !IsNullDevice(GetStdHandle(STD_OUTPUT_HANDLE));
}

void ShutdownGdiplusAndOle() {
    // its fonts and graphics are GDI+ objects: they go before GDI+ does
    DestroyFontCache();
    if (gGdiplusOutput.NotificationUnhook) {
        gGdiplusOutput.NotificationUnhook(gGdiplusHookToken);
    }
    Gdiplus::GdiplusShutdown(gGdiplusToken);
    OleUninitialize();
}
