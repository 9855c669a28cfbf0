// Under Wine the first GDI+ font of a process builds GDI+'s list of the
// installed fonts (70-100 ms), and the first paint of the tab strip would
// pay for it. A thread started early in the run makes and drops one GDI+
// font of the system's message font while the frame is made; the first
// code that makes a GDI+ font waits for it if it is not done yet.
#pragma once

// once, after GDI+ is started; UI thread
void StartGdiplusFontWarmUp();
// before making a GDI+ font: returns at once when the warm-up is done or
// was never started; any thread
void WaitForGdiplusFontWarmUp();
