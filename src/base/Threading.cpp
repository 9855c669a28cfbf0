/*
 * Runs a callback on a new thread from a heap copy, since the caller's own may be gone before the
 * thread starts; ThreadTrampoline owns and deletes that copy.
 */
#include "base/Threading.h"

#include "base/Atomic.h"
#include "base/TempAllocator.h"

int gBusyThreadCount = 0;

static DWORD WINAPI ThreadTrampoline(void* param) {
    ThreadFunc* fn = (ThreadFunc*)param;
    fn->Call();
    delete fn;
    // temporary allocations of a worker never outlive it
    DestroyTempAllocator();
    return 0;
}

HANDLE StartThread(const ThreadFunc& fn) {
    ThreadFunc* copy = new ThreadFunc(fn);
    HANDLE h = CreateThread(nullptr, 0, ThreadTrampoline, copy, 0, nullptr);
    if (!h) {
        // The trampoline never runs in this case, so the copy is freed here.
        delete copy;
    }
    return h;
}

void RunAsync(const ThreadFunc& fn, const char*) {
    HANDLE h = StartThread(fn);
    if (h) {
        CloseHandle(h);
    }
}

bool HasBusyThreads() {
    return AtomicIntGet(&gBusyThreadCount) != 0;
}
