// Drives the modal dialogs of this process the way a user would: a helper
// thread waits for the dialog window ("#32770") to show, reads and sets its
// controls and presses a button, while the UI thread sits in the dialog's
// own modal loop.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class ModalDialogDriver {
  public:
    explicit ModalDialogDriver(std::function<void(HWND)> drive);
    ~ModalDialogDriver();
    // waits for the helper; true when it found a dialog and drove it
    bool Join();

  private:
    static DWORD WINAPI Run(void* self);
    std::function<void(HWND)> drive;
    // the dialogs already shown when the driver was made
    std::vector<HWND> shownBefore;
    HANDLE thread = nullptr;
    bool driven = false;
};

// the text of a window or of a dialog's control
std::string WindowTextUtf8(HWND hwnd);
std::string DlgItemTextUtf8(HWND dlg, int id);
// presses a dialog button as a click does
void PressDialogButton(HWND dlg, int id);
