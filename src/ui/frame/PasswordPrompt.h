// The password question of an encrypted document. The engine asks from the
// thread that opens the file; the question itself always runs on the UI
// thread, which owns the settings and the windows.
#pragma once

#include "base/BaseUtil.h"

struct MainWindow;

struct PasswordPromptArgs {
    MainWindow* win = nullptr;
    const char* fileName = nullptr;
    const u8* fileDigest = nullptr;
    u8* decryptionKeyOut = nullptr;
    int* defaultPasswordsTried = nullptr;
    bool saveKey = false;
};

// any thread; a heap password or null (see PasswordUI::GetPassword)
char* RunPasswordPromptOnUiThread(PasswordPromptArgs* args);
// UI thread: remembered key, default passwords, then the dialog
char* AskPasswordOnUiThread(PasswordPromptArgs* args);
