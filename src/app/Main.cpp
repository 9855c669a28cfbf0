// Program entry of the viewer. Start-up is built up here step by step; for
// now the executable only starts and exits cleanly.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return 0;
}
