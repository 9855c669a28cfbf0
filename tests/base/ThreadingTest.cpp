/*
 * Starts workers that write what they see of their own thread into a record on the test's stack.
 * The test waits before it reads the record: on the thread handle that StartThread returns, or, as
 * RunAsync is used without one, on an event that the worker sets as its last step. That order also
 * means the worker no longer needs the record or its handles once the wait succeeds.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Atomic.h"
#include "base/DynamicFunctions.h"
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
    // Raised before the event is set, so that a test woken by it lowers a count that already
    // includes this worker.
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
    // Starts at 1 so that a failed query cannot pass for an exit code of 0.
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

struct DescriptionRecord {
    HANDLE go = nullptr;
    HANDLE done = nullptr;
    // Differs from the empty text of an unnamed thread, so a failed read cannot pass the test.
    std::wstring description = L"<unread>";
};

using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

static void RecordDescription(DescriptionRecord* rec) {
    // RunAsync has returned by now: anything it would do to the thread is done
    WaitForSingleObject(rec->go, 5000);
    auto getDescription =
        (GetThreadDescriptionFn)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
    PWSTR desc = nullptr;
    if (getDescription && SUCCEEDED(getDescription(GetCurrentThread(), &desc))) {
        // The system allocates the text, so it is copied into the record first and then released
        // with LocalFree.
        rec->description = desc ? desc : L"";
        LocalFree(desc);
    }
    SetEvent(rec->done);
}

// the name is for the caller's reading only: the thread is not named
TEST(Threading, RunAsyncLeavesTheThreadUnnamed) {
    if (!GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")) {
        GTEST_SKIP() << "the system cannot read thread descriptions";
    }
    // as at the program's start, so that the system's thread naming is at hand
    LoadDynamicFunctions();
    DescriptionRecord rec;
    rec.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    rec.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    RunAsync(MkFnCallback(RecordDescription, &rec), "RecordDescription");
    SetEvent(rec.go);
    EXPECT_EQ(WaitForSingleObject(rec.done, 5000), WAIT_OBJECT_0);
    CloseHandle(rec.go);
    CloseHandle(rec.done);
    EXPECT_EQ(rec.description, L"");
}
