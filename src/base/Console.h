// Talking to a console from this GUI program: attaching to the console of
// the program that started us (or opening one of our own) so that printed
// output shows, and ending that console politely. UI thread.
#pragma once

#include "base/BaseUtil.h"

enum class ConsoleState {
    None = 0,
    AttachedToParent = 1,
    Allocated = 2, // a console of our own
};

ConsoleState GetConsoleState();

// attaches to the parent's console; true when attached (now or before)
bool AttachToParentConsole();
// attaches to the parent's console, else opens one of our own with 500
// lines of scroll-back; true when the console is our own
bool AttachOrAllocConsole();
// Ends the console: a parent's console gets a fresh line and is let go; our
// own waits for a key so its text can be read before it closes.
void FinishConsole();
// points the C standard output and error at the console
void RedirectStdHandlesToConsole();
