// Parking a runaway thread: one looping in the program's own code is
// suspended for good, but never one holding a lock the rest of the process
// takes; that one goes on running.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "base/BaseUtil.h"
#include "base/ThreadPark.h"

namespace thread_park_test {

struct Runaway {
    std::atomic<bool> stop{false};
    std::atomic<u64> rounds{0};
    CRITICAL_SECTION* holds = nullptr;
};

DWORD WINAPI RunAway(void* data) {
    auto r = (Runaway*)data;
    if (r->holds) {
        EnterCriticalSection(r->holds);
    }
    while (!r->stop) {
        r->rounds++;
    }
    if (r->holds) {
        LeaveCriticalSection(r->holds);
    }
    return 0;
}

// whether the thread's loop goes on for a moment
bool StillRuns(Runaway& r) {
    u64 before = r.rounds;
    for (int i = 0; i < 200 && r.rounds == before; i++) {
        Sleep(5);
    }
    return r.rounds != before;
}

} // namespace thread_park_test

TEST(ThreadPark, ParksOnlyAThreadInItsOwnCodeHoldingNoSharedLock) {
    using namespace thread_park_test;
    static CRITICAL_SECTION sharedLock;
    static bool registered = false;
    if (!registered) {
        InitializeCriticalSection(&sharedLock);
        RegisterParkBlockingLock(&sharedLock);
        registered = true;
    }
    struct {
        const char* what;
        CRITICAL_SECTION* holds;
        ParkResult expected;
    } cases[] = {
        {"looping in its own code", nullptr, ParkResult::Parked},
        {"looping with a shared lock held", &sharedLock, ParkResult::NotNow},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Runaway r;
        r.holds = c.holds;
        HANDLE t = CreateThread(nullptr, 0, RunAway, &r, 0, nullptr);
        ASSERT_NE(nullptr, t);
        ASSERT_TRUE(StillRuns(r));
        ParkResult res = ParkResult::Failed;
        // a loop that calls nothing may still be caught in the system now
        // and then (where its time slice ended): a few tries
        for (int i = 0; i < 20 && res != ParkResult::Parked; i++) {
            res = TryParkThread(t);
        }
        EXPECT_EQ(c.expected, res);
        if (res == ParkResult::Parked) {
            EXPECT_FALSE(StillRuns(r)) << "parked, yet it runs";
            ResumeThread(t);
        } else {
            EXPECT_TRUE(StillRuns(r));
        }
        r.stop = true;
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 5000));
        CloseHandle(t);
    }
}
