// UI tasks: any thread hands a callback to the UI thread, which runs and
// frees it from its message loop, in the order posted. Workers report their
// results this way and never touch windows themselves; a task re-checks that
// the window it is for still exists.
#pragma once

#include "base/FnCallback.h"

using UITaskFunc = FnCallback<void()>;

namespace uitask {

// the message-only dispatch window; once, on the UI thread, at start-up
void Initialize();
// Queues fn for the UI thread; any thread. name is a constant text for the
// log (may be null). False when it cannot be queued (no dispatch window, or
// posting failed): fn is dropped, not run, and the failure logged.
bool Post(const UITaskFunc& fn, const char* name);
// runs fn at once on the UI thread, else posts it
void PostOptimized(const UITaskFunc& fn, const char* name);
// runs every queued task now; UI thread
void DrainQueue();
// Runs what is queued, then destroys the dispatch window; UI thread, at exit.
// Posts after this are refused.
void Destroy();

} // namespace uitask
