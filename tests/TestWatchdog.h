// The test programs' watchdog (TestWatchdog.cpp) names the running test when
// the program hangs or crashes. A test that walks a table of cases says which
// case it is in, so that the name says that too.
#pragma once

// Any thread; the text is copied (and cut at 511 bytes).
void WatchdogCase(const char* what);
