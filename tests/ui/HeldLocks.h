// Locks held on a thread of their own, as a render holds an engine's locks
// while it loads or draws a page: what the UI thread does meanwhile must
// not wait for them (or only briefly).
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

// a guard against a hung test, never a timing assertion
constexpr DWORD kLocksHoldLimitMs = 120000;

// Takes the locks in order at construction and holds them until letGo()
// holds (asked on the holding thread) or kLocksHoldLimitMs have passed; the
// destructor waits for the release.
class HeldLocks {
  public:
    HeldLocks(std::vector<CRITICAL_SECTION*> locks, std::function<bool()> letGo) : locks(locks), letGo(letGo) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(held, kLocksHoldLimitMs);
    }
    ~HeldLocks() {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(held);
    }
    // whether the locks were let go of
    bool Released() const {
        return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    }

  private:
    static DWORD WINAPI Run(void* p) {
        auto* self = (HeldLocks*)p;
        for (CRITICAL_SECTION* cs : self->locks) {
            EnterCriticalSection(cs);
        }
        SetEvent(self->held);
        DWORD start = GetTickCount();
        while (!self->letGo() && GetTickCount() - start < kLocksHoldLimitMs) {
            Sleep(2);
        }
        for (auto it = self->locks.rbegin(); it != self->locks.rend(); ++it) {
            LeaveCriticalSection(*it);
        }
        return 0;
    }
    std::vector<CRITICAL_SECTION*> locks;
    std::function<bool()> letGo;
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
};
