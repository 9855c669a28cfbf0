// The document of a MuPDF engine held on a thread of its own as a render of
// its pages holds it (the page records, then the document lock): what the
// UI thread does meanwhile must not wait for it.
#pragma once

#include <windows.h>

#include <functional>

#include "engines/EngineMupdf.h"

// a guard against a hung test, never a timing assertion
constexpr DWORD kHoldLimitMs = 20000;

// Held from construction until letGo() holds (asked on the holding thread)
// or kHoldLimitMs have passed; the destructor waits for the release.
class HeldDocument {
  public:
    HeldDocument(EngineMupdf* engine, std::function<bool()> letGo) : engine(engine), letGo(letGo) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(held, kHoldLimitMs);
    }
    ~HeldDocument() {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(held);
    }

  private:
    static DWORD WINAPI Run(void* p) {
        auto* self = (HeldDocument*)p;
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
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
};
