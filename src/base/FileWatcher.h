// Telling subscribers when a file changes on disk: a document to reload, the
// settings file rewritten by another instance. One watcher thread serves all
// subscriptions: on NTFS and ReFS it listens to the folder's change
// notifications, elsewhere (and for network paths when asked) it compares
// the file's time and size once a second.
//
// Callbacks run on the watcher thread, outside the watcher's locks: they may
// subscribe and unsubscribe. Callbacks that need the UI post a UI task.
#pragma once

#include "base/FnCallback.h"

struct WatchedFile;
using FileChangedFunc = FnCallback<void()>;

// once at start-up, before any subscription
void FileWatcherInit();
// Calls onChanged after each change of the file at path (a new file renamed
// over it counts; deleting it does not). Null when the file does not exist,
// its folder cannot be watched, or it is on a network path and
// watchNetworkPaths is not set. Any thread.
WatchedFile* FileWatcherSubscribe(const char* path, const FileChangedFunc& onChanged,
                                  bool watchNetworkPaths = false);
// Removes and frees the subscription; once this returns its callback is not
// running and will not run. Null is ignored. Any thread, callbacks included.
void FileWatcherUnsubscribe(WatchedFile* wf);
// while set, changes are not reported (around our own writes of the file)
void FileWatcherSetIgnore(WatchedFile* wf, bool ignore);
// Later subscriptions are polled even on volumes with notifications (for
// volumes whose notifications are not to be trusted, and for tests).
void FileWatcherSetForcePolling(bool force);
// stops the watcher thread (waiting at most kFileWatcherShutdownMs) and
// frees what the watcher holds; at the end of the program
void FileWatcherWaitForShutdown();

constexpr DWORD kFileWatcherPollMs = 1000;
constexpr DWORD kFileWatcherShutdownMs = 5000;
