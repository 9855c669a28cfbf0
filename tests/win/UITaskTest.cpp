/*
 * Checks when and on which thread posted tasks run. Each test hands RunTask a pointer to a Task,
 * whose log records the ids in order, the running thread and a done flag. The thread that runs the
 * test acts as the UI thread, so a queued task waits until that thread pumps messages, drains the
 * queue or destroys it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/Threading.h"
#include "base/UITask.h"
#include "TestWindow.h"

namespace {

struct TaskLog {
    std::vector<int> ran;
    DWORD threadId = 0;
    bool done = false;
};

struct Task {
    TaskLog* log;
    int id;
};

void RunTask(Task* t) {
    t->log->ran.push_back(t->id);
    t->log->threadId = GetCurrentThreadId();
    t->log->done = true;
}

struct WorkerPost {
    Task* task;
    bool returnedBeforeRun = false;
    HANDLE posted = nullptr;
};

// Runs on the worker thread. It reads done before signalling, while the test thread is still
// blocked on the event, so a true returnedBeforeRun means the post only queued the task.
void PostFromWorker(WorkerPost* w) {
    uitask::PostOptimized(MkFnCallback(RunTask, w->task), "TaskFromWorker");
    w->returnedBeforeRun = !w->task->log->done;
    SetEvent(w->posted);
}

// The main thread id is recorded before each test, since PostOptimized behaves differently on that
// thread. A test that calls Destroy itself sets destroyed, so that TearDown doesn't do it again.
class UITaskTest : public testing::Test {
  protected:
    void SetUp() override {
        RememberMainThreadId();
        uitask::Initialize();
    }
    void TearDown() override {
        if (!destroyed) {
            uitask::Destroy();
        }
    }
    bool destroyed = false;
};

} // namespace

TEST_F(UITaskTest, PostOptimizedRunsInlineOnTheMainThread) {
    TaskLog log;
    Task t{&log, 1};
    uitask::PostOptimized(MkFnCallback(RunTask, &t), "TaskInline");
    EXPECT_TRUE(log.done);
    EXPECT_EQ(log.threadId, GetCurrentThreadId());
}

TEST_F(UITaskTest, PostOptimizedFromAWorkerRunsLaterOnTheMainThread) {
    TaskLog log;
    Task t{&log, 1};
    WorkerPost w{&t};
    w.posted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE worker = StartThread(MkFnCallback(PostFromWorker, &w));
    // This wait doesn't dispatch posted messages, so the task stays queued even after the worker
    // has signalled.
    ASSERT_EQ(WaitForSingleObject(w.posted, 5000), WAIT_OBJECT_0);
    // nothing runs until the UI thread pumps its messages
    EXPECT_TRUE(w.returnedBeforeRun);
    EXPECT_FALSE(log.done);
    EXPECT_TRUE(PumpMessagesUntil(&log.done, 5000));
    EXPECT_EQ(log.threadId, GetCurrentThreadId());
    // The worker uses w, which lives on this stack, so it should be finished before the handle is
    // closed and the test returns.
    WaitForSingleObject(worker, 5000);
    CloseHandle(worker);
    CloseHandle(w.posted);
}

TEST_F(UITaskTest, DestroyDrainsInOrderThenRefusesPosts) {
    TaskLog log;
    Task tasks[3] = {{&log, 1}, {&log, 2}, {&log, 3}};
    for (Task& t : tasks) {
        // Unlike PostOptimized, Post queues even on the main thread, which is why the log is still
        // empty after the loop. A null name is accepted.
        EXPECT_TRUE(uitask::Post(MkFnCallback(RunTask, &t), nullptr));
    }
    EXPECT_TRUE(log.ran.empty());
    uitask::Destroy();
    destroyed = true;
    EXPECT_EQ(log.ran, (std::vector<int>{1, 2, 3}));

    // refused, never run, and nothing lands in this thread's own queue
    Task late{&log, 4};
    EXPECT_FALSE(uitask::Post(MkFnCallback(RunTask, &late), "TaskLate"));
    // Registering the same string again yields the same message id, so the test can look for just
    // this message.
    UINT taskMsg = RegisterWindowMessageW(L"UITask_Msg_StdFunction");
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, taskMsg, taskMsg, PM_REMOVE));
    EXPECT_EQ(log.ran.size(), 3u);
}

TEST_F(UITaskTest, DrainQueueRunsPendingTasks) {
    TaskLog log;
    Task t{&log, 7};
    uitask::Post(MkFnCallback(RunTask, &t), "TaskDrained");
    uitask::DrainQueue();
    EXPECT_EQ(log.ran, (std::vector<int>{7}));
}
