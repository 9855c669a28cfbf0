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
// Stops the window's search and waits until its thread has ended; its
// result is then dropped. True when a search was stopped or a progress
// display removed.
bool AboftFinding(MainWindow* win, bool removeProgress);
// Stops and waits for every search that reads ctrl: called before a
// controller is freed, so that no search outlives its document.
void StopFindingInController(DocController* ctrl);
// a search of win has started and its end has not been shown yet
bool IsFindRunning(MainWindow* win);

// --- commands (FindCommands.cpp)
void FindFirst(MainWindow* win);
void FindNext(MainWindow* win);
void FindPrev(MainWindow* win);
void FindSelection(MainWindow* win, bool forward);
bool FindToggleMatchCase(MainWindow* win);
// enables or disables the toolbar's find buttons (when there is a toolbar)
void EnableFindButtons(MainWindow* win, bool enable);
// puts text in the find box, its modified flag cleared before and after
void SetFindBoxText(MainWindow* win, const char* text);
