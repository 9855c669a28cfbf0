// Connects the print-to-printer mode and the detection of external viewers
// of start-up to their code with the windows.
#include "app/startup/ModeSeams.h"
#include "ui/integration/ExternalViewers.h"
#include "ui/print/PrintFile.h"
#include "app/entry/Entry.h"

void InstallPrintHooks() {
    gPrintFileHook = PrintFile;
    gDetectExternalViewersHook = StartDetectingKnownExternalViewers;
}
