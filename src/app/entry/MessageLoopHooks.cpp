// The message loop's view of the windows: the toolkit's windows
// pre-translate their messages, the shortcut layer turns keys into
// commands (and keeps back an Alt release a shortcut used), and the current
// modeless dialog gets its dialog keys.
#include "base/BaseUtil.h"
#include "app/startup/MessageLoop.h"
#include "toolkit/WindowBase.h"
#include "app/entry/Entry.h"
#include "ui/commands/Accelerators.h"

static bool PreTranslate(MSG* msg) {
    return PreTranslateWindowMessage(*msg);
}

void InstallMessageLoopHooks() {
    gMessageLoopHooks.preTranslate = PreTranslate;
    gMessageLoopHooks.translateShortcut = TranslateShortcutMessage;
    gMessageLoopHooks.modelessDialog = GetCurrentModelessDialog;
}
