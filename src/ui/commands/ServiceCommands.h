// Routes the commands whose actions live with the window-side services,
// saving and renaming, printing, favorites, themes, the About window, the
// update check and the programs the document is handed to. The actions
// that reach the network or another program go through the seams below.
#pragma once

#include "base/BaseUtil.h"

struct WindowTab;

// once, when the frames are set up
void RegisterServiceCommands();

// the update check the command starts (not automatic); set with the
// update's windows, null (the command is refused) until then
extern void (*gStartUpdateCheck)(HWND hwndFrame);
// hands the tab's document to the mail program
extern bool (*gSendTabByMail)(WindowTab* tab);
