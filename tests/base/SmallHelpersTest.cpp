/*
 * Covers four small helpers: clamping, callbacks with optional user data, overflow-checked
 * multiplication and elapsed time. The callback targets Double and AddStored count their calls in
 * gCalls, which the callback test sets to zero first, so it can also prove that an empty callback
 * calls nothing.
 */
#include <gtest/gtest.h>

#include "base/Clamp.h"
#include "base/FnCallback.h"
#include "base/MemUtil.h"
#include "base/Timing.h"

TEST(Clamp, BoundsInEitherOrder) {
    struct Case {
        int v, a, b, want;
    } cases[] = {
        {5, 10, 0, 5}, {-3, 10, 0, 0}, {12, 0, 10, 10}, {12, 10, 0, 10}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Clamp(c.v, c.a, c.b), c.want) << c.v << " " << c.a << " " << c.b;
    }
    EXPECT_EQ(Clamp(7u, 9u, 3u), 7u);
    EXPECT_EQ(Clamp(1u, 9u, 3u), 3u);
    EXPECT_FLOAT_EQ(Clamp(2.5f, 1.0f, 2.0f), 2.0f);
    EXPECT_FLOAT_EQ(Clamp(-0.5f, 1.0f, -1.0f), -0.5f);

    int v = 5;
    // Clamp would order these bounds and leave 5 as it is; ClampInPlace takes them as given and
    // ends at 3, in the variable and in the result.
    EXPECT_EQ(ClampInPlace(&v, 10, 3), 3); // lo above hi: hi wins
    EXPECT_EQ(v, 3);
    v = -4;
    EXPECT_EQ(ClampInPlace(&v, 0, 8), 0);
}

static int gCalls = 0;

static int Double(int x) {
    gCalls++;
    return 2 * x;
}

static int AddStored(int* stored, int x) {
    gCalls++;
    return *stored + x;
}

static void Bump(int* counter) {
    (*counter)++;
}

TEST(FnCallback, CallsWithAndWithoutUserData) {
    gCalls = 0;
    FnCallback<int(int)> empty;
    EXPECT_TRUE(empty.IsEmpty());
    // An empty callback that returns a value gives zero.
    EXPECT_EQ(empty.Call(5), 0);
    EXPECT_EQ(gCalls, 0);

    auto plain = MkFnCallback(Double);
    EXPECT_EQ(plain.userData, kFnCallbackNoUserData);
    EXPECT_EQ(plain.Call(21), 42);

    int stored = 100;
    // The callback keeps a pointer to stored, and AddStored reads through it at call time, so
    // stored has to outlive every copy.
    FnCallback<int(int)> withData = MkFnCallback(AddStored, &stored);
    FnCallback<int(int)> copy = withData; // a plain value
    EXPECT_EQ(copy.Call(5), 105);
    EXPECT_EQ(gCalls, 2);

    int counter = 0;
    FnCallback<void()> task = MkFnCallback(Bump, &counter);
    task.Call();
    task.Call();
    EXPECT_EQ(counter, 2);
    FnCallback<void()> emptyTask;
    emptyTask.Call();
}

TEST(SafeMultiply, ExactOverflowCheck) {
    // Needs a 64-bit size_t. 2^32 * (2^32 - 1) still fits, while 2^32 * 2^32 would wrap to 0.
    const size_t kTwo32 = (size_t)1 << 32;
    struct Case {
        size_t n, factor;
        bool ok;
        size_t want;
    } cases[] = {
        {0, 7, true, 0},
        {7, 0, true, 0},
        {6, 7, true, 42},
        {kTwo32, kTwo32 - 1, true, kTwo32 * (kTwo32 - 1)},
        {kTwo32 + 1, kTwo32 + 1, false, kTwo32 + 1}, // wraps to 2^33 + 1: bigger than both
        {kTwo32, kTwo32, false, kTwo32},
        {SIZE_MAX, 2, false, SIZE_MAX},
        {SIZE_MAX, 1, true, SIZE_MAX},
    };
    for (const Case& c : cases) {
        size_t n = c.n;
        EXPECT_EQ(SafeMultiply(&n, c.factor), c.ok) << c.n << " * " << c.factor;
        // On overflow n keeps its old value.
        EXPECT_EQ(n, c.want);
    }
}

TEST(Timing, ElapsedGrows) {
    i64 start = TimeStampNow();
    Sleep(20);
    double ms = ElapsedMs(start);
    // Below the 20 ms asked for, since Sleep can return a little early by the system tick.
    EXPECT_GE(ms, 15.0);
    EXPECT_LT(ms, 5000.0);
    EXPECT_GE(TimeStampNow(), start);
}
