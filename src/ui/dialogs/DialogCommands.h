// The frame commands that open the dialogs, the properties window and the
// author notice. UI thread.
#pragma once

struct MainWindow;

// routes the commands and sets the hooks other areas call; once
void RegisterDialogCommands();
