// Program entry of the viewer: the run's order lives in app/startup; this
// file only connects it to the frame windows.
#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/SysInfo.h"
#include "base/WinUtil.h"
#include "app/startup/Flags.h"
#include "app/startup/StartupRun.h"
#include "app/startup/StartupWindows.h"

namespace {

constexpr const WCHAR* kFrameClass = L"TESSARY_FRAME";

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Plain frames until the main window takes over: one frame per document,
// titled with its file name.
class PlainFrames : public StartupWindows {
  public:
    HWND first = nullptr;

    void RegisterWindowClasses() override {
        WNDCLASSEXW wc{};
        FillWndClassEx(wc, kFrameClass, FrameProc);
        wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
        if (!RegisterClassExW(&wc)) {
            LogLastError();
        }
    }
    HWND Frame(const char* title) {
        HWND hwnd = CreateWindowExW(0, kFrameClass, ToWStrTemp(title), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                    CW_USEDEFAULT, 800, 600, nullptr, nullptr, GetInstance(), nullptr);
        if (!hwnd) {
            LogLastError();
        } else {
            ShowWindow(hwnd, SW_SHOW);
            first = first ? first : hwnd;
        }
        return hwnd;
    }
    HWND LoadOnStartup(const char* path, Flags&, bool) override {
        if (!file::Exists(path)) {
            logf("LoadDocument: failed to load '%s'\n", path);
            return nullptr;
        }
        return Frame(path::GetBaseNameNoFree(path));
    }
    HWND CreateEmptyFrame() override {
        return Frame("Tessary");
    }
    HWND FirstFrame() override {
        return IsWindow(first) ? first : nullptr;
    }
};

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    static Flags flags;
    int exitCode = 0;
    bool shutdown = false;
    if (!PrepareRun(flags, &exitCode, &shutdown)) {
        if (shutdown) {
            return EndRunWithShutdown(flags, exitCode);
        }
        EndRun(flags, exitCode);
    }
    PlainFrames windows;
    EndRun(flags, RunWithWindows(flags, windows));
}
