// Connects the print-to-printer mode of start-up to the printing code.
#include "app/startup/ModeSeams.h"
#include "ui/print/PrintFile.h"
#include "app/entry/Entry.h"

void InstallPrintHooks() {
    gPrintFileHook = PrintFile;
}
