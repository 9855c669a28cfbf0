// The document of a MuPDF engine held on a thread of its own as a render of
// its pages holds it (the page records, then the document lock): what the
// UI thread does meanwhile must not wait for it.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>

#include "../WindowAnswer.h"
#include "UiTestUtil.h"
#include "engines/EngineMupdf.h"
#include "ui/find/FindStatus.h"

// a guard against a hung test, never a timing assertion
constexpr DWORD kHoldLimitMs = 120000;
// An action that waits for the held document waits until the hold ends, at
// kHoldLimitMs at the latest: one done within a quarter of that did not
// wait for it, while a busy machine may take over a second for the action
// itself.
constexpr DWORD kDidNotWaitForTheHoldMs = kHoldLimitMs / 4;

// Held from construction until letGo() holds (asked on the holding thread)
// or kHoldLimitMs have passed; the destructor waits for the release.
class HeldDocument {
  public:
    HeldDocument(EngineMupdf* engine, std::function<bool()> letGo) : engine(engine), letGo(letGo) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(held, kHoldLimitMs);
    }
    // Held from the moment startWhen() holds, which the holding thread asks
    // without a pause, so that the hold comes before what another thread
    // starts then; this thread goes on meanwhile (WaitUntilHeld waits).
    HeldDocument(EngineMupdf* engine, std::function<bool()> startWhen, std::function<bool()> letGo)
        : engine(engine), letGo(letGo), startWhen(startWhen) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    bool WaitUntilHeld() {
        return WaitForSingleObject(held, kHoldLimitMs) == WAIT_OBJECT_0;
    }
    ~HeldDocument() {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(held);
    }

  private:
    static DWORD WINAPI Run(void* p) {
        auto* self = (HeldDocument*)p;
        for (DWORD start = GetTickCount(); self->startWhen && !self->startWhen(); Sleep(0)) {
            if (GetTickCount() - start > kHoldLimitMs) {
                return 0;
            }
        }
        EnterCriticalSection(&self->engine->pagesLock);
        EnterCriticalSection(self->engine->docLock);
        SetEvent(self->held);
        DWORD start = GetTickCount();
        while (!self->letGo() && GetTickCount() - start < kHoldLimitMs) {
            Sleep(5);
        }
        LeaveCriticalSection(self->engine->docLock);
        LeaveCriticalSection(&self->engine->pagesLock);
        return 0;
    }
    EngineMupdf* engine;
    std::function<bool()> letGo;
    std::function<bool()> startWhen;
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
};

// the longest a window may take to answer while its document is held
constexpr DWORD kAnswerWithinMs = kFrozenWindowMs;

// Asks a window of this thread whether it answers: WM_NULL sent from a
// thread of its own, answered only when this thread pumps messages, so an
// action of this thread that waits for a lock leaves it unanswered. Start it
// before the action; Answered() then pumps until the answer or the time-out.
class NullProbe {
  public:
    explicit NullProbe(HWND hwnd) : hwnd(hwnd) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~NullProbe() {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    bool Answered() {
        PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; });
        return answered;
    }

  private:
    // a machine too busy to run anything is not the window's fault
    static DWORD WINAPI Run(void* p) {
        auto* self = (NullProbe*)p;
        WindowAnswer a = AnswerGauge(self->hwnd).Ask(self->hwnd);
        self->answered = a.answered && a.blamedMs < kAnswerWithinMs;
        if (!self->answered) {
            printf("NullProbe: %s\n", a.Describe().c_str());
        }
        return 0;
    }
    HWND hwnd;
    HANDLE thread = nullptr;
    volatile bool answered = false;
};

// The page a search reports it is at ("Searching 7 of 40..."), 0 before
// its first report: a search waiting for a held document stays at one.
inline int SearchedPage(MainWindow* win) {
    const char* s = FindStatusText(win);
    int page = 0;
    int total = 0;
    if (!s || sscanf(s, "Searching %d of %d", &page, &total) != 2) {
        return 0;
    }
    return page;
}

// A visible notice over the canvas whose text starts with prefix and ends
// with suffix, found without asking the canvas's thread (which may be the
// one waiting).
inline bool CanvasNoticeShown(HWND canvas, const WCHAR* prefix, const WCHAR* suffix) {
    struct Want {
        const WCHAR* prefix;
        const WCHAR* suffix;
        bool found;
    } want{prefix, suffix, false};
    EnumChildWindows(
        canvas,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* w = (Want*)lp;
            WCHAR text[512] = {};
            InternalGetWindowText(hwnd, text, dimof(text));
            size_t n = wcslen(text);
            size_t np = wcslen(w->prefix);
            size_t ns = wcslen(w->suffix);
            bool match = n >= np + ns && wcsncmp(text, w->prefix, np) == 0 && wcscmp(text + n - ns, w->suffix) == 0;
            if (match && IsWindowVisible(hwnd)) {
                w->found = true;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&want);
    return want.found;
}

// "Saving <file> ..." while a save waits for its document
inline bool SavingNoticeShown(HWND canvas) {
    return CanvasNoticeShown(canvas, L"Saving ", L" ...");
}

// the bytes of the file at path, empty when it cannot be read
inline std::string FileText(const std::string& path) {
    std::string s;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) {
            s.append(buf, n);
        }
        fclose(f);
    }
    return s;
}
