// A CHM document in a frame window: its controller with the browser host
// under the canvas, shown while its tab is the current one. UI thread, but
// for ReadChmDocument.
#pragma once

#include <windows.h>

class ControllerCallback;
class DocController;
struct MainWindow;

// Any thread (a loading thread): the file read and its pages numbered, with
// no browser host yet; null when the file is no readable CHM. cb (the
// window's callback handler) is only kept: nothing calls it before the
// document is in its tab.
DocController* ReadChmDocument(const char* path, ControllerCallback* cb);
// the browser host of a document ReadChmDocument made, under the window's
// canvas and hidden until its tab is shown; false when none can be embedded
// (the document stays the caller's)
bool EmbedChmHost(MainWindow* win, DocController* ctrl);
// both at once, on the UI thread: null when the file is no readable CHM or
// no browser host can be embedded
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
