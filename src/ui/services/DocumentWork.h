// Work the UI thread does in a window's document: it must not wait while
// another thread (a render, a search) is in the document. It runs at once
// when the document is free, else it is tried again every
// kDocumentWorkRetryMs until the document is free. Work still waiting is
// dropped when its window closes or shows another document, and when newer
// work of the same kind for that window replaces it. UI thread only.
#pragma once

struct MainWindow;
class DocController;

constexpr unsigned kDocumentWorkRetryMs = 100;
// How long an action the user waits for may wait for the document before it
// is put off (a render of an ordinary page ends sooner; one that spins does
// not): well below the time after which a window counts as hung.
constexpr unsigned kBriefDocumentWaitMs = 200;

class DocumentWork {
  public:
    virtual ~DocumentWork() = default;
    // the document is held for the call; win is valid and still shows ctrl
    virtual void Run(MainWindow* win, DocController* ctrl) = 0;
    // Right after Run, once the document is no longer held, while win is
    // valid: for what waits for the render thread (rendering the pages
    // again), which may itself wait for the document.
    virtual void AfterRun(MainWindow* win) {
    }
};

// Takes over work. kind is a constant text compared by pointer; null for
// work that nothing replaces. The work of one window runs in the order it
// was asked for.
void RunWhenDocumentFree(MainWindow* win, const char* kind, DocumentWork* work);
// As RunWhenDocumentFree, but never at once: for work asked in the middle
// of what it changes (a layout that found the document busy).
void RunOnceDocumentFree(MainWindow* win, const char* kind, DocumentWork* work);
// As RunWhenDocumentFree, but a document busy for no longer than
// kBriefDocumentWaitMs is waited for: an action the user sees done at once
// when a render only had the document for a moment. True when it ran now.
bool RunSoonWhenDocumentFree(MainWindow* win, const char* kind, DocumentWork* work);
// work of this kind waits for win's document
bool IsDocumentWorkWaiting(MainWindow* win, const char* kind);
// the work of this kind still waiting for win's document, null when none;
// it stays owned by the list
DocumentWork* WaitingDocumentWork(MainWindow* win, const char* kind);
// any work waits for win's document
bool IsAnyDocumentWorkWaiting(MainWindow* win);
// How many times the waiting work was tried again: what shows that work
// kept waiting while a document stayed busy (a test cannot tell that from
// the time that passed on a busy machine).
unsigned DocumentWorkRetryRounds();
