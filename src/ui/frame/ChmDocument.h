// A CHM document in a frame window: its controller with the browser host
// under the canvas, shown while its tab is the current one. UI thread.
#pragma once

#include <windows.h>

class DocController;
struct MainWindow;

// the controller for a CHM file, its host created hidden; null when the file
// is no readable CHM or no browser host can be embedded
DocController* CreateChmController(MainWindow* win, const char* path);
// shows the host of a CHM controller (nothing for other controllers)
void AttachChmHost(DocController* ctrl);
// hides it while another tab is shown or the document goes
void DetachChmHost(DocController* ctrl);
// the first page shown after loading, clamped to the document
void ShowChmStartPage(DocController* ctrl, int pageNo, float zoom);
// the browser scrolls with the paging and arrow keys: true when the key was
// handed to a CHM document's browser
bool PassKeyToChmDocument(DocController* ctrl, WPARAM key);
LRESULT PassMessageToChmDocument(DocController* ctrl, UINT msg, WPARAM wp, LPARAM lp);
