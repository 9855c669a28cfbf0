// The printer as the print loop sees it: a document of pages drawn with
// bitmaps. The real device wraps a printer device context; tests substitute
// one that records the calls.
#pragma once

#include <windows.h>

#include "base/Geometry.h"

class RenderedBitmap;
struct PrinterInfo;

struct PrintMetrics {
    // the whole sheet, in device pixels
    Size paper;
    // the part the printer can mark: offset on the sheet and size
    Rect printable;
    int dpiX = 0;
    int dpiY = 0;
};

// One print document on one printer. Results below 1 are failures, as the
// spooler reports them. The destructor releases the device on every path.
class PrintDevice {
  public:
    virtual ~PrintDevice() = default;
    // creates the device for the printer's device mode; false when it cannot
    virtual bool Create() = 0;
    virtual int StartDoc(const char* docName, const char* output) = 0;
    virtual PrintMetrics GetMetrics() = 0;
    virtual int StartPage() = 0;
    virtual bool Blit(RenderedBitmap* bmp, Rect target) = 0;
    virtual int EndPage() = 0;
    virtual int EndDoc() = 0;
    virtual void AbortDoc() = 0;
};

// A device over the printer's device context; the printer record must
// outlive it.
PrintDevice* NewGdiPrintDevice(PrinterInfo* printer);

// How print jobs make their device; tests replace it.
using PrintDeviceFactory = PrintDevice* (*)(PrinterInfo* printer);
extern PrintDeviceFactory gPrintDeviceFactory;
