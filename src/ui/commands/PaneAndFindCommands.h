// The commands whose actions live with find, selection and the outline pane.
#pragma once

// once, when the frames are set up
void RegisterPaneAndFindCommands();
