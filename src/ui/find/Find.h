// Find: searches the text of the find box in the current fixed-page
// document on a worker thread, one search per window at a time, shows its
// progress over the canvas and selects the match it ends with. The find
// commands of the frame call the functions here. UI thread only, except
// the thread body in FindThread.cpp.
#pragma once

#include "ui/commands/Commands.h"
#include "ui/frame/MainWindow.h"

// the find commands and buttons: the toolbar disables these three while a
// search runs
constexpr int kFindPrevCmdId = CmdFindPrev;
constexpr int kFindNextCmdId = CmdFindNext;
constexpr int kFindToggleMatchCaseCmdId = CmdFindToggleMatchCase;

// --- searches (FindThread.cpp)

// starts a search for text (UTF-8); an empty text starts nothing
void FindTextOnThread(MainWindow* win, bool forward, const char* text, bool wasModified, bool showProgress);
// the find box's text and modified flag (the flag is cleared) start a search
void FindTextFromFindBox(MainWindow* win, bool forward, bool showProgress);
// the UI thread waits at most this long for a stopped search's thread
constexpr DWORD kFindStopWaitMs = 300;
// a running search shows its progress at most this often
constexpr DWORD kFindProgressPeriodMs = 100;
// the time the UI thread spent showing searches' progress, and how often
// it did, for tests
extern double gFindProgressUiMs;
extern int gFindProgressShown;

// Stops the window's search and waits a bounded time for its thread; its
// result is dropped. True when a search was stopped or a progress display
// removed.
bool AboftFinding(MainWindow* win, bool removeProgress);
// The window is being deleted: its searches stop at their next question
// whether to stop. Its threads are waited for by the window's deletion.
void StopFindingInWindow(MainWindow* win);
// Stops every search that reads ctrl and waits a bounded time for them:
// called before a controller is freed. False when one has not ended: the
// controller must then be kept, as its search still reads it.
bool StopFindingInController(DocController* ctrl);
// a search of dm has not ended yet: its TextSearch is the search's
bool IsSearchOfModelRunning(DisplayModel* dm);
// a search of win has started and its end has not been shown yet, or one
// waits to start
bool IsFindRunning(MainWindow* win);
// A search that shows its progress runs or waits to start: Find Next and
// Previous stay off until it ends. A search as the find box is typed in
// holds them not: Enter replaces it.
bool AreFindButtonsHeld(MainWindow* win);

// --- commands (FindCommands.cpp)
void FindFirst(MainWindow* win);
void FindNext(MainWindow* win);
void FindPrev(MainWindow* win);
void FindSelection(MainWindow* win, bool forward);
bool FindToggleMatchCase(MainWindow* win);
// enables or disables the toolbar's find buttons (when there is a toolbar);
// Find Next and Previous are enabled only with a text to find
void EnableFindButtons(MainWindow* win, bool enable);
// puts text in the find box, its modified flag cleared before and after
void SetFindBoxText(MainWindow* win, const char* text);
