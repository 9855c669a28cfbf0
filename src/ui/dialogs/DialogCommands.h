// The frame commands that open the dialogs, the properties window and the
// author notice. UI thread.
#pragma once

struct MainWindow;

// routes the commands and sets the hooks other areas call; once
void RegisterDialogCommands();
// the UI language becomes code (nothing for null or the current one): the
// windows take the new texts and the settings are saved
void ChangeLanguage(const char* code);
