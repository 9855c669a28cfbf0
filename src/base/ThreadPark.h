// Stopping a thread that runs away for good (a library looping inside a
// call that never looks at its abort) without ending it: the thread is
// suspended, at a moment when it holds nothing the rest of the process
// waits for, and stays so until the process ends.
#pragma once

// How a try to park a thread went.
enum class ParkResult {
    // the thread is suspended for good
    Parked,
    // it was at a point where it may hold a lock others need (inside the
    // system, or holding one of the registered locks): left running, to be
    // tried again later
    NotNow,
    // the thread could not be suspended or inspected
    Failed,
};

// Registers a critical section that threads other than its holder take
// (the log's, the allocators', the font tables'): a thread that holds one is
// never parked. cs lives as long as the process. At most kMaxParkLocks.
constexpr int kMaxParkLocks = 16;
void RegisterParkBlockingLock(CRITICAL_SECTION* cs);

// Suspends thread (a handle with THREAD_SUSPEND_RESUME and
// THREAD_GET_CONTEXT access) when its instruction pointer is in the
// program's own code, not the system's (whose heap and loader locks the
// whole process needs), and it holds no registered lock. Otherwise the
// thread goes on as before.
ParkResult TryParkThread(HANDLE thread);
