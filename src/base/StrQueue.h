// A blocking first-in-first-out queue of strings between one producer thread
// and one consumer thread. The producer appends and finally marks the queue
// finished; the consumer pops until it gets the sentinel. The queue owns its
// strings: a popped string stays valid as long as the queue.
#pragma once

#include "base/FnCallback.h"
#include "base/StrVec.h"

class StrQueue {
  public:
    StrQueue();
    ~StrQueue();
    StrQueue(const StrQueue&) = delete;
    StrQueue& operator=(const StrQueue&) = delete;

    // the stored copy; wakes the consumer
    char* Append(const char* s, int len = -1);
    // the producer will append nothing more; wakes the consumer
    void MarkFinished();
    bool IsFinished();
    int Size();

    // The oldest string, waiting for one when the queue is empty; the
    // sentinel once the queue is finished and empty.
    char* PopFront();
    static bool IsSentinel(const char* s);

    // Waits like PopFront; when a string is there, calls fn with the queued
    // strings while holding the lock (fn may take or inspect them) and
    // returns true. False when the queue is finished and empty.
    bool Access(const FnCallback<void(StrVec*)>& fn);

    void Lock();
    void Unlock();

  private:
    // guarded by cs
    StrVec strings;
    bool isFinished = false;
    CRITICAL_SECTION cs;
    // auto-reset: set after every append and on finish, outside the lock
    HANDLE hEvent = nullptr;

    // enters the lock once a string is queued (true) or the queue is
    // finished and empty (false, without the lock)
    bool WaitLockedForString();
};
