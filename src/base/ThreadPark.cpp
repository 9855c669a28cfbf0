/*
 * Parks a runaway thread by suspending it first and judging it afterwards, because only a stopped
 * thread keeps its instruction pointer and its locks unchanged while they are examined.
 * TryParkThread resumes the thread on each path except success. The lock table is filled by
 * RegisterParkBlockingLock and scanned without entering the locks.
 */
#include "base/ThreadPark.h"

#include "base/Atomic.h"
#include "base/Log.h"

namespace {
CRITICAL_SECTION* gParkLocks[kMaxParkLocks] = {};
std::atomic<int> gParkLockCount{0};
} // namespace

void RegisterParkBlockingLock(CRITICAL_SECTION* cs) {
    // fetch_add hands each caller its own slot, so concurrent registrations never write the same
    // one.
    int i = gParkLockCount.fetch_add(1);
    if (ReportIf(i >= kMaxParkLocks)) {
        gParkLockCount = kMaxParkLocks;
        return;
    }
    gParkLocks[i] = cs;
}

// the program's own image: its code holds no lock of the system's
static bool IsInProgramImage(DWORD64 ip) {
    auto base = (const u8*)GetModuleHandleW(nullptr);
    auto dos = (const IMAGE_DOS_HEADER*)base;
    auto nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
    auto start = (DWORD64)(uintptr_t)base;
    return ip >= start && ip < start + nt->OptionalHeader.SizeOfImage;
}

static bool HoldsParkBlockingLock(DWORD threadId) {
    int n = std::min(gParkLockCount.load(), kMaxParkLocks);
    for (int i = 0; i < n; i++) {
        CRITICAL_SECTION* cs = gParkLocks[i];
        // OwningThread holds a thread id despite its handle type. The null test skips a slot that
        // is counted but not yet filled.
        if (cs && (DWORD)(uintptr_t)cs->OwningThread == threadId) {
            return true;
        }
    }
    return false;
}

ParkResult TryParkThread(HANDLE thread) {
    DWORD threadId = GetThreadId(thread);
    if (!threadId || SuspendThread(thread) == (DWORD)-1) {
        logf("TryParkThread: cannot suspend the thread (error %d)\n", (int)GetLastError());
        return ParkResult::Failed;
    }
    // GetThreadContext waits until the thread has really stopped
    CONTEXT ctx{};
    ctx.ContextFlags = CONTEXT_CONTROL;
    if (!GetThreadContext(thread, &ctx)) {
        logf("TryParkThread: cannot read the thread's state (error %d)\n", (int)GetLastError());
        ResumeThread(thread);
        return ParkResult::Failed;
    }
    // Both tests need the suspended state: a running thread could enter the system or take a lock
    // right after them.
    if (!IsInProgramImage(ctx.Rip) || HoldsParkBlockingLock(threadId)) {
        ResumeThread(thread);
        return ParkResult::NotNow;
    }
    return ParkResult::Parked;
}
