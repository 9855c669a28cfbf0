// Starts Tessary.exe on a document and measures, from process start: the
// frame window visible, the frame responsive (its thread answers a message:
// the start-up steps that run on it before the message loop, such as the
// frame's first paint, are done), and the first page painted (the property the canvas
// sets on the frame). Then the peak memory of the viewer, and its close.
// The moments it sees also go to the debugger output, so that a Wine trace
// (WINEDEBUG=+timestamp,+debugstr,...) shows them on the viewer's own clock.
//
// Usage: startup_bench.exe [-log] TESSARY.EXE [DOCUMENT] [RUNS]
//        startup_bench.exe -exit RUNS PROGRAM.EXE [ARGS...]
// Each run starts with no settings (its own settings folder, emptied), so
// that no earlier session is restored and no earlier view state applies.
// Without a document only the empty frame is timed. With -log the viewer's
// own log comes through a pipe and each line is printed with the time since
// process start at which it arrived: where the viewer's time goes (the pipe
// costs a little, so the figures of such a run are a bit higher). With -exit, a program
// that does its work and ends (a reference renderer) is timed from process
// start to its end, the same way.
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ViewerProcess.h"

static const DWORD kTimeoutMs = 120000;

static double Ms(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER freq) {
    return (double)(b.QuadPart - a.QuadPart) * 1000.0 / (double)freq.QuadPart;
}

static void Mark(const char* what) {
    char s[128];
    snprintf(s, sizeof(s), "startup_bench: %s\n", what);
    OutputDebugStringA(s);
}

static std::wstring Quoted(const wchar_t* s) {
    return L"\"" + std::wstring(s) + L"\"";
}

// Reads the viewer's log from a pipe and stamps each line with the
// milliseconds since `t0` at which it arrived.
struct LogReader {
    HANDLE pipe = nullptr;
    LARGE_INTEGER t0{}, freq{};
    std::vector<std::pair<double, std::string>> lines;
};

static DWORD WINAPI ReadLog(void* arg) {
    auto* r = (LogReader*)arg;
    std::string pending;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(r->pipe, buf, sizeof(buf), &n, nullptr) && n > 0) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        double ms = (double)(now.QuadPart - r->t0.QuadPart) * 1000.0 / (double)r->freq.QuadPart;
        pending.append(buf, n);
        size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            r->lines.emplace_back(ms, line);
            pending.erase(0, eol + 1);
        }
    }
    return 0;
}

static void PrintMedian(const char* what, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    printf("%s: median %.1f ms (min %.1f, max %.1f)\n", what, ms[ms.size() / 2], ms.front(), ms.back());
}

// -exit RUNS PROGRAM [ARGS...]: process start to process end
static int TimeToExit(int argc, wchar_t** argv) {
    int runs = _wtoi(argv[2]);
    std::wstring cmd = Quoted(argv[3]);
    for (int i = 4; i < argc; i++) {
        cmd += L" " + Quoted(argv[i]);
    }
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    std::vector<double> ms;
    for (int run = 0; run < runs; run++) {
        STARTUPINFOW si = QuietStartup();
        PROCESS_INFORMATION pi = {};
        std::wstring line = cmd;
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        if (!CreateProcessW(argv[3], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            fprintf(stderr, "cannot start the program: %lu\n", GetLastError());
            return 1;
        }
        if (WaitForSingleObject(pi.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
            fprintf(stderr, "run %d: not done within %lu ms\n", run, kTimeoutMs);
            TerminateProcess(pi.hProcess, 1);
            return 1;
        }
        QueryPerformanceCounter(&t1);
        ms.push_back(Ms(t0, t1, freq));
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    printf("runs: %d\n", runs);
    PrintMedian("start to end", ms);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: startup_bench TESSARY.EXE [DOCUMENT] [RUNS]\n");
        return 2;
    }
    if (wcscmp(argv[1], L"-exit") == 0) {
        if (argc < 4) {
            fprintf(stderr, "usage: startup_bench -exit RUNS PROGRAM.EXE [ARGS...]\n");
            return 2;
        }
        return TimeToExit(argc, argv);
    }
    bool withLog = wcscmp(argv[1], L"-log") == 0;
    if (withLog) {
        argv++;
        argc--;
    }
    const wchar_t* exe = argv[1];
    const wchar_t* doc = argc > 2 && argv[2][0] ? argv[2] : nullptr;
    int runs = argc > 3 ? _wtoi(argv[3]) : 3;
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    std::vector<double> frameMs, responsiveMs, pageMs;
    SIZE_T peakWs = 0, peakPriv = 0;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring appdata = std::wstring(tmp) + L"tessary-startup-bench";
    CreateDirectoryW(appdata.c_str(), nullptr);
    for (int run = 0; run < runs; run++) {
        DeleteFileW((appdata + L"\\Tessary-settings.txt").c_str());
        std::wstring cmd = Quoted(exe) + L" -appdata " + Quoted(appdata.c_str());
        if (doc) {
            cmd += L" " + Quoted(doc);
        }
        STARTUPINFOW si = QuietStartup();
        PROCESS_INFORMATION pi = {};
        LARGE_INTEGER t0, t1 = {}, t2 = {}, t3 = {};
        LogReader log;
        HANDLE logWrite = nullptr, logThread = nullptr;
        if (withLog) {
            SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
            CreatePipe(&log.pipe, &logWrite, &sa, 1 << 20);
            SetHandleInformation(log.pipe, HANDLE_FLAG_INHERIT, 0);
            si.hStdOutput = si.hStdError = logWrite;
        }
        Mark("process start");
        QueryPerformanceCounter(&t0);
        if (!CreateProcessW(exe, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            fprintf(stderr, "cannot start the viewer: %lu\n", GetLastError());
            return 1;
        }
        if (withLog) {
            CloseHandle(logWrite);
            log.t0 = t0;
            QueryPerformanceFrequency(&log.freq);
            logThread = CreateThread(nullptr, 0, ReadLog, &log, 0, nullptr);
        }
        HWND frame = nullptr;
        DWORD start = GetTickCount();
        bool painted = false;
        while (GetTickCount() - start < kTimeoutMs) {
            if (!frame) {
                frame = FindProcessWindow(pi.dwProcessId, kViewerFrameClass);
                if (frame) {
                    QueryPerformanceCounter(&t1);
                    Mark("frame visible");
                    DWORD_PTR res;
                    SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, kTimeoutMs, &res);
                    QueryPerformanceCounter(&t3);
                    Mark("frame responsive");
                }
            }
            if (frame && (!doc || GetPropW(frame, kViewerPaintedProp))) {
                QueryPerformanceCounter(&t2);
                Mark("page painted");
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
        responsiveMs.push_back(Ms(t0, t3, freq));
        pageMs.push_back(Ms(t0, t2, freq));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 1);
        }
        if (logThread) {
            WaitForSingleObject(logThread, 5000);
            CloseHandle(logThread);
            CloseHandle(log.pipe);
            printf("run %d: the viewer's log, ms since process start (frame visible %.1f, page painted %.1f)\n",
                   run + 1, Ms(t0, t1, freq), Ms(t0, t2, freq));
            for (auto& [ms, line] : log.lines) {
                printf("%8.1f  %s\n", ms, line.c_str());
            }
        }
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    printf("runs: %d\n", runs);
    PrintMedian("frame visible", frameMs);
    PrintMedian("frame responsive", responsiveMs);
    if (doc) {
        PrintMedian("first page painted", pageMs);
    }
    printf("peak working set: %.1f MB, peak private bytes: %.1f MB\n", peakWs / 1048576.0, peakPriv / 1048576.0);
    return 0;
}
