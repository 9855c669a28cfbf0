/*
 * Checks what the atomic helpers return on a single thread, then lets several threads raise one
 * shared counter. Exchange and the bool setter return the value from before the call, while the
 * arithmetic and reference count helpers return the new one.
 */
#include <gtest/gtest.h>

#include "base/Atomic.h"

TEST(Atomic, OperationsReturnDocumentedValues) {
    int v = 5;
    EXPECT_EQ(AtomicIntExchange(&v, 9), 5);
    EXPECT_EQ(AtomicIntInc(&v), 10);
    EXPECT_EQ(AtomicIntDec(&v), 9);
    EXPECT_EQ(AtomicIntAdd(&v, 11), 20);
    EXPECT_EQ(AtomicIntSub(&v, 25), -5);
    EXPECT_EQ(AtomicIntGet(&v), -5);
    EXPECT_TRUE(AtomicBoolGet(&v));

    // Any nonzero int reads as true, so 7 gives true, and setting true stores exactly 1.
    int flag = 7;
    EXPECT_TRUE(AtomicBoolSet(&flag, true));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(AtomicBoolSet(&flag, false));
    EXPECT_FALSE(AtomicBoolSet(&flag, false));
    EXPECT_EQ(flag, 0);

    int refs = 0;
    EXPECT_EQ(AtomicRefCountAdd(&refs), 1);
    EXPECT_EQ(AtomicRefCountDec(&refs), 0);
}

namespace {
constexpr int kIncrementsPerThread = 100000;
int gCounter = 0;

DWORD WINAPI IncrementMany(void*) {
    for (int i = 0; i < kIncrementsPerThread; i++) {
        AtomicIntInc(&gCounter);
    }
    return 0;
}
} // namespace

TEST(Atomic, ConcurrentIncrementsAreNotLost) {
    constexpr int kThreads = 4;
    HANDLE threads[kThreads];
    for (HANDLE& h : threads) {
        h = CreateThread(nullptr, 0, IncrementMany, nullptr, 0, nullptr);
        ASSERT_NE(h, nullptr);
    }
    // Waits for all threads; reading the counter earlier could miss increments. The total must be
    // 4 * 100000 = 400000.
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (HANDLE h : threads) {
        CloseHandle(h);
    }
    EXPECT_EQ(AtomicIntGet(&gCounter), kThreads * kIncrementsPerThread);
}
