// The windows' part of start-up: the saved session and the documents of the
// command line, or the hand-over to a running instance.
#pragma once

#include "base/BaseUtil.h"
#include "base/SmallArray.h"

struct Flags;
struct GlobalPrefs;
struct SessionData;

// whether start-up restores the saved session
bool ShouldRestoreSession(const GlobalPrefs* prefs, bool isPluginMode, bool otherInstanceRuns);
// the tab to select from a session's TabIndex (1-based, 0 for none) for a
// window with tabCount tabs: always a valid index, or -1 without tabs
int ClampedTabIndex(int tabIndex, int tabCount);
// the file of the restored session that loads first, the shown tab of its
// first window (loaded first, lazily or not); null for none
const char* FirstRestoredFileToLoad(const SmallArray<SessionData*>* sessions);
// the frame of a running instance to hand the command line to, or null
HWND ChooseInstanceToForwardTo(const Flags& flags, const GlobalPrefs* prefs, bool isPluginMode, HWND running);
// the process behind a window can be asked about (PROCESS_QUERY_INFORMATION);
// false for a process of a higher integrity level (an elevated one)
bool CanQueryWindowProcess(HWND hwnd);
