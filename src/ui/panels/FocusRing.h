// Tab and Shift+Tab move the keyboard focus around the parts of a frame.
#pragma once

struct MainWindow;

// the focus goes to the next part of win's ring (the previous one when
// backwards): the frame, the page and find boxes while the toolbar shows
// a document, the outline and the favorites trees while they are shown.
// From a window outside the ring it goes to the frame.
void AdvanceFocus(MainWindow* win, bool backwards);
