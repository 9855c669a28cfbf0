// A long PDF opens with what its first page needs (the engine's
// restOfDocumentPending); the rest, every page's box and the outline, is
// read once that page is on screen, on a thread of its own, and then taken
// by each view of the document. UI thread.
#pragma once

struct MainWindow;

// Starts reading the rest of the window's document when its open left it
// for later and no read was started yet; called once a page of it is
// painted, so that the read takes the document only after the first page.
void ReadRestOfDocumentAfterPagePainted(MainWindow* win);
