#include <gtest/gtest.h>

#include "base/Atomic.h"
#include "base/TempAllocator.h"
#include "base/Threading.h"

struct WorkerRecord {
    DWORD threadId = 0;
    bool hadTempMemory = false;
    HANDLE done = nullptr;
};

static void RecordWorker(WorkerRecord* rec) {
    rec->threadId = GetCurrentThreadId();
    rec->hadTempMemory = GetTempAllocator()->Alloc(100) != nullptr;
    AtomicIntInc(&gBusyThreadCount);
    if (rec->done) {
        SetEvent(rec->done);
    }
}

TEST(Threading, StartThreadRunsOnANewThread) {
    WorkerRecord rec;
    HANDLE h = StartThread(MkFnCallback(RecordWorker, &rec));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeThread(h, &exitCode);
    CloseHandle(h);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_NE(rec.threadId, 0u);
    EXPECT_NE(rec.threadId, GetCurrentThreadId());
    EXPECT_TRUE(rec.hadTempMemory);
    EXPECT_TRUE(HasBusyThreads());
    AtomicIntDec(&gBusyThreadCount);
    EXPECT_FALSE(HasBusyThreads());
}

TEST(Threading, RunAsyncIsFireAndForget) {
    WorkerRecord rec;
    rec.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    RunAsync(MkFnCallback(RecordWorker, &rec), "RecordWorker");
    EXPECT_EQ(WaitForSingleObject(rec.done, 5000), WAIT_OBJECT_0);
    CloseHandle(rec.done);
    AtomicIntDec(&gBusyThreadCount);
    EXPECT_NE(rec.threadId, GetCurrentThreadId());
}
