// EngineMupdf: holding the document for the UI thread without waiting.
#include "engines/DocumentHold.h"

#include "base/Log.h"
#include "base/ScopedCritSec.h"
#include "base/WinUtil.h"
#include "engines/EngineMupdf.h"

DocumentHold::DocumentHold(EngineBase* engine) {
    if (!engine || engine->kind != kindEngineMupdf) {
        return;
    }
    auto* e = (EngineMupdf*)engine;
    // in the engine's lock order: page records, then the document
    if (!TryEnterCriticalSection(&e->pagesLock)) {
        busy = true;
        return;
    }
    if (!TryEnterCriticalSection(e->docLock)) {
        LeaveCriticalSection(&e->pagesLock);
        busy = true;
        return;
    }
    held = engine;
    // A thread's first context is cloned under MuPDF's allocation lock,
    // which is the document lock: made before the hold it would wait for
    // the holder. Made now, the calls under the hold find it ready.
    e->CtxForCurrentThread();
}

DocumentHold::~DocumentHold() {
    if (!held) {
        return;
    }
    auto* e = (EngineMupdf*)held;
    LeaveCriticalSection(e->docLock);
    LeaveCriticalSection(&e->pagesLock);
}

bool EngineMupdfHasAnnotation(EngineMupdf* e, const Annotation* annot) {
    if (!e || !annot) {
        return false;
    }
    // only the lists made so far: an annotation known to the caller came
    // from one of them, and the pointer is compared, never followed
    ScopedCritSec lock(&e->pagesLock);
    for (FzPageInfo* pi : e->pages) {
        if (pi && pi->annotations.loaded && pi->annotations.list.Find((Annotation*)annot) >= 0) {
            return true;
        }
    }
    return false;
}

bool ExtractPageTextUnlessStopped(EngineBase* engine, int pageNo, const StopWaitingFn& stop, PageText* out) {
    *out = PageText();
    while (true) {
        {
            DocumentHold hold(engine);
            if (!hold.Busy()) {
                *out = engine->ExtractPageText(pageNo);
                return true;
            }
        }
        if (stop.Call()) {
            return false;
        }
        Sleep(kBusyDocumentPollMs);
    }
}

RenderedBitmap* RenderPageUnlessStopped(EngineBase* engine, RenderPageArgs& args, const StopWaitingFn& stop,
                                        bool* stopped) {
    *stopped = false;
    while (true) {
        {
            DocumentHold hold(engine);
            if (!hold.Busy()) {
                return engine->RenderPage(args);
            }
        }
        if (stop.Call()) {
            *stopped = true;
            return nullptr;
        }
        Sleep(kBusyDocumentPollMs);
    }
}

void EnterEngineLock(CRITICAL_SECTION* cs) {
    if (TryEnterCriticalSection(cs)) {
        return;
    }
    // The UI thread is meant to take the document only through a hold that
    // never waits: a wait here is what a frozen window waits for.
    if (IsMainThread()) {
        logf("EnterEngineLock: the UI thread waits for the document, which thread %u holds\n",
             (unsigned)(uintptr_t)cs->OwningThread);
    }
    EnterCriticalSection(cs);
}
