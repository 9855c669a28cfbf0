// Entry points of the small modal dialogs of the frame window.
#pragma once

#include <windows.h>

// Asks for the password of fileName (shown as given). rememberOut, when
// given, offers "remember the password" and receives the choice. A heap
// password, or null when cancelled.
char* ShowPasswordDialog(HWND hwndOwner, const char* fileName, bool* rememberOut);

constexpr const char* kPasswordDialogTitle = "Enter password";
// control ids of the password dialog (tests script it through them)
constexpr int kIdPasswordEdit = 1001;
constexpr int kIdRememberPassword = 1002;
constexpr int kIdPasswordMessage = 1003;
