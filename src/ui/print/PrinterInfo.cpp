/*
 * Collects what the spooler knows about a printer into one PrinterInfo, and maps page sizes in
 * inches to paper formats and DMPAPER codes. GetPrinterInfo opens the printer, ReadPrinter fetches
 * its info record and default device mode, and ReadPaperAndBins then adds papers, bins and
 * capabilities. If a step reports failure, the partly filled object is deleted, so the caller gets
 * null instead. The format lookups at the end share one table and need no printer.
 */
#include "ui/print/PrinterInfo.h"

#include <winspool.h>

#include "base/Log.h"
#include "base/MemUtil.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/LazyDlls.h"

// the spooler's answers below these sizes cannot hold the records they claim
constexpr DWORD kMinPrinterInfo2Size = 136;
constexpr LONG kMinDevModeSize = 219;

PrinterInfo::PrinterInfo(const char* name) : name(str::Dup(name)) {
}

// devMode and info come from malloc or calloc and so go to free. Partly filled objects from a
// failed ReadPrinter end here too.
PrinterInfo::~PrinterInfo() {
    str::Free(name);
    str::Free(output);
    free(devMode);
    free(info);
}

bool PrinterInfo::SetDevMode(const DEVMODEW* dm) {
    if (!dm) {
        return false;
    }
    // The driver's private data follows the public structure, so both sizes count towards the
    // copy.
    int size = (int)dm->dmSize + (int)dm->dmDriverExtra;
    // A record must at least reach the end of dmFields, because that member tells which others are
    // valid.
    if (size < (int)offsetof(DEVMODEW, dmFields) + (int)sizeof(dm->dmFields)) {
        return false;
    }
    auto* copy = (DEVMODEW*)malloc(size);
    if (!copy) {
        return false;
    }
    // Copying before freeing lets dm point at the current devMode, and a refused or failed call
    // leaves the old one in place.
    memcpy(copy, dm, size);
    free(devMode);
    devMode = copy;
    devModeSize = size;
    return true;
}

// A name that fills its field has no terminating zero, so the scan also stops at maxLen. The
// caller frees the result.
char* DriverNameToUtf8(const WCHAR* field, int maxLen) {
    int n = 0;
    while (n < maxLen && field[n]) {
        n++;
    }
    return ToUtf8(field, (size_t)n);
}

// Records lie back to back at a fixed width: with width 24, record 2 starts at character 48. The
// order is kept, so a name has the same index as its code.
static void ReadNames(const WCHAR* buf, int count, int width, StrVec& out) {
    for (int i = 0; i < count; i++) {
        char* s = DriverNameToUtf8(buf + (size_t)i * width, width);
        out.Append(s);
        str::Free(s);
    }
}

static bool ReadPaperAndBins(const WCHAR* dev, PrinterInfo* pi) {
    int nPapers = lazydll::DeviceCapabilitiesW(dev, nullptr, DC_PAPERS, nullptr, nullptr);
    int nNames = lazydll::DeviceCapabilitiesW(dev, nullptr, DC_PAPERNAMES, nullptr, nullptr);
    int nSizes = lazydll::DeviceCapabilitiesW(dev, nullptr, DC_PAPERSIZE, nullptr, nullptr);
    // The lists are used by common index, so their counts must agree. A failed query returns -1
    // and is caught by the first test.
    if (nPapers < 1 || nPapers != nNames || nPapers != nSizes) {
        logf("GetPrinterInfo: paper counts %d, %d, %d\n", nPapers, nNames, nSizes);
        return false;
    }
    pi->nPaperSizes = nPapers;
    // The arrays get their full length first, because the calls below write straight into els. The
    // casts only satisfy the WCHAR* parameter; codes and sizes are stored, not text.
    pi->papers.MakeSpaceAt(0, nPapers);
    pi->paperSizes.MakeSpaceAt(0, nPapers);
    WCHAR* names = AllocArray<WCHAR>((size_t)nPapers * kPaperNameLen);
    lazydll::DeviceCapabilitiesW(dev, nullptr, DC_PAPERS, (WCHAR*)pi->papers.els, nullptr);
    lazydll::DeviceCapabilitiesW(dev, nullptr, DC_PAPERNAMES, names, nullptr);
    lazydll::DeviceCapabilitiesW(dev, nullptr, DC_PAPERSIZE, (WCHAR*)pi->paperSizes.els, nullptr);
    ReadNames(names, nPapers, kPaperNameLen, pi->paperNames);
    free(names);

    int nBins = lazydll::DeviceCapabilitiesW(dev, nullptr, DC_BINS, nullptr, nullptr);
    int nBinNames = lazydll::DeviceCapabilitiesW(dev, nullptr, DC_BINNAMES, nullptr, nullptr);
    // Unlike papers, zero bins is a valid answer; the bin lists then get no entries.
    if (nBins < 0 || nBins != nBinNames) {
        logf("GetPrinterInfo: bin counts %d, %d\n", nBins, nBinNames);
        return false;
    }
    pi->nBins = nBins;
    if (nBins > 0) {
        pi->bins.MakeSpaceAt(0, nBins);
        WCHAR* binNames = AllocArray<WCHAR>((size_t)nBins * kBinNameLen);
        lazydll::DeviceCapabilitiesW(dev, nullptr, DC_BINS, (WCHAR*)pi->bins.els, nullptr);
        lazydll::DeviceCapabilitiesW(dev, nullptr, DC_BINNAMES, binNames, nullptr);
        ReadNames(binNames, nBins, kBinNameLen, pi->binNames);
        free(binNames);
    }
    // Compared with 1 because a failed query returns -1, which would otherwise convert to true.
    pi->isColor = lazydll::DeviceCapabilitiesW(dev, nullptr, DC_COLORDEVICE, nullptr, nullptr) == 1;
    pi->canDuplex = lazydll::DeviceCapabilitiesW(dev, nullptr, DC_DUPLEX, nullptr, nullptr) == 1;
    pi->canStaple = lazydll::DeviceCapabilitiesW(dev, nullptr, DC_STAPLE, nullptr, nullptr) == 1;
    pi->canCollate = lazydll::DeviceCapabilitiesW(dev, nullptr, DC_COLLATE, nullptr, nullptr) == 1;
    pi->orientation = lazydll::DeviceCapabilitiesW(dev, nullptr, DC_ORIENTATION, nullptr, nullptr);
    return true;
}

// Buffers are stored in pi as soon as they are allocated, so an early return leaks nothing:
// GetPrinterInfo deletes pi.
static bool ReadPrinter(HANDLE printer, WCHAR* dev, PrinterInfo* pi) {
    DWORD needed = 0;
    // This call only asks for the size and is expected to fail. If it fails for another reason,
    // needed can stay 0 and the check below refuses it.
    lazydll::GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed <= kMinPrinterInfo2Size) {
        logf("GetPrinterInfo: GetPrinterW needs %d bytes\n", (int)needed);
        return false;
    }
    // The strings of the record lie in the same block behind the structure, hence needed bytes and
    // not sizeof.
    pi->info = (PRINTER_INFO_2W*)calloc(1, needed);
    if (!pi->info || !lazydll::GetPrinterW(printer, 2, (BYTE*)pi->info, needed, &needed)) {
        return false;
    }
    LONG dmSize = lazydll::DocumentPropertiesW(nullptr, printer, dev, nullptr, nullptr, 0);
    // The signed comparison also catches the negative result of a failed call.
    if (dmSize <= kMinDevModeSize) {
        logf("GetPrinterInfo: DocumentPropertiesW gives %d bytes\n", (int)dmSize);
        return false;
    }
    pi->devMode = (DEVMODEW*)calloc(1, dmSize);
    pi->devModeSize = (int)dmSize;
    if (!pi->devMode ||
        lazydll::DocumentPropertiesW(nullptr, printer, dev, pi->devMode, nullptr, DM_OUT_BUFFER) != IDOK) {
        return false;
    }
    return ReadPaperAndBins(dev, pi);
}

// The caller owns the result and deletes it. The handle is closed on success and failure alike,
// since pi keeps only copied data.
PrinterInfo* GetPrinterInfo(const char* name) {
    if (!name) {
        return nullptr;
    }
    WCHAR* dev = ToWStr(name);
    HANDLE printer = nullptr;
    PrinterInfo* pi = nullptr;
    if (lazydll::OpenPrinterW(dev, &printer, nullptr) && printer) {
        pi = new PrinterInfo(name);
        if (!ReadPrinter(printer, dev, pi)) {
            delete pi;
            pi = nullptr;
        }
        lazydll::ClosePrinter(printer);
    } else {
        logf("GetPrinterInfo: OpenPrinterW('%s') failed\n", name);
    }
    str::Free(dev);
    return pi;
}

// inches, both ends included; tried in this order
struct PaperFormatRange {
    PaperFormat format;
    float minDx, maxDx, minDy, maxDy;
    short dmPaper;
};

// Rows hold the short side first, as GetPaperKind compares them; a row with the long side first
// would never match.
static const PaperFormatRange kPaperFormats[] = {
    {PaperFormat::A2, 16.53f, 16.55f, 23.38f, 23.40f, 66},
    {PaperFormat::A3, 11.68f, 11.70f, 16.53f, 16.55f, DMPAPER_A3},
    {PaperFormat::A4, 8.26f, 8.28f, 11.68f, 11.70f, DMPAPER_A4},
    {PaperFormat::A5, 5.82f, 5.85f, 8.26f, 8.28f, DMPAPER_A5},
    {PaperFormat::A6, 4.08f, 4.10f, 5.82f, 5.85f, 70},
    {PaperFormat::Letter, 8.49f, 8.51f, 10.99f, 11.01f, DMPAPER_LETTER},
    {PaperFormat::Legal, 8.49f, 8.51f, 13.99f, 14.01f, DMPAPER_LEGAL},
    {PaperFormat::Tabloid, 10.99f, 11.01f, 16.99f, 17.01f, DMPAPER_TABLOID},
    {PaperFormat::Statement, 5.49f, 5.51f, 8.49f, 8.51f, DMPAPER_STATEMENT},
};

// Sorting the sides makes orientation irrelevant: 11.69 x 8.27 becomes 8.27 x 11.69, fails the A2
// and A3 rows and matches A4. Both sides must fit, so 8.27 x 11 is Other.
PaperFormat GetPaperKind(float dx, float dy) {
    float w = std::min(dx, dy);
    float h = std::max(dx, dy);
    for (const PaperFormatRange& r : kPaperFormats) {
        if (r.minDx <= w && w <= r.maxDx && r.minDy <= h && h <= r.maxDy) {
            return r.format;
        }
    }
    return PaperFormat::Other;
}

// Gives 0 for a format without a row, such as Other.
short PaperCodeForFormat(PaperFormat format) {
    for (const PaperFormatRange& r : kPaperFormats) {
        if (r.format == format) {
            return r.dmPaper;
        }
    }
    return 0;
}
