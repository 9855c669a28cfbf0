// Whether the program is on its way out, for those who would hand it new
// documents (a second start of the program through DDE and WM_COPYDATA).
#pragma once

// set while every window is being closed to end the program
extern bool gClosingAllWindows;
// All windows are closing: documents handed over now would be lost with
// them.
bool IsProgramClosing();
