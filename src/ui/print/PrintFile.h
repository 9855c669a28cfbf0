// Printing without a window: the print-to-printer mode of the command line
// prints each file with a print-settings string, synchronously.
#pragma once

class EngineBase;

// logs "caption: message" and, with displayErrors, shows a warning box
void ShowPrintingError(bool displayErrors, const char* message, const char* caption);

// printerName null: the default printer
bool PrintFile(const char* path, const char* printerName, bool displayErrors, const char* printSettings);
bool PrintFile2(EngineBase* engine, const char* printerName, bool displayErrors, const char* printSettings);
