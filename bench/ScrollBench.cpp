// Scrolls the viewer's real window and measures what the user sees:
//  - frames per second: scroll steps sent to the canvas one after the other,
//    each on screen (the canvas's area of the screen changed) before the
//    next, and the time each step took to reach the screen;
//  - time until sharp after a jump: the canvas area of the screen is read
//    back until it stops changing; the last change is the moment the last
//    page tile replaced its stand-in;
//  - private bytes sampled over the whole run (flat or growing).
// The viewer runs on a document at fit width, continuous, in a frame moved
// to fill a 1920x1080 screen, with its own settings folder, emptied first.
//
// Usage: scroll_bench.exe TESSARY.EXE DOCUMENT PAGE_COUNT [SECONDS_PER_MODE] [JUMPS]
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ViewerProcess.h"

static const DWORD kStartTimeoutMs = 120000;
// the screen must hold still this long before the view counts as settled
static const double kSettledMs = 1500;
static const double kSettleTimeoutMs = 60000;

// the toolbar's page box: the frame's only numbers-only edit
static BOOL CALLBACK FindPageBox(HWND hwnd, LPARAM lp) {
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (_wcsicmp(cls, L"Edit") == 0 && (GetWindowLongW(hwnd, GWL_STYLE) & ES_NUMBER)) {
        *(HWND*)lp = hwnd;
        return FALSE;
    }
    return TRUE;
}

static LARGE_INTEGER gFreq;

static double NowMs() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)gFreq.QuadPart;
}

static double PrivateMb(HANDLE process) {
    PROCESS_MEMORY_COUNTERS_EX pmc = {sizeof(pmc)};
    GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS*)&pmc, sizeof(pmc));
    // the commit charge: what Wine fills in for private bytes
    return pmc.PagefileUsage / 1048576.0;
}

// Reads bands of the canvas's area of the screen back and hashes them. The
// whole area takes Wine about 100 ms to read; three bands across the middle
// a few ms, and a page's stand-in and its rendering differ in every band.
class ScreenProbe {
  public:
    static constexpr int kBands = 3;
    static constexpr int kBandDy = 48;

    explicit ScreenProbe(HWND canvas) {
        RECT rc;
        GetClientRect(canvas, &rc);
        MapWindowPoints(canvas, nullptr, (POINT*)&rc, 2);
        area = rc;
        screen = GetDC(nullptr);
        mem = CreateCompatibleDC(screen);
        BITMAPINFO bmi = {};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), Dx(), -kBandDy * kBands, 1, 32, BI_RGB};
        bmp = CreateDIBSection(mem, &bmi, DIB_RGB_COLORS, (void**)&bits, nullptr, 0);
        SelectObject(mem, bmp);
    }
    ~ScreenProbe() {
        DeleteDC(mem);
        DeleteObject(bmp);
        ReleaseDC(nullptr, screen);
    }
    int Dx() const { return area.right - area.left; }
    int Dy() const { return area.bottom - area.top; }
    unsigned long long Hash() {
        for (int b = 0; b < kBands; b++) {
            int y = area.top + Dy() * (b + 1) / (kBands + 1) - kBandDy / 2;
            BitBlt(mem, 0, b * kBandDy, Dx(), kBandDy, screen, area.left, y, SRCCOPY);
        }
        GdiFlush();
        unsigned long long h = 1469598103934665603ull;
        size_t n = (size_t)Dx() * kBandDy * kBands;
        for (size_t i = 0; i < n; i++) {
            h = (h ^ bits[i]) * 1099511628211ull;
        }
        return h;
    }

  private:
    RECT area;
    HDC screen;
    HDC mem;
    HBITMAP bmp;
    unsigned* bits = nullptr;
};

// Milliseconds from `start` to the last change of the screen, once it has
// held still for kSettledMs; -1 when it never settles. Without a change the
// first read is the bound: the view was sharp by then.
static double TimeToSettled(ScreenProbe& probe, double start) {
    unsigned long long last = probe.Hash();
    double lastChange = NowMs();
    while (NowMs() - start < kSettleTimeoutMs) {
        Sleep(1);
        unsigned long long h = probe.Hash();
        double now = NowMs();
        if (h != last) {
            last = h;
            lastChange = now;
        } else if (now - lastChange >= kSettledMs) {
            return lastChange - start;
        }
    }
    return -1;
}

static void PrintStats(const char* what, std::vector<double> v) {
    if (v.empty()) {
        printf("%s: none\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    printf("%s: median %.1f ms, p95 %.1f ms, worst %.1f ms (%zu)\n", what, v[v.size() / 2],
           v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back(), v.size());
}

static const UINT kRepaintNow = RDW_INVALIDATE | RDW_UPDATENOW;

// Steps of a screen from the top before the view starts over there: less
// than the shortest benchmark document holds, so every step really scrolls
// (another process cannot read the scroll position to find the end).
static const int kPageStepsBeforeTop = 60;

// One scroll step and the viewer's own repaint of it, seen on the screen:
// the milliseconds until the canvas's bands changed, or -1 when they did
// not within a second (a step at the end of the document, or between two
// identical stand-ins). The viewer's repaint is posted, so nothing it
// answers tells when the step is on screen; the screen does.
static double StepUntilOnScreen(HWND canvas, ScreenProbe& probe, WPARAM code) {
    unsigned long long before = probe.Hash();
    double t = NowMs();
    SendMessageW(canvas, WM_VSCROLL, code, 0);
    while (NowMs() - t < 1000) {
        if (probe.Hash() != before) {
            double ms = NowMs() - t;
            // the rest of the paint, if any, before the next step
            DWORD_PTR res;
            SendMessageTimeoutW(canvas, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &res);
            return ms;
        }
    }
    return -1;
}

// Scroll steps one after the other, each on screen before the next.
static void ScrollFor(HWND canvas, HANDLE process, ScreenProbe& probe, WPARAM code, const char* name,
                      double seconds, std::vector<double>* memSamples) {
    std::vector<double> frameMs;
    int unseen = 0;
    double start = NowMs();
    double nextSample = start;
    for (int step = 1; NowMs() - start < seconds * 1000; step++) {
        double ms = StepUntilOnScreen(canvas, probe, code);
        if (ms >= 0) {
            frameMs.push_back(ms);
        } else {
            unseen++;
        }
        if (code == SB_PAGEDOWN && step % kPageStepsBeforeTop == 0) {
            SendMessageW(canvas, WM_VSCROLL, SB_TOP, 0);
        }
        if (NowMs() >= nextSample) {
            memSamples->push_back(PrivateMb(process));
            nextSample += 1000;
        }
    }
    double elapsed = NowMs() - start;
    printf("scroll by %s: %zu frames in %.1f s = %.1f frames/s\n", name, frameMs.size(), elapsed / 1000,
           frameMs.size() * 1000.0 / elapsed);
    if (unseen) {
        printf("  steps that did not change the screen within a second: %d\n", unseen);
    }
    PrintStats("  frame time", frameMs);
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: scroll_bench TESSARY.EXE DOCUMENT PAGE_COUNT [SECONDS_PER_MODE] [JUMPS]\n");
        return 2;
    }
    QueryPerformanceFrequency(&gFreq);
    int pageCount = _wtoi(argv[3]);
    double seconds = argc > 4 ? _wtof(argv[4]) : 10;
    int jumps = argc > 5 ? _wtoi(argv[5]) : 6;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring appdata = std::wstring(tmp) + L"tessary-scroll-bench";
    CreateDirectoryW(appdata.c_str(), nullptr);
    // no settings: no earlier session restored, no earlier view state
    DeleteFileW((appdata + L"\\Tessary-settings.txt").c_str());
    std::wstring cmd = L"\"" + std::wstring(argv[1]) + L"\" -appdata \"" + appdata +
                       L"\" -zoom \"fit width\" -view continuous \"" + argv[2] + L"\"";
    STARTUPINFOW si = QuietStartup();
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(argv[1], cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "cannot start the viewer: %lu\n", GetLastError());
        return 1;
    }
    HWND frame = nullptr;
    double start = NowMs();
    while (NowMs() - start < kStartTimeoutMs && !(frame && GetPropW(frame, kViewerPaintedProp))) {
        if (!frame) {
            frame = FindProcessWindow(pi.dwProcessId, kViewerFrameClass);
        }
        Sleep(5);
    }
    HWND canvas = frame ? FindProcessWindow(pi.dwProcessId, kViewerCanvasClass, frame) : nullptr;
    if (!canvas) {
        fprintf(stderr, "no painted page within %lu ms\n", kStartTimeoutMs);
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    SetWindowPos(frame, nullptr, 0, 0, 1920, 1080, SWP_NOZORDER);
    std::vector<double> mem;
    mem.push_back(PrivateMb(pi.hProcess));
    {
        ScreenProbe probe(canvas);
        printf("canvas %d x %d\n", probe.Dx(), probe.Dy());
        printf("first view settled after resize: %.0f ms\n", TimeToSettled(probe, NowMs()));
        mem.push_back(PrivateMb(pi.hProcess));
        ScrollFor(canvas, pi.hProcess, probe, SB_LINEDOWN, "lines", seconds, &mem);
        ScrollFor(canvas, pi.hProcess, probe, SB_PAGEDOWN, "pages", seconds, &mem);
        // a jump: the page box takes a page number and Enter, as a user
        // types it. Targets spread over the document, visited from both
        // ends inwards so that no two in a row are near each other.
        HWND pageBox = nullptr;
        EnumChildWindows(frame, FindPageBox, (LPARAM)&pageBox);
        std::vector<double> sharpMs;
        for (int j = 0; pageBox && j < jumps; j++) {
            int slot = j % 2 ? j / 2 : jumps - 1 - j / 2;
            int page = 1 + (int)((slot + 0.5) * pageCount / jumps);
            SendMessageW(pageBox, WM_SETTEXT, 0, (LPARAM)std::to_wstring(page).c_str());
            double t = NowMs();
            SendMessageW(pageBox, WM_CHAR, VK_RETURN, 0);
            RedrawWindow(canvas, nullptr, nullptr, kRepaintNow);
            double firstPaint = NowMs() - t;
            double sharp = TimeToSettled(probe, t);
            printf("jump to page %d: first paint %.1f ms, sharp %.0f ms\n", page, firstPaint, sharp);
            if (sharp >= 0) {
                sharpMs.push_back(sharp);
            }
            mem.push_back(PrivateMb(pi.hProcess));
        }
        PrintStats("time until sharp after a jump", sharpMs);
    }
    auto mx = *std::max_element(mem.begin(), mem.end());
    printf("private bytes: start %.1f MB, after first view %.1f MB, end %.1f MB, max %.1f MB (%zu samples)\n",
           mem.front(), mem[1], mem.back(), mx, mem.size());
    printf("private bytes samples (MB):");
    for (double m : mem) {
        printf(" %.0f", m);
    }
    printf("\n");
    PostMessageW(frame, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return 0;
}
