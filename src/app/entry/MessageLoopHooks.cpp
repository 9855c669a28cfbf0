// The message loop's view of the toolkit: its windows pre-translate their
// messages, and the current modeless dialog gets its dialog keys. The
// accelerator tables join here once the frame has them.
#include "base/BaseUtil.h"
#include "app/startup/MessageLoop.h"
#include "toolkit/WindowBase.h"
#include "app/entry/Entry.h"

static bool PreTranslate(MSG* msg) {
    return PreTranslateWindowMessage(*msg);
}

void InstallMessageLoopHooks() {
    gMessageLoopHooks.preTranslate = PreTranslate;
    gMessageLoopHooks.modelessDialog = GetCurrentModelessDialog;
}
