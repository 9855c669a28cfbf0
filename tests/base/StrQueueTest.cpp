/*
 * Passes strings through the queue between threads and within one thread. A producer appends and
 * then calls MarkFinished; the consumer pops in the same order until PopFront returns the
 * sentinel, which it does once the queue is finished and empty. Access runs a callback on the
 * stored strings and refuses when nothing more can come.
 */
#include <gtest/gtest.h>

#include "base/StrQueue.h"
#include "base/StrUtil.h"
#include "base/Threading.h"

struct ProducerArgs {
    StrQueue* queue;
    int count;
    HANDLE go; // the producer waits for it, so the consumer is blocked first
};

static void ProduceNumbers(ProducerArgs* args) {
    WaitForSingleObject(args->go, INFINITE);
    for (int i = 0; i < args->count; i++) {
        char buf[16];
        snprintf(buf, sizeof(buf), "s%d", i);
        args->queue->Append(buf);
        if (i % 100 == 0) {
            Sleep(1); // let the consumer drain and block again
        }
    }
    // This has to follow the last Append, since it is what lets the consumer's loop end.
    args->queue->MarkFinished();
}

TEST(StrQueue, ProducerConsumerEndsWithSentinel) {
    StrQueue queue;
    // The event is manual-reset and starts unsignaled, so the producer waits until SetEvent.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ProducerArgs args{&queue, 1000, go};
    HANDLE producer = StartThread(MkFnCallback(ProduceNumbers, &args));
    ASSERT_NE(producer, nullptr);
    SetEvent(go);
    int n = 0;
    for (;;) {
        char* s = queue.PopFront();
        // The sentinel is a marker and not a text, so it is tested before the string is compared.
        if (StrQueue::IsSentinel(s)) {
            break;
        }
        char expected[16];
        snprintf(expected, sizeof(expected), "s%d", n);
        ASSERT_STREQ(s, expected);
        n++;
    }
    EXPECT_EQ(n, 1000);
    EXPECT_TRUE(queue.IsFinished());
    // finished and empty stays that way
    EXPECT_TRUE(StrQueue::IsSentinel(queue.PopFront()));
    // The producer uses args and queue from this stack frame, so it must have ended before they go
    // out of scope.
    EXPECT_EQ(WaitForSingleObject(producer, 5000), WAIT_OBJECT_0);
    CloseHandle(producer);
    CloseHandle(go);
}

TEST(StrQueue, StringsBeforeFinishComeFirst) {
    StrQueue queue;
    queue.Append("a");
    queue.Append("bc", 1);
    queue.MarkFinished();
    EXPECT_EQ(queue.Size(), 2);
    char* a = queue.PopFront();
    char* b = queue.PopFront();
    EXPECT_TRUE(StrQueue::IsSentinel(queue.PopFront()));
    // popped strings stay valid while the queue lives
    EXPECT_STREQ(a, "a");
    EXPECT_STREQ(b, "b");
}

static void TakeAll(int* taken, StrVec* strings) {
    *taken += strings->Size();
    strings->Reset();
}

TEST(StrQueue, AccessTakesUnderTheLock) {
    StrQueue queue;
    queue.Append("x");
    queue.Append("y");
    int taken = 0;
    EXPECT_TRUE(queue.Access(MkFnCallback(TakeAll, &taken)));
    EXPECT_EQ(taken, 2);
    queue.MarkFinished();
    // Finished and empty, the queue refuses access and the count stays at 2.
    EXPECT_FALSE(queue.Access(MkFnCallback(TakeAll, &taken)));
    EXPECT_EQ(taken, 2);
}
