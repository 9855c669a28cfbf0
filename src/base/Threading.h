// Starting worker threads on a callback. Every thread of the program starts
// here, so each one frees its callback and its temporary allocator when it
// ends. Workers never touch windows: they hand results to the UI thread
// with uitask::Post.
#pragma once

#include "base/FnCallback.h"

using ThreadFunc = FnCallback<void()>;

// Runs fn on a new thread. The caller owns the returned handle (waits on it,
// closes it); null when the thread cannot be created (fn then never runs).
HANDLE StartThread(const ThreadFunc& fn);
// StartThread without keeping the handle. name tells the caller's reader what
// runs; the thread is not named by it.
void RunAsync(const ThreadFunc& fn, const char* name);

// Workers whose work the exit path must not cut short count themselves here
// (atomically) while they run.
extern int gBusyThreadCount;
bool HasBusyThreads();
