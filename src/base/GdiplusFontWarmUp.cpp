#include "base/GdiplusFontWarmUp.h"

#include "base/BaseUtil.h"

#include <ole2.h>
// after the OLE headers: they declare the property ids GDI+ uses
#include <gdiplus.h>

#include "base/Atomic.h"
#include "base/Log.h"
#include "base/Threading.h"

namespace {

// set by the warm-up thread when its font is made and dropped
HANDLE gWarmUpDone = nullptr;
int gWarmUpFinished = 0;
// a warm-up that takes longer than this (a broken font setup) is not
// waited for any more: the first font then pays the rest itself
constexpr DWORD kMaxWaitMs = 2000;

void WarmUpGdiplusFonts() {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    HDC hdc = CreateCompatibleDC(nullptr);
    if (hdc && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) {
        // the way the tab strip makes its font: from a GDI font on a DC
        HFONT hfont = CreateFontIndirectW(&ncm.lfMessageFont);
        if (hfont) {
            Gdiplus::Font font(hdc, hfont);
            DeleteObject(hfont);
        }
    }
    if (hdc) {
        DeleteDC(hdc);
    }
    AtomicBoolSet(&gWarmUpFinished, true);
    SetEvent(gWarmUpDone);
}

} // namespace

void StartGdiplusFontWarmUp() {
    if (gWarmUpDone) {
        return;
    }
    gWarmUpDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!gWarmUpDone) {
        return;
    }
    RunAsync(MkFnCallback(WarmUpGdiplusFonts), "GdiplusFontWarmUp");
}

void WaitForGdiplusFontWarmUp() {
    if (!gWarmUpDone || AtomicBoolGet(&gWarmUpFinished)) {
        return;
    }
    if (WaitForSingleObject(gWarmUpDone, kMaxWaitMs) != WAIT_OBJECT_0) {
        logf("WaitForGdiplusFontWarmUp: not done after %d ms\n", (int)kMaxWaitMs);
        AtomicBoolSet(&gWarmUpFinished, true);
    }
}
