// The frame of a real Tessary.exe, asked every 50 ms while a test waits for
// something the program does: whether it answered throughout, and its
// slowest answer when it did not.
#pragma once

#include <windows.h>

#include "../WindowAnswer.h"

struct WatchedFrame {
    HWND frame;
    AnswerGauge gauge;
    // answers that took kFrozenWindowMs or more, or never came
    int unanswered = 0;
    WindowAnswer slowest;

    explicit WatchedFrame(HWND frame) : frame(frame), gauge(frame) {
    }
    void Ask() {
        WindowAnswer a = gauge.Ask(frame);
        if (!a.answered || a.blamedMs >= kFrozenWindowMs) {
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
};
