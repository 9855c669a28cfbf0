// The last step of an update, run by the downloaded program: it puts itself
// in place of the installed executable and starts it again.
#pragma once

#include "base/BaseUtil.h"

// how often, and how far apart, replacing a file still in use is tried again
constexpr int kReplaceRetries = 40;
constexpr DWORD kReplaceRetryDelayMs = 250;

// Replaces target with a copy of source: the copy is made beside target
// under a temporary name, then moved over it, retrying while target is in
// use. On failure target is unchanged and the copy removed.
bool ReplaceFileWithRetries(const char* source, const char* target, int retries, DWORD delayMs);

// the version resource of the file names Tessary as its product
bool IsTessaryExecutable(const char* path);

// Waits sleepMs (the old program is exiting), replaces target (only a
// Tessary executable) with this executable and starts target with
// "-delete-file" of this executable. The old target is kept until the new
// one started, and put back when it does not. When target cannot be
// replaced it says so and starts the old target again. False when nothing
// was replaced.
bool UpdateSelfTo(const char* target, int sleepMs);
