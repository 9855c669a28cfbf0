/*
 * Gives a GUI process a console for its C output streams and lets go of it again. gConsoleState
 * records what is held and steers the calls: attaching twice does nothing new, and FinishConsole
 * treats a parent's console differently from one opened here. After FinishConsole the state is
 * None, so a console can be attached anew.
 */
#include "base/Console.h"

// lines of scroll-back of a console we open ourselves
constexpr SHORT kAllocatedConsoleLines = 500;

static ConsoleState gConsoleState = ConsoleState::None;

ConsoleState GetConsoleState() {
    return gConsoleState;
}

void RedirectStdHandlesToConsole() {
    FILE* ignored = nullptr;
    // A GUI process may have null handles here; they pass this test, so the stream still gets
    // opened on the console.
    if (GetStdHandle(STD_OUTPUT_HANDLE) != INVALID_HANDLE_VALUE) {
        if (freopen_s(&ignored, "CONOUT$", "w", stdout) == 0) {
            setvbuf(stdout, nullptr, _IONBF, 0);
        }
    }
    if (GetStdHandle(STD_ERROR_HANDLE) != INVALID_HANDLE_VALUE) {
        if (freopen_s(&ignored, "CONOUT$", "w", stderr) == 0) {
            setvbuf(stderr, nullptr, _IONBF, 0);
        }
    }
}

bool AttachToParentConsole() {
    // Also true when the console is one of our own.
    if (gConsoleState != ConsoleState::None) {
        return true;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return false;
    }
    gConsoleState = ConsoleState::AttachedToParent;
    RedirectStdHandlesToConsole();
    return true;
}

static void SetScrollBackLines(SHORT lines) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(out, &info)) {
        // The width just read is kept; only the number of lines changes.
        info.dwSize.Y = lines;
        SetConsoleScreenBufferSize(out, info.dwSize);
    }
}

bool AttachOrAllocConsole() {
    if (gConsoleState != ConsoleState::None) {
        return gConsoleState == ConsoleState::Allocated;
    }
    // Assumed first, and replaced below when attaching fails.
    gConsoleState = ConsoleState::AttachedToParent;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        AllocConsole();
        gConsoleState = ConsoleState::Allocated;
        SetScrollBackLines(kAllocatedConsoleLines);
    }
    RedirectStdHandlesToConsole();
    return gConsoleState == ConsoleState::Allocated;
}

// waits for a key press in our own console
static void WaitForConsoleKey() {
    // CONIN$ reaches the console's input even when standard input is redirected.
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        return;
    }
    for (;;) {
        INPUT_RECORD rec;
        DWORD n = 0;
        if (!ReadConsoleInputW(in, &rec, 1, &n) || n == 0) {
            break;
        }
        // Key releases, mouse and focus events are passed over; pressing Shift alone is enough to
        // end the wait.
        if (rec.EventType == KEY_EVENT && rec.Event.KeyEvent.bKeyDown) {
            break;
        }
    }
    CloseHandle(in);
}

void FinishConsole() {
    switch (gConsoleState) {
        case ConsoleState::None:
            return;
        case ConsoleState::AttachedToParent:
            // The parent shell printed its prompt before our output; a fresh
            // line is all it needs. Input is never faked: a key sent with
            // SendInput would go to whatever window has the focus.
            fputs("\n", stdout);
            break;
        case ConsoleState::Allocated:
            fputs("Press any key to continue . . .", stdout);
            fflush(stdout);
            WaitForConsoleKey();
            break;
    }
    // Buffered text has to go out before FreeConsole, while there is still a console to show it.
    fflush(stdout);
    fflush(stderr);
    FreeConsole();
    gConsoleState = ConsoleState::None;
}
