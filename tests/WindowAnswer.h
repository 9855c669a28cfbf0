// How long a window keeps its user waiting, told apart from a machine too
// busy to run anything. A message sent to the window is timed on the wall
// clock; meanwhile a control thread that always wants to run measures the
// share of a core any thread got. The window's thread, the Wine server and
// the X server it waits for were all served at about that share, so the
// window is blamed for the wall time times that share: on a quiet machine
// (share 1) the wall time itself. The window thread's own CPU time is a
// floor. A window that really waits (a lock, a sleep) is caught as long as
// the machine gives a thread a fair part of a core: a 2 s wait counts 1 s
// at a share of one half. Thread times come in steps of 10 ms under Wine,
// well inside the bounds this serves.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

// the longest one question waits: longer than any bound it serves even
// on a starved machine, so that a window that never answers fails too
constexpr DWORD kAnswerAskLimitMs = 15000;
// A window that keeps its user waiting this long is frozen. Far above what
// a healthy window is blamed for on a machine loaded many times over (up to
// 1.6 s at a load of 80 on 8 cores), far below the freezes these tests
// guard against: a wait for a held document, a spinning page or a decode
// lasts as long as the hold (up to kAnswerAskLimitMs). How fast a window
// answers is measured by bench/hostile-window-sweep.sh, not by the tests.
constexpr DWORD kFrozenWindowMs = 5000;
// a control thread that got less than this share of a core counts as having
// had it (the share is an estimate; it never excuses everything)
constexpr double kMinCoreShare = 0.05;

struct WindowAnswer {
    bool answered = false;
    DWORD wallMs = 0;
    // what the window is to blame for
    DWORD blamedMs = 0;
    // the window thread's CPU time, and the share of a core a thread got
    DWORD workMs = 0;
    double coreShare = 1;

    std::string Describe() const {
        char buf[200];
        snprintf(buf, sizeof(buf), "%s after %lu ms on the wall clock, blamed for %lu ms (%lu ms of work, %.0f%% of a core)",
                 answered ? "answered" : "no answer", (unsigned long)wallMs, (unsigned long)blamedMs,
                 (unsigned long)workMs, coreShare * 100);
        return buf;
    }
};

// of two answers, the one the window is more to blame for
inline WindowAnswer Slower(const WindowAnswer& a, const WindowAnswer& b) {
    return b.blamedMs > a.blamedMs ? b : a;
}

// Times the answers of the windows of one thread (any process); asked from
// any thread but that one. The control thread spins only while a question
// waits.
class AnswerGauge {
  public:
    explicit AnswerGauge(HWND window) {
        DWORD tid = GetWindowThreadProcessId(window, nullptr);
        windowThread = tid ? OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, tid) : nullptr;
        wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        control = CreateThread(nullptr, 0, Spin, this, 0, nullptr);
    }
    ~AnswerGauge() {
        ended = true;
        SetEvent(wake);
        WaitForSingleObject(control, INFINITE);
        CloseHandle(control);
        CloseHandle(wake);
        if (windowThread) {
            CloseHandle(windowThread);
        }
    }
    AnswerGauge(const AnswerGauge&) = delete;
    AnswerGauge& operator=(const AnswerGauge&) = delete;

    // sends msg to hwnd (a window of the gauged thread) and waits for the
    // answer, at most timeoutMs
    WindowAnswer Ask(HWND hwnd, UINT msg = WM_NULL, WPARAM wp = 0, LPARAM lp = 0,
                     DWORD timeoutMs = kAnswerAskLimitMs) {
        spinning = true;
        SetEvent(wake);
        while (!spun) {
            SwitchToThread();
        }
        WindowAnswer a;
        ULONGLONG control0 = CpuMs(control);
        ULONGLONG work0 = CpuMs(windowThread);
        DWORD start = GetTickCount();
        DWORD_PTR res = 0;
        a.answered = SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_NORMAL, timeoutMs, &res) != 0;
        a.wallMs = GetTickCount() - start;
        ULONGLONG work = CpuMs(windowThread) - work0;
        ULONGLONG controlWork = CpuMs(control) - control0;
        ResetEvent(wake);
        spinning = false;
        while (spun) {
            SwitchToThread();
        }
        a.workMs = (DWORD)std::min<ULONGLONG>(work, a.wallMs);
        a.coreShare = a.wallMs ? std::clamp((double)controlWork / a.wallMs, kMinCoreShare, 1.0) : 1.0;
        // no answer in kAnswerAskLimitMs has no excuse
        a.blamedMs = a.answered ? std::max(a.workMs, (DWORD)(a.wallMs * a.coreShare)) : a.wallMs;
        return a;
    }

  private:
    static ULONGLONG CpuMs(HANDLE thread) {
        FILETIME created, exited, kernel, user;
        if (!thread || !GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
            return 0;
        }
        ULARGE_INTEGER k, u;
        k.LowPart = kernel.dwLowDateTime;
        k.HighPart = kernel.dwHighDateTime;
        u.LowPart = user.dwLowDateTime;
        u.HighPart = user.dwHighDateTime;
        return (k.QuadPart + u.QuadPart) / 10000;
    }
    // Plain arithmetic between checks of an atomic flag: a wait on an event
    // would be served by Wine's server and not count as this thread's time.
    static DWORD WINAPI Spin(void* p) {
        auto* self = (AnswerGauge*)p;
        volatile unsigned n = 0;
        while (!self->ended) {
            WaitForSingleObject(self->wake, INFINITE);
            self->spun = self->spinning.load();
            while (self->spinning && !self->ended) {
                for (int i = 0; i < 10000; i++) {
                    n = n + 1;
                }
            }
            self->spun = false;
        }
        return 0;
    }

    HANDLE windowThread = nullptr;
    HANDLE control = nullptr;
    HANDLE wake = nullptr;
    std::atomic<bool> spinning{false};
    std::atomic<bool> spun{false};
    std::atomic<bool> ended{false};
};
