// Starts Tessary.exe on a document and measures, from process start: the
// frame window visible, and the first page painted (the property the canvas
// sets on the frame). Then the peak memory of the viewer, and its close.
//
// Usage: startup_bench.exe TESSARY.EXE [DOCUMENT] [RUNS]
// Without a document only the empty frame is timed.
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

// what the viewer names its frame and sets once a page is on screen
static const wchar_t* kFrameClass = L"TESSARY_FRAME";
static const wchar_t* kPaintedProp = L"TessaryPagePainted";
static const DWORD kTimeoutMs = 120000;

struct Find {
    DWORD pid;
    HWND hwnd;
};

static BOOL CALLBACK FindFrame(HWND hwnd, LPARAM lp) {
    auto* f = (Find*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (pid == f->pid && wcscmp(cls, kFrameClass) == 0 && IsWindowVisible(hwnd)) {
        f->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

static double Ms(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER freq) {
    return (double)(b.QuadPart - a.QuadPart) * 1000.0 / (double)freq.QuadPart;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: startup_bench TESSARY.EXE [DOCUMENT] [RUNS]\n");
        return 2;
    }
    const wchar_t* exe = argv[1];
    const wchar_t* doc = argc > 2 && argv[2][0] ? argv[2] : nullptr;
    int runs = argc > 3 ? _wtoi(argv[3]) : 3;
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    std::vector<double> frameMs, pageMs;
    SIZE_T peakWs = 0, peakPriv = 0;
    for (int run = 0; run < runs; run++) {
        std::wstring cmd = L"\"" + std::wstring(exe) + L"\"";
        if (doc) {
            cmd += L" \"" + std::wstring(doc) + L"\"";
        }
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        LARGE_INTEGER t0, t1 = {}, t2 = {};
        QueryPerformanceCounter(&t0);
        if (!CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            fprintf(stderr, "cannot start the viewer: %lu\n", GetLastError());
            return 1;
        }
        Find f{pi.dwProcessId, nullptr};
        DWORD start = GetTickCount();
        bool painted = false;
        while (GetTickCount() - start < kTimeoutMs) {
            if (!f.hwnd) {
                EnumWindows(FindFrame, (LPARAM)&f);
                if (f.hwnd) {
                    QueryPerformanceCounter(&t1);
                }
            }
            if (f.hwnd && (!doc || GetPropW(f.hwnd, kPaintedProp))) {
                QueryPerformanceCounter(&t2);
                painted = true;
                break;
            }
            Sleep(1);
        }
        if (!painted) {
            fprintf(stderr, "run %d: no painted page within %lu ms\n", run, kTimeoutMs);
            TerminateProcess(pi.hProcess, 1);
            return 1;
        }
        PROCESS_MEMORY_COUNTERS_EX pmc = {sizeof(pmc)};
        if (GetProcessMemoryInfo(pi.hProcess, (PROCESS_MEMORY_COUNTERS*)&pmc, sizeof(pmc))) {
            peakWs = std::max(peakWs, pmc.PeakWorkingSetSize);
            peakPriv = std::max(peakPriv, pmc.PeakPagefileUsage);
        }
        frameMs.push_back(Ms(t0, t1, freq));
        pageMs.push_back(Ms(t0, t2, freq));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 1);
        }
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    std::sort(frameMs.begin(), frameMs.end());
    std::sort(pageMs.begin(), pageMs.end());
    printf("runs: %d\n", runs);
    printf("frame visible: median %.1f ms (min %.1f)\n", frameMs[runs / 2], frameMs[0]);
    if (doc) {
        printf("first page painted: median %.1f ms (min %.1f)\n", pageMs[runs / 2], pageMs[0]);
    }
    printf("peak working set: %.1f MB, peak private bytes: %.1f MB\n", peakWs / 1048576.0, peakPriv / 1048576.0);
    return 0;
}
