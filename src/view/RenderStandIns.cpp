// RenderCache: renders of a document whose render thread was given up on.
// That thread stays inside the engine for good (parked, or looping at idle
// priority) and keeps the engine's document with its locks: a render, a text
// extraction or a read of links of any other page would wait for them for
// ever, without using CPU, so no watchdog would ever give up on it, and the
// render thread, one for every document, would serve nothing again. The
// other pages are rendered instead through a copy of the engine, which opens
// the file anew under locks of its own; what only the model's engine can do
// (its text and links) is left undone for that document. An engine that
// cannot be copied is rendered as before, waiting for its document only
// while the page is wanted.
#include "view/RenderCache.h"

#include "base/Log.h"
#include "base/Timing.h"
#include "engines/EngineBase.h"

bool RenderCache::IsDocumentHeld(EngineBase* engine) {
    EnterCriticalSection(requestAccess);
    bool held = false;
    for (AbandonedRender* ar : abandonedRenders) {
        if (ar->heldEngine == engine && !ar->returned) {
            held = true;
            break;
        }
    }
    LeaveCriticalSection(requestAccess);
    return held;
}

// requestAccess held: the copy standing in for engine, or null
static RenderStandIn* FindStandIn(SmallArray<RenderStandIn>& standIns, EngineBase* engine) {
    for (RenderStandIn& si : standIns) {
        if (si.held == engine) {
            return &si;
        }
    }
    return nullptr;
}

EngineBase* RenderCache::EngineToRenderWith(DisplayModel* dm) {
    EngineBase* engine = dm->GetEngine();
    EnterCriticalSection(requestAccess);
    EngineBase* use = nullptr;
    if (!IsDocumentHeld(engine)) {
        use = engine;
    } else if (RenderStandIn* si = FindStandIn(standIns, engine)) {
        use = si->standIn;
        // the quality commands set the model's engine only
        use->renderQuality = engine->renderQuality;
    }
    if (use) {
        use->AddRef();
    }
    LeaveCriticalSection(requestAccess);
    if (use) {
        return use;
    }
    // only this thread makes copies; the model keeps engine alive meanwhile
    i64 start = TimeStampNow();
    EngineBase* copy = engine->Clone();
    if (!copy) {
        logf("RenderCache::EngineToRenderWith: no copy of the document kept by a stuck render: its pages wait for "
             "it while wanted\n");
        return nullptr;
    }
    logf("RenderCache::EngineToRenderWith: the document kept by a stuck render opened anew in %.2f ms\n",
         ElapsedMs(start));
    copy->renderQuality = engine->renderQuality;
    // one reference for the cache, one for the caller
    copy->AddRef();
    EnterCriticalSection(requestAccess);
    standIns.Append({engine, copy});
    LeaveCriticalSection(requestAccess);
    return copy;
}

void RenderCache::DropStandInHeldBy(EngineBase* heldEngine) {
    for (int i = standIns.Isize() - 1; i >= 0; i--) {
        if (standIns[i].standIn == heldEngine) {
            // never the last reference: the thread stuck in it has one
            standIns[i].standIn->Release();
            standIns.RemoveAt(i);
        }
    }
}

void RenderCache::ForgetStandIn(EngineBase* engine) {
    EngineBase* standIn = nullptr;
    EnterCriticalSection(requestAccess);
    for (int i = standIns.Isize() - 1; i >= 0; i--) {
        if (standIns[i].held == engine) {
            standIn = standIns[i].standIn;
            standIns.RemoveAt(i);
        }
    }
    LeaveCriticalSection(requestAccess);
    if (standIn) {
        // a document's engine takes a while to free: not under the lock
        standIn->Release();
    }
}
