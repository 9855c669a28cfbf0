// Handing the current document to other programs: known viewers and file
// managers found on this machine, viewers the user defined in the settings
// (ExternalViewers), and a mail program through Simple MAPI. UI thread only.
#pragma once

#include "base/BaseUtil.h"

struct MainWindow;
struct WindowTab;

// command ids of the known viewers
constexpr int kCmdOpenWithFirst = 298;
constexpr int kCmdOpenWithLast = 308;

// Finds the known viewers once at start-up (only with disk access).
void DetectKnownExternalViewers();
// DetectKnownExternalViewers on a thread of its own; the first look-up of a
// known viewer waits for it (UI thread only)
void StartDetectingKnownExternalViewers();
// once at start-up: the runner of the commands that start a user's program
// for the document (gRunExternalForTab); detection is the program entry's
void InitializeExternalViewers();
// the number of known viewers found by the folder search
extern int gExternalViewersCount;

bool HasKnownExternalViewerForCmd(int cmd);
bool CanViewWithKnownExternalViewer(WindowTab* tab, int cmd);
bool ViewWithKnownExternalViewer(WindowTab* tab, int cmd);

// an empty or "*" filter matches all; otherwise the file name against the
// ";"-separated wildcard patterns
bool PathMatchesViewerFilter(const char* path, const char* filter);
// whether the path's extension is one of the ";"-separated extensions of a
// known viewer's filter (".pdf;.djvu"), compared whole and ignoring case
bool ExtensionMatchesViewerFilter(const char* path, const char* filter);
// a viewer of the ExternalViewers setting; false when nothing was started
bool ViewWithExternalViewer(WindowTab* tab, const char* cmdLine, const char* filter);

bool CanSendAsEmailAttachment(WindowTab* tab);
bool SendAsEmailAttachment(MainWindow* win, const char* path);
bool SendCurrentFileAsEmail(WindowTab* tab);

// no tab, no document, or a PDF
bool IsPdfOrNoDocument(WindowTab* tab);

// The argument pattern with "%p" (page), "%d" (the document's folder) and
// "%1" (the document's path) replaced in that order. inQuotes: the pattern
// puts them in quotes, so a folder or path that ends in a backslash (a drive
// root) gets it doubled and never escapes the closing quote. C-heap.
char* ExpandViewerArgs(const char* pattern, const char* docPath, int pageNo, bool inQuotes);

// --- seams

// starts a program with the shell (LaunchFile); tests record it
using ViewerLauncher = bool (*)(const char* exe, const char* params);
extern ViewerLauncher gViewerLauncher;
// shows the "executable not found" error over the frame owner; tests record it
using ViewerErrorFn = void (*)(HWND owner, const char* msg);
extern ViewerErrorFn gShowViewerError;
// test access to the known-viewer table: sets the found path of the first
// row of cmd (null clears it)
void SetKnownViewerPathForTesting(int cmd, const char* path);
