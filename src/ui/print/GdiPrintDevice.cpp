/*
 * Implements the print device on a Windows printer device context. Create makes the context from
 * the printer's name and device mode, and the other methods forward to GDI through that one
 * handle, so Create must succeed before any of them is called. The print loop then calls StartDoc,
 * one StartPage, Blit and EndPage round per page, and EndDoc or AbortDoc; the destructor frees the
 * context.
 */
#include "ui/print/PrintDevice.h"

#include <winspool.h>

#include "base/Log.h"
#include "base/RenderedBitmap.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/LazyDlls.h"
#include "ui/print/PrinterInfo.h"

namespace {

class GdiPrintDevice : public PrintDevice {
  public:
    explicit GdiPrintDevice(PrinterInfo* printer) : printer(printer) {
    }
    ~GdiPrintDevice() override {
        // The handle is null when Create was not called or failed.
        if (hdc) {
            DeleteDC(hdc);
        }
    }
    bool Create() override {
        WCHAR* dev = ToWStr(printer->name);
        // the driver merges our changes of the device mode into its own
        HANDLE h = nullptr;
        if (printer->devMode && lazydll::OpenPrinterW(dev, &h, nullptr) && h) {
            // Input and output are the same buffer, so CreateDCW below gets the merged settings.
            // If the printer can't be opened, the device mode is used as it stands.
            lazydll::DocumentPropertiesW(nullptr, h, dev, printer->devMode, printer->devMode, DM_IN_BUFFER | DM_OUT_BUFFER);
            lazydll::ClosePrinter(h);
        }
        hdc = CreateDCW(nullptr, dev, nullptr, printer->devMode);
        str::Free(dev);
        if (!hdc) {
            logf("PrintToDevice: CreateDCW('%s') failed\n", printer->name);
        }
        return hdc != nullptr;
    }
    int StartDoc(const char* docName, const char* output) override {
        DOCINFOW di{};
        di.cbSize = sizeof(di);
        WCHAR* name = ToWStr(docName ? docName : "");
        // A null output leaves lpszOutput null, and the job goes to the printer; otherwise it
        // names the file to print to.
        WCHAR* out = output ? ToWStr(output) : nullptr;
        di.lpszDocName = name;
        di.lpszOutput = out;
        int res = ::StartDocW(hdc, &di);
        str::Free(name);
        str::Free(out);
        return res;
    }
    PrintMetrics GetMetrics() override {
        // In MM_TEXT one logical unit is one device pixel, so the placement offsets computed from
        // these metrics are pixels too.
        SetMapMode(hdc, MM_TEXT);
        PrintMetrics m;
        m.paper = Size(GetDeviceCaps(hdc, PHYSICALWIDTH), GetDeviceCaps(hdc, PHYSICALHEIGHT));
        m.printable = Rect(GetDeviceCaps(hdc, PHYSICALOFFSETX), GetDeviceCaps(hdc, PHYSICALOFFSETY),
                           GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES));
        m.dpiX = GetDeviceCaps(hdc, LOGPIXELSX);
        m.dpiY = GetDeviceCaps(hdc, LOGPIXELSY);
        return m;
    }
    int StartPage() override {
        return ::StartPage(hdc);
    }
    bool Blit(RenderedBitmap* bmp, Rect target) override {
        return bmp->Blit(hdc, target);
    }
    int EndPage() override {
        return ::EndPage(hdc);
    }
    int EndDoc() override {
        return ::EndDoc(hdc);
    }
    void AbortDoc() override {
        ::AbortDoc(hdc);
    }

  private:
    PrinterInfo* printer = nullptr;
    HDC hdc = nullptr;
};

} // namespace

PrintDevice* NewGdiPrintDevice(PrinterInfo* printer) {
    return new GdiPrintDevice(printer);
}

PrintDeviceFactory gPrintDeviceFactory = NewGdiPrintDevice;
