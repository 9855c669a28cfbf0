// Under Wine the first GDI+ font of a process builds GDI+'s list of the
// installed fonts (70-100 ms of a core). A thread makes and drops one GDI+
// font of the system's message font ahead of the first text drawn through
// GDI+ (the start page, a dragged tab); that code waits for it if it is not
// done yet. It is started once the first page is up, or before the frame
// when the frame shows the start page: the document's first screen draws
// no GDI+ text.
#pragma once

// after GDI+ is started; a second call does nothing; UI thread
void StartGdiplusFontWarmUp();
// before making a GDI+ font: returns at once when the warm-up is done or
// was never started; any thread
void WaitForGdiplusFontWarmUp();
