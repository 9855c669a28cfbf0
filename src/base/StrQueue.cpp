/*
 * Passes strings from appending threads to a waiting one. A critical section guards the list and
 * the finished flag, and an event signals a change to either. PopFront and Access wait in
 * WaitLockedForString, which looks at the list before the flag, so strings still queued at the
 * finish are delivered.
 */
#include "base/StrQueue.h"

// not a string: PopFront's answer once the queue is finished and empty
static char* const kSentinel = (char*)(intptr_t)-2;

StrQueue::StrQueue() {
    InitializeCriticalSection(&cs);
    hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

StrQueue::~StrQueue() {
    DeleteCriticalSection(&cs);
    CloseHandle(hEvent);
}

void StrQueue::Lock() {
    EnterCriticalSection(&cs);
}

void StrQueue::Unlock() {
    LeaveCriticalSection(&cs);
}

char* StrQueue::Append(const char* s, int len) {
    Lock();
    char* res = strings.Append(s, len);
    Unlock();
    SetEvent(hEvent);
    return res;
}

void StrQueue::MarkFinished() {
    Lock();
    ReportIf(isFinished);
    isFinished = true;
    Unlock();
    SetEvent(hEvent);
}

bool StrQueue::IsFinished() {
    Lock();
    bool res = isFinished;
    Unlock();
    return res;
}

int StrQueue::Size() {
    Lock();
    int res = strings.Size();
    Unlock();
    return res;
}

// True comes back with the lock held, and the caller must unlock; false comes back unlocked.
bool StrQueue::WaitLockedForString() {
    for (;;) {
        Lock();
        if (strings.Size() > 0) {
            return true;
        }
        bool finished = isFinished;
        Unlock();
        if (finished) {
            return false;
        }
        // A signal set since Unlock is kept by the event, so the wait returns at once and the loop
        // checks again.
        WaitForSingleObject(hEvent, INFINITE);
    }
}

char* StrQueue::PopFront() {
    if (!WaitLockedForString()) {
        return kSentinel;
    }
    // the string's bytes stay in the vector's pages until it is destroyed
    char* s = strings.RemoveAt(0);
    Unlock();
    return s;
}

bool StrQueue::IsSentinel(const char* s) {
    return s == kSentinel;
}

bool StrQueue::Access(const FnCallback<void(StrVec*)>& fn) {
    if (!WaitLockedForString()) {
        return false;
    }
    // Runs under the lock: Append in other threads blocks until the callback returns.
    fn.Call(&strings);
    Unlock();
    return true;
}
