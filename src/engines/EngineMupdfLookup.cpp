// EngineMupdf: the page records as the UI thread reads them to find what is
// under the pointer. A render holds the page records while it loads a page
// (a thumbnail for a few milliseconds, a damaged page for ever) and the
// document while it draws; a lookup never waits for the document, and waits
// a little for the page records only while they are not known to be stuck.
#include "engines/EngineMupdf.h"

#include "base/Log.h"

bool EngineMupdf::EnterPagesLockForLookup(LookupWait wait) {
    if (TryEnterCriticalSection(&pagesLock)) {
        lookupWaitRanOut = false;
        return true;
    }
    if (wait == LookupWait::Never) {
        return false;
    }
    // the lock was not free since a wait ran out: the page most likely still
    // spins, and every move of the pointer would freeze the window again
    if (lookupWaitRanOut) {
        return false;
    }
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kLookupLockWaitMs) {
        Sleep(1);
        if (TryEnterCriticalSection(&pagesLock)) {
            return true;
        }
    }
    lookupWaitRanOut = true;
    logf("EngineMupdf::EnterPagesLockForLookup: page records busy for %d ms, not waiting again until free\n",
         (int)kLookupLockWaitMs);
    return false;
}

FzPageInfo* EngineMupdf::LookupPageInfo(int pageNo, LookupWait wait) {
    if (pageNo < 1 || pageNo > pageCount || !EnterPagesLockForLookup(wait)) {
        return nullptr;
    }
    FzPageInfo* pi = pages[pageNo - 1];
    // a loaded page's elements and annotation list change only with the
    // page records held; loading a page needs the document too
    bool ready = pi && pi->page && (!pdfdoc || pi->annotations.loaded);
    if (ready) {
        return pi;
    }
    LeaveCriticalSection(&pagesLock);
    pi = TryGetFzPageInfo(pageNo);
    if (!pi || !TryEnterCriticalSection(&pagesLock)) {
        return nullptr;
    }
    return pi;
}
