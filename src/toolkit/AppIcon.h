// The application icon of the executable's resources, which every window
// that shows the icon loads.
#pragma once

int GetAppIconId();
