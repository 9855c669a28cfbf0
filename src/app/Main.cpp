// Program entry of the viewer: the run's order lives in app/startup; this
// file only connects it to the frame windows of src/ui.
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
#include "ui/ViewerUi.h"

namespace {

// the frame windows of the window side, as start-up sees them
class ViewerWindows : public StartupWindows {
  public:
    void RegisterWindowClasses() override {
        if (!InitializeViewerUi()) {
            LogLastError();
        }
    }
    HWND LoadOnStartup(const char* path, Flags&, bool) override {
        return OpenDocumentInFrame(path);
    }
    HWND CreateEmptyFrame() override {
        return ::CreateEmptyFrame();
    }
    HWND FirstFrame() override {
        return ::FirstFrame();
    }
    int TabCount(HWND hwnd) override {
        return FrameTabCount(hwnd);
    }
    void SelectTab(HWND hwnd, int idx, bool) override {
        SelectFrameTab(hwnd, idx);
    }
    HWND SelectTabShowingFile(const char* path) override {
        return ::SelectTabShowingFile(path);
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
    ViewerWindows windows;
    EndRun(flags, RunWithWindows(flags, windows));
}
