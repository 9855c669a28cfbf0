// A save on the UI thread of a document another thread may hold (a render,
// a search; a page that never ends its render holds it for ever): the save
// waits for the document with the window answering, "Saving ..." over the
// canvas, and the user may give up the wait. UI thread only.
#pragma once

#include <windows.h>

class DocumentHold;
class EngineBase;
struct MainWindow;
struct WindowTab;

// How often the wait tries the document again between window messages.
constexpr DWORD kSaveWaitPollMs = 20;

// the error of a save the user gave up waiting for (its annotations stay)
extern const char* kSaveWaitGivenUp;

// Holds the document of tab from construction to destruction. When another
// thread has it, window messages are handled meanwhile, as under a modal
// dialog: input other than Esc (which gives up) and the notice's close
// button (which gives up too) is dropped, and a WM_CLOSE posted meanwhile is
// posted again once the wait ends. Held() is false when the user gave up,
// the program is quitting, or the window, the tab or its document went away
// during the wait: then nothing may be written.
class SaveHold {
  public:
    // path: what the notice names (the file written)
    SaveHold(WindowTab* tab, const char* path);
    ~SaveHold();
    SaveHold(const SaveHold&) = delete;
    SaveHold& operator=(const SaveHold&) = delete;
    bool Held() const {
        return hold != nullptr;
    }

  private:
    bool WaitWithWindowAnswering(WindowTab* tab, const char* path);
    EngineBase* engine = nullptr; // a reference of our own, for the wait
    DocumentHold* hold = nullptr;
};

// Writes the document of tab with its annotations to path (its own file when
// null) once the document is free; on failure *errorOut gets a heap message
// (kSaveWaitGivenUp when the user gave up waiting).
bool SaveTabAnnotations(WindowTab* tab, const char* path, char** errorOut);
