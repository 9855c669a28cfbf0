// A print job: a private engine on the document, the printer, the pages or
// the selection and the layout, printed by PrintToDevice on whatever thread
// runs it (the print thread, or the caller for command-line printing).
#pragma once

#include <atomic>

#include "base/FnCallback.h"
#include "ui/print/PrintDevice.h"
#include "ui/print/PrintSettings.h"

class EngineBase;
class AbortCookie;

// One rectangle of the selection to print (named apart from the canvas's
// selection record: a second type under one name breaks the one definition
// rule in every template both instantiate).
struct PrintRectOnPage {
    int pageNo = 0;
    RectF rect; // page units
};

// The abort cookie of the render in progress, shared by the print thread
// (which stores and clears it around every render) and the UI thread (which
// aborts it); both only under the lock.
struct AbortCookieHolder {
    CRITICAL_SECTION lock;
    AbortCookie* cookie = nullptr;

    AbortCookieHolder();
    ~AbortCookieHolder();
    AbortCookieHolder(const AbortCookieHolder&) = delete;
    AbortCookieHolder& operator=(const AbortCookieHolder&) = delete;
    // deletes the cookie
    void Clear();
    void Abort();
};

// a progress report (canceled null) or the question whether the job was
// canceled (the answer is written to *canceled)
struct PrintProgress {
    int current = 0;
    int total = 0;
    bool* canceled = nullptr;
};
using PrintProgressCb = FnCallback<void(PrintProgress*)>;

struct PrintData {
    PrinterInfo* printer = nullptr; // owned
    EngineBase* engine = nullptr;   // one reference held
    PageRanges ranges;
    SmallArray<PrintRectOnPage> sel;
    PrintAdvancedData advData;
    int rotation = 0;
    PrintProgressCb progress;
    AbortCookieHolder* abortCookie = nullptr; // not owned
    bool failedEngineClone = false;

    // takes over printer; copies ranges or (when given) the selection
    PrintData(EngineBase* engine, PrinterInfo* printer, const PageRanges* ranges, const PrintAdvancedData& adv,
              int rotation = 0, const SmallArray<PrintRectOnPage>* sel = nullptr);
    ~PrintData();
    PrintData(const PrintData&) = delete;
    PrintData& operator=(const PrintData&) = delete;
};

// the document name the spooler shows: the file path, or in plugin mode the
// file name of the plugin's address ("filename" when it has none)
char* PrintDocumentName(const char* filePath);

// prints the job; false when nothing was printed or the device failed
bool PrintToDevice(PrintData& pd);

// the number of pages a page job prints (after the even/odd filter)
int CountPrintedPages(const PageRanges& ranges, PrintRangeAdv filter);

// Where one page of a page job lands: the rotation and zoom it is rendered
// with and the device offset of its top-left corner.
struct PagePlacement {
    int rotation = 0;
    float zoom = 1.f;
    Point offset;
};

// mediaBox: the page's size; content: its printed content box, transformed
// by the page rotation at zoom 1 (pass the rotation's result through
// contentForRotation, since the rotation is only known here)
struct PagePlacementInput {
    SizeF pageSize;
    bool landscape = false;
    bool autoRotate = true;
    PrintScaleAdv scale = PrintScaleAdv::Shrink;
    float dpiFactor = 1.f;
    PrintMetrics metrics;
};
// the rotation a page gets on the paper
int PrintPageRotation(SizeF pageSize, bool autoRotate, bool landscape);
// content: the page's content box at zoom 1 in the rotation PrintPageRotation gave
PagePlacement PlacePrintedPage(const PagePlacementInput& in, RectF content);
