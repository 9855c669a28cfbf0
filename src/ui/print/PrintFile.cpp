/*
 * Prints a file synchronously, without a window. PrintFile opens the engine and checks the
 * permission; PrintFile2 finds the printer, chooses a paper size, parses the settings string and
 * passes a PrintData to PrintToDevice. The paper is first guessed from page 1, then left to the
 * settings, and set to the page's exact size only when neither decided it.
 */
#include "ui/print/PrintFile.h"

#include <math.h>

#include "base/ControlUtil.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "engines/EngineCreate.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "ui/print/PrintJob.h"

void ShowPrintingError(bool displayErrors, const char* message, const char* caption) {
    logf("%s: %s\n", caption, message);
    if (displayErrors) {
        MessageBoxWarningW(nullptr, ToWStrTemp(message), ToWStrTemp(caption), MessageBoxRtlFlags());
    }
}

// page 1's media box in the engine's units scaled by zoom / file DPI
static SizeF FirstPageSize(EngineBase* engine, float zoom) {
    float dpi = engine->fileDPI > 0 ? engine->fileDPI : 96.f;
    RectF box = engine->Transform(engine->PageMediabox(1), 1, zoom / dpi, 0);
    return box.Size();
}

// the format of page 1, written to the device mode only when recognised
static bool PreselectPaper(EngineBase* engine, DEVMODEW* dm) {
    SizeF inches = FirstPageSize(engine, 1.f);
    short code = PaperCodeForFormat(GetPaperKind(inches.dx, inches.dy));
    // Code 0 stands for a format without a paper code; the device mode then keeps its paper.
    if (code == 0) {
        return false;
    }
    dm->dmPaperSize = code;
    return true;
}

bool PrintFile2(EngineBase* engine, const char* printerName, bool displayErrors, const char* printSettings) {
    const char* problem = GetTranslation("Printing problem.");
    if (!engine) {
        ShowPrintingError(displayErrors, GetTranslation("Cannot print this file"), problem);
        log("PrintFile2: engine is null\n");
        return false;
    }
    logf("PrintFile2: file: '%s', printer: '%s'\n", engine->filePath ? engine->filePath : "",
         printerName ? printerName : "");
    int pageCount = engine->PageCount();
    if (pageCount < 1) {
        // no page to print: a range 1..0 would run backwards into page 0
        ShowPrintingError(displayErrors, GetTranslation("Cannot print this file"), problem);
        log("PrintFile2: the document has no pages\n");
        return false;
    }
    if (!printerName) {
        printerName = GetDefaultPrinterNameTemp();
        if (!printerName) {
            log("PrintFile: GetDefaultPrinterName() failed\n");
            return false;
        }
    }
    PrinterInfo* printer = GetPrinterInfo(printerName);
    if (!printer) {
        ShowPrintingError(displayErrors, GetTranslation("Printer with given name doesn't exist"), problem);
        return false;
    }
    // Runs before the settings are parsed, so that a paper chosen there is applied after this
    // guess.
    bool recognised = PreselectPaper(engine, printer->devMode);

    PageRanges ranges;
    PrintAdvancedData adv;
    PrintSettingsResult parsed = ParsePrintSettings(printSettings, pageCount, printer, ranges, adv);
    // Settings that name no pages mean the whole document.
    if (ranges.Size() == 0) {
        PRINTPAGERANGE all = {1, (DWORD)pageCount};
        ranges.Append(all);
    }
    // The page's own size is used only with automatic rotation, an unrecognised format and no
    // paper in the settings. SetPaperForPageSize gets it in tenths of a millimetre.
    if (adv.rotation == PrintRotationAdv::Auto && !recognised && !parsed.paperChosen) {
        SizeF tenthsMm = FirstPageSize(engine, 254.f);
        SetPaperForPageSize(printer, tenthsMm.dx, tenthsMm.dy);
    }

    // Takes over the printer record and frees it at the end of this function, so printer must not
    // be deleted here. No progress callback is set, so this job can't be cancelled.
    PrintData pd(engine, printer, &ranges, adv);
    bool ok = PrintToDevice(pd);
    if (!ok) {
        log("PrintToDevice: failed\n");
        ShowPrintingError(displayErrors, GetTranslation("Couldn't initialize printer"), problem);
    }
    log("PrintFile2: finished ok\n");
    return ok;
}

bool PrintFile(const char* path, const char* printerName, bool displayErrors, const char* printSettings) {
    logf("PrintFile: file: '%s', printer: '%s'\n", path ? path : "", printerName ? printerName : "");
    char* normalized = path::Normalize(path);
    EngineBase* engine = normalized ? CreateEngineFromFile(normalized, nullptr) : nullptr;
    if (!engine) {
        char* msg = str::Format(GetTranslation("Couldn't open file '%s' for printing"), path ? path : "");
        ShowPrintingError(displayErrors, msg, GetTranslation("Error"));
        str::Free(msg);
        return false;
    }
    bool ok = false;
    if (HasPermission(Perm::PrinterAccess)) {
        // Without the permission the file is not printed and the result stays false.
        ok = PrintFile2(engine, printerName, displayErrors, printSettings);
    }
    // Drops only this function's reference; the PrintData had its own clone or reference and has
    // released it by now.
    SafeEngineRelease(&engine);
    log("PrintFile: finished ok\n");
    return ok;
}
