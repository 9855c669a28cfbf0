// The print command of a frame window: the system print dialog, then the
// job on a print thread (one per window) with a progress notification that
// aborts it when closed. UI thread only.
#pragma once

#include "ui/print/PrintJob.h"

struct MainWindow;
struct WindowTab;

// waitForCompletion prints on the calling thread
void PrintCurrentFile(MainWindow* win, bool waitForCompletion = false);
// the print command as menus and accelerators run it
void OnMenuPrint(MainWindow* win, bool waitForCompletion = false);
// stops the window's running job and waits for its thread
void AbortPrinting(MainWindow* win);
// the window has a job that has not been torn down yet
bool IsPrinting(MainWindow* win);

// --- seams: the dialog, the printer and the progress notification

struct PrintDialogArgs {
    HWND owner = nullptr;
    int pageCount = 0;
    bool hasSelection = false;
    // the remembered device mode, or null
    const DEVMODEW* devMode = nullptr;
    PrintAdvancedData adv;
};

struct PrintDialogResult {
    bool print = false;      // the user chose Print
    char* deviceName = nullptr;
    DEVMODEW* devMode = nullptr; // a buffer of the device mode's own size
    DWORD flags = 0;             // PD_CURRENTPAGE, PD_SELECTION, PD_PAGENUMS
    PageRanges ranges;
    PrintAdvancedData adv;

    PrintDialogResult() = default;
    ~PrintDialogResult();
    PrintDialogResult(const PrintDialogResult&) = delete;
    PrintDialogResult& operator=(const PrintDialogResult&) = delete;
};

// false when the dialog could not be shown
using PrintDialogFn = bool (*)(const PrintDialogArgs& args, PrintDialogResult& res);
// the system print dialog (PrintDlgExW)
bool ShowSystemPrintDialog(const PrintDialogArgs& args, PrintDialogResult& res);
extern PrintDialogFn gPrintDialog;
// how the command reads the chosen printer (GetPrinterInfo)
extern PrinterInfo* (*gPrinterInfoSource)(const char* name);
// the text selection of a tab as page rectangles; false (the default) when
// the tab has none
extern bool (*gTabSelection)(WindowTab* tab, SmallArray<PrintRectOnPage>& out);

// the "Advanced" page of the print dialog, editing data while the dialog is
// shown; null (the default) shows the dialog without it
extern HPROPSHEETPAGE (*gCreatePrintAdvancedPage)(PrintAdvancedData* data);

// The progress notification of a job. Show returns a handle (or null when
// there is no notification); closing it by the user runs onClose.
class PrintNotifier {
  public:
    virtual ~PrintNotifier() = default;
    virtual void* Show(MainWindow* win, const FnCallback<void()>& onClose) = 0;
    virtual void Update(void* notification, const char* text, int percent) = 0;
    virtual void Remove(MainWindow* win, void* notification) = 0;
};
// null: jobs run without a notification
extern PrintNotifier* gPrintNotifier;

// the program's notifier (a notification over the canvas) and the tab's
// shown text selection, set into gPrintNotifier and gTabSelection
void InstallPrintProgressAndSelection();
