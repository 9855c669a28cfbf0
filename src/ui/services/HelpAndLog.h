// The built-in manual (extracted from the executable on first use) and the
// log file, opened with their associated programs.
#pragma once

#include "base/BaseUtil.h"

// the manual's page names
constexpr const char* kManualMainPage = "Tessary-documentation.html";
constexpr const char* kManualShortcutsPage = "Keyboard-shortcuts.html";
// the executable's data resource that holds the manual archive
constexpr int kManualResourceId = 3;

// Extracts the manual into the crash-information folder (once) and opens
// fileName of it; false when there is no manual or it could not be opened.
bool OpenManualAtFile(const char* fileName);
// writes the log to the command line's log file (or the default one in the
// data folder) and opens it; false when nothing could be opened
bool ShowLogFile();
