// The frame windows as the update check's user interface.
#pragma once

// once, on the UI thread, when the frames are ready
void InstallFrameUpdateUi();
