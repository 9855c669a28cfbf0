// What the print code knows about one printer: its device mode, paper sizes
// and sources and a few capabilities, read from the spooler by
// GetPrinterInfo; plus the recognition of standard paper formats.
#pragma once

#include <windows.h>
// the print dialog's page ranges are declared only with COM's macros
#include <objbase.h>
#include <commdlg.h>
#include <winspool.h>

#include "base/BaseUtil.h"
#include "base/SmallArray.h"
#include "base/StrVec.h"

// the driver's fixed widths of paper and source names, in UTF-16 units;
// a name that fills its field has no terminator
constexpr int kPaperNameLen = 64;
constexpr int kBinNameLen = 24;

// One printer, owned by one print job; frees everything it points to.
struct PrinterInfo {
    char* name = nullptr;
    // file to print into ("output="), or null
    char* output = nullptr;
    // the printer's device mode in a buffer of devModeSize bytes (the size
    // the driver reports, which may exceed sizeof(DEVMODEW))
    DEVMODEW* devMode = nullptr;
    int devModeSize = 0;
    PRINTER_INFO_2W* info = nullptr;

    int nPaperSizes = 0;
    SmallArray<u16> papers;
    StrVec paperNames;
    // tenths of a millimetre
    SmallArray<POINT> paperSizes;

    int nBins = 0;
    SmallArray<u16> bins;
    StrVec binNames;

    bool isColor = false;
    bool canDuplex = false;
    bool canStaple = false;
    bool canCollate = false;
    int orientation = 0;

    explicit PrinterInfo(const char* name);
    ~PrinterInfo();
    PrinterInfo(const PrinterInfo&) = delete;
    PrinterInfo& operator=(const PrinterInfo&) = delete;

    // replaces the device mode by a copy of dm (size taken from dm itself)
    bool SetDevMode(const DEVMODEW* dm);
};

// a new record, or null when the printer does not exist or its driver
// answers inconsistently (no paper sizes, counts that do not agree)
PrinterInfo* GetPrinterInfo(const char* name);

// UTF-8 copy of a fixed-width driver name field of at most maxLen units
char* DriverNameToUtf8(const WCHAR* field, int maxLen);

enum class PaperFormat : int { Other = 0, A2, A3, A4, A5, A6, Letter, Legal, Tabloid, Statement };

// the standard format of a page of dx x dy inches (either orientation)
PaperFormat GetPaperKind(float dx, float dy);
// the DMPAPER code that selects the format; 0 for Other
short PaperCodeForFormat(PaperFormat format);
