// The print options of one job: page ranges, the "Advanced" choices, and the
// print-settings string of command-line printing that sets them together
// with the printer's device mode. Pure functions over a PrinterInfo.
#pragma once

#include "ui/print/PrinterInfo.h"

enum class PrintRangeAdv : int { All = 0, Even, Odd };
enum class PrintScaleAdv : int { None = 0, Shrink, Fit };
enum class PrintRotationAdv : int { Auto = 0, Portrait, Landscape };

struct PrintAdvancedData {
    PrintRangeAdv range = PrintRangeAdv::All;
    PrintScaleAdv scale = PrintScaleAdv::Shrink;
    PrintRotationAdv rotation = PrintRotationAdv::Auto;
    bool autoRotate = true;
};

// 1-based; from > to prints backwards
using PageRanges = SmallArray<PRINTPAGERANGE>;

// copies beyond this are ignored as a settings item
constexpr int kMaxPrintCopies = 999;

// What a print-settings string changed besides the device mode.
struct PrintSettingsResult {
    // a "paper=" or "paperkind=" item chose the paper
    bool paperChosen = false;
};

// Applies the items of settings (split at ",") in order: page ranges
// clamped to 1..pageCount go to ranges, layout choices to adv, printer
// choices to pi's device mode and output. A null settings changes nothing.
PrintSettingsResult ParsePrintSettings(const char* settings, int pageCount, PrinterInfo* pi, PageRanges& ranges,
                                       PrintAdvancedData& adv);

// The paper of pi whose size (tenths of a mm) is within 1 mm of the page's
// in both sides, either orientation: its DMPAPER code, or 0 when none fits.
short MatchPaperBySize(const PrinterInfo* pi, int pageDx, int pageDy);

// the largest paper side the 16-bit device-mode fields hold (tenths of a mm)
constexpr int kMaxCustomPaperSide = 32767;

// Page size in tenths of a mm (as floats from the engine) made safe for the
// device mode: non-finite or non-positive sides become 1, huge ones the
// largest the fields hold (the page is then shrunk to it when printing).
void ClampPaperSize(float dx, float dy, int* outDx, int* outDy);

// Chooses the paper for a page of dx x dy tenths of a mm: a matching paper of
// the printer, or a custom paper of the page's size.
void SetPaperForPageSize(PrinterInfo* pi, float dx, float dy);
