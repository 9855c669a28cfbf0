// Pages the library never finishes drawing (damaged files that make it loop
// inside one call, looking at no abort), in a real Tessary.exe: once the
// page's render is given up, and again once its tab is closed, the process
// uses next to no CPU, and the frame answers all the while.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "../TestFixtures.h"
#include "../TypedKeys.h"
#include "../WindowAnswer.h"
#include "ViewerProcess.h"

// named: the window tests are built in batches of several files
namespace abandoned_render_process {

// a frame that takes longer than this to answer a message is frozen
constexpr DWORD kAnswerMs = kFrozenWindowMs;
// the render is aborted (by a zoom) and given up 2 s later; a busy machine
// may take longer to get there
constexpr DWORD kGiveUpMs = 30000;
// what is given up costs nothing within this long
constexpr DWORD kSettleMs = 5000;
// "nothing": less than kIdleCpuMs of the process's CPU in kIdleSpanMs (the
// frame answers the test's questions meanwhile); a looping thread takes all of it
constexpr DWORD kIdleSpanMs = 2000;
constexpr ULONGLONG kIdleCpuMs = 400;

ULONGLONG FileTimeMs(FILETIME f) {
    return (((ULONGLONG)f.dwHighDateTime << 32) | f.dwLowDateTime) / 10000;
}

// The CPU time of the process's live threads. (Wine's GetProcessTimes of
// another process leaves out most of what its threads use; the threads'
// own times are right on both.)
ULONGLONG ProcessCpuMs(DWORD processId) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) {
        return 0;
    }
    ULONGLONG ms = 0;
    THREADENTRY32 te{sizeof(te)};
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
        if (te.th32OwnerProcessID != processId) {
            continue;
        }
        HANDLE t = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, te.th32ThreadID);
        FILETIME created, exited, kernel, user;
        if (t && GetThreadTimes(t, &created, &exited, &kernel, &user)) {
            ms += FileTimeMs(kernel) + FileTimeMs(user);
        }
        if (t) {
            CloseHandle(t);
        }
    }
    CloseHandle(snap);
    return ms;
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

// The viewer's frame, asked every 50 ms while the test waits, and its CPU.
struct WatchedViewer {
    ViewerProcess& viewer;
    HWND frame;
    AnswerGauge gauge;
    int unanswered = 0;
    WindowAnswer slowest;

    WatchedViewer(ViewerProcess& viewer, HWND frame) : viewer(viewer), frame(frame), gauge(frame) {
    }
    void Ask() {
        WindowAnswer a = gauge.Ask(frame);
        if (!a.answered || a.blamedMs >= kAnswerMs) {
            unanswered++;
            slowest = Slower(slowest, a);
        }
    }
    // waits up to ms for done, asking the frame meanwhile
    template <typename Done>
    bool WaitFor(Done done, DWORD ms) {
        DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > ms) {
                return false;
            }
            Ask();
            Sleep(50);
        }
        return true;
    }
    // true once the process used less than kIdleCpuMs in a span of
    // kIdleSpanMs that starts within kSettleMs from now; the CPU of the
    // last span seen goes to lastCpuMs
    bool FallsIdle(ULONGLONG* lastCpuMs) {
        struct Sample {
            DWORD at;
            ULONGLONG cpu;
        };
        std::vector<Sample> samples;
        DWORD start = GetTickCount();
        while (GetTickCount() - start <= kSettleMs + kIdleSpanMs) {
            Sample now{GetTickCount(), ProcessCpuMs(viewer.pi.dwProcessId)};
            for (const Sample& s : samples) {
                if (now.at - s.at >= kIdleSpanMs && now.at - s.at < kIdleSpanMs + 200) {
                    // (a thread that ended takes its time with it)
                    *lastCpuMs = now.cpu > s.cpu ? now.cpu - s.cpu : 0;
                    if (*lastCpuMs < kIdleCpuMs) {
                        return true;
                    }
                }
            }
            samples.push_back(now);
            Ask();
            Sleep(100);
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
        ULONGLONG cpuMs = 0;
        EXPECT_TRUE(watched.FallsIdle(&cpuMs)) << "the given-up render still runs: " << cpuMs << " ms of CPU in "
                                               << kIdleSpanMs << " ms; its log:\n"
                                               << viewer.ReadLog();

        SetForegroundWindow(frame);
        Type({VK_CONTROL, 'W'});
        EXPECT_TRUE(watched.FallsIdle(&cpuMs)) << "with the tab closed: " << cpuMs << " ms of CPU in "
                                               << kIdleSpanMs << " ms";
        EXPECT_EQ(0, watched.unanswered) << "the frame stopped answering: " << watched.slowest.Describe();

        DWORD start = GetTickCount();
        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(viewer.WaitForExit(&exitCode)) << "the process did not end; its log:\n" << viewer.ReadLog();
        EXPECT_LT(GetTickCount() - start, 5000u);
        EXPECT_EQ(0u, exitCode);
    }
}
