// Pages the library never finishes drawing (damaged files that make it loop
// inside one call, looking at no abort), in a real Tessary.exe: once the
// page's render is given up, the thread stuck in it stops using CPU (it is
// parked), and stays stopped once its tab is closed; the frame answers all
// the while. The thread's own CPU time says so, whatever else the machine
// runs: a spinning thread's grows, however busy the machine, a parked one's
// does not.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../TestFixtures.h"
#include "../TypedKeys.h"
#include "../WindowAnswer.h"
#include "ViewerProcess.h"
#include "WatchedFrame.h"

// named: the window tests are built in batches of several files
namespace abandoned_render_process {

// the render is aborted (by a zoom) and given up 2 s later; a busy machine
// may take longer to get there
constexpr DWORD kGiveUpMs = 30000;
// the thread given up on stops within this long
constexpr DWORD kSettleMs = 5000;
// "stopped": its CPU time does not grow in this long (a spinning thread
// gets some CPU within it on the busiest machine)
constexpr DWORD kStillSpanMs = 2000;

ULONGLONG FileTimeMs(FILETIME f) {
    return (((ULONGLONG)f.dwHighDateTime << 32) | f.dwLowDateTime) / 10000;
}

// the CPU time a thread used so far, user and kernel (Wine's GetProcessTimes
// of another process leaves out most of what its threads use; a thread's
// own times are right)
ULONGLONG ThreadCpuMs(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
        return 0;
    }
    return FileTimeMs(kernel) + FileTimeMs(user);
}

// the id of the render thread the log says was given up on, 0 when none
DWORD GivenUpThreadId(const std::string& log) {
    const char* marker = "ignored its abort for ";
    size_t at = log.find(marker);
    size_t on = at == std::string::npos ? at : log.find(" on render thread ", at);
    if (on == std::string::npos) {
        return 0;
    }
    return (DWORD)strtoul(log.c_str() + on + strlen(" on render thread "), nullptr, 10);
}

// the fixtures whose page never ends drawing
std::vector<std::string> SpinningFixtures() {
    std::vector<std::string> paths;
    std::string dir = FixturePath("spinning");
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        return paths;
    }
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            paths.push_back(dir + "\\" + fd.cFileName);
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return paths;
}

// The viewer's frame, asked while the test waits, and its CPU.
struct WatchedViewer : WatchedFrame {
    ViewerProcess& viewer;

    WatchedViewer(ViewerProcess& viewer, HWND frame) : WatchedFrame(frame), viewer(viewer) {
    }
    // true once the thread's CPU time stays the same for kStillSpanMs,
    // within kSettleMs from now; else *grewMs is what it used meanwhile
    bool FallsStill(HANDLE thread, ULONGLONG* grewMs) {
        DWORD start = GetTickCount();
        ULONGLONG startCpu = ThreadCpuMs(thread);
        DWORD spanStart = start;
        ULONGLONG spanCpu = startCpu;
        while (GetTickCount() - start <= kSettleMs + kStillSpanMs) {
            Ask();
            Sleep(100);
            ULONGLONG cpu = ThreadCpuMs(thread);
            *grewMs = cpu - startCpu;
            if (cpu != spanCpu) {
                spanStart = GetTickCount();
                spanCpu = cpu;
            } else if (GetTickCount() - spanStart >= kStillSpanMs) {
                return true;
            }
        }
        return false;
    }
};

} // namespace abandoned_render_process

TEST(AbandonedRenderProcess, APageGivenUpAndItsClosedTabCostNoCpuAndTheFrameAnswers) {
    using namespace abandoned_render_process;
    std::vector<std::string> fixtures = SpinningFixtures();
    ASSERT_FALSE(fixtures.empty()) << "no fixtures under " << FixturePath("spinning");
    for (const std::string& path : fixtures) {
        SCOPED_TRACE(path);
        ViewerProcess viewer(path, {}, L"-log");
        ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
        HWND frame = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (frame = FindProcessWindow(viewer.pi.dwProcessId, kFrameClassName)); }));
        WatchedViewer watched(viewer, frame);
        auto logHas = [&](const char* text) { return viewer.ReadLog().find(text) != std::string::npos; };
        ASSERT_TRUE(watched.WaitFor([&] { return logHas("LoadDocumentFinish:") || logHas("' into its tab in "); },
                                    kGiveUpMs))
            << viewer.ReadLog();
        ASSERT_TRUE(watched.WaitFor([&] { return logHas("RenderThread: page 1") || logHas("RenderCache::Render:"); },
                                    kGiveUpMs));

        // a user zooms in while the page draws: its render is aborted, and
        // given up when it goes on
        SetForegroundWindow(frame);
        Type({VK_CONTROL, VK_ADD});
        ASSERT_TRUE(watched.WaitFor([&] { return logHas("ignored its abort"); }, kGiveUpMs)) << viewer.ReadLog();
        DWORD threadId = GivenUpThreadId(viewer.ReadLog());
        ASSERT_NE(0u, threadId) << viewer.ReadLog();
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId);
        ASSERT_NE(nullptr, thread);
        ULONGLONG grewMs = 0;
        EXPECT_TRUE(watched.FallsStill(thread, &grewMs))
            << "the given-up render still runs: it used " << grewMs << " ms of CPU in "
            << kSettleMs + kStillSpanMs << " ms; the log:\n"
            << viewer.ReadLog();

        SetForegroundWindow(frame);
        Type({VK_CONTROL, 'W'});
        EXPECT_TRUE(watched.FallsStill(thread, &grewMs))
            << "with the tab closed, it used " << grewMs << " ms of CPU in " << kSettleMs + kStillSpanMs << " ms";
        CloseHandle(thread);
        EXPECT_EQ(0, watched.unanswered) << "the frame stopped answering: " << watched.slowest.Describe();

        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(viewer.WaitForExit(&exitCode)) << "the process did not end; its log:\n" << viewer.ReadLog();
        EXPECT_EQ(0u, exitCode);
    }
}
