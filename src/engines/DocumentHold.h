// DocumentHold: an engine's document taken, without waiting, for a series
// of calls that must not wait while another thread (a render, a search)
// works in it: the UI thread's, and a search that must notice its cancel.
// Busy() when another thread has it: the caller then makes no call that
// would wait and asks again later. Otherwise the engine's own locking takes
// the held locks again at once, until the hold ends. Engines other than
// MuPDF's have nothing to hold.
#pragma once

#include "base/FnCallback.h"
#include "engines/EngineBase.h"

class DocumentHold {
  public:
    // engine may be null (nothing to hold)
    explicit DocumentHold(EngineBase* engine);
    ~DocumentHold();
    DocumentHold(const DocumentHold&) = delete;
    DocumentHold& operator=(const DocumentHold&) = delete;
    bool Busy() const {
        return busy;
    }

  private:
    // the engine whose locks are held, or null
    EngineBase* held = nullptr;
    bool busy = false;
};

// asked while a wait goes on: true to give up
using StopWaitingFn = FnCallback<bool()>;

// How often a thread that waits for a busy document asks whether to stop.
constexpr DWORD kBusyDocumentPollMs = 5;

// The page's text, extracted once the document is free. The wait asks stop
// every kBusyDocumentPollMs: a search that is cancelled while a render holds
// the document (possibly for ever) returns at once. False, with *out empty,
// when it stopped before it could extract.
bool ExtractPageTextUnlessStopped(EngineBase* engine, int pageNo, const StopWaitingFn& stop, PageText* out);

// The page rendered once the document is free, as ExtractPageTextUnlessStopped
// extracts its text: a render given up on elsewhere may keep the document,
// and its locks, for good. Null, with *stopped set, when it stopped first.
RenderedBitmap* RenderPageUnlessStopped(EngineBase* engine, RenderPageArgs& args, const StopWaitingFn& stop,
                                        bool* stopped);
