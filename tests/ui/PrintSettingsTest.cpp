// The print-settings string, paper recognition and paper matching, over a
// hand-made printer description (Wine has no printers).
#include <gtest/gtest.h>

#include <math.h>

#include "PrintTestUtil.h"
#include "base/StrUtil.h"
#include "ui/print/PrintSettings.h"

namespace {

// The expected ranges are first and last page pairs in the order they were written. An empty list
// means that no range was read.
struct RangeCase {
    const char* settings;
    std::vector<std::pair<DWORD, DWORD>> ranges;
};

TEST(PrintSettingsTest, PageRangesAreClampedAndKeepTheirDirection) {
    // The document has 10 pages, so both ends are clamped into 1 to 10: "0-99999" gives 1 to 10,
    // and in "12-3" only the 12 changes, which leaves 10 to 3. The twenty-digit number must end at
    // 10 too, not wrap around to some other page.
    const RangeCase cases[] = {
        {"0-99999", {{1, 10}}},
        {"12-3", {{10, 3}}},
        {"1-3,7", {{1, 3}, {7, 7}}},
        {"99999999999999999999", {{10, 10}}},
        {"0", {{1, 1}}},
        // not plain numbers: no range, all pages are printed by the caller
        {"-5", {}},
        {"3-", {}},
        {"+2", {}},
        {"1-2-3", {}},
        {",,,", {}},
    };
    for (const RangeCase& c : cases) {
        // The parser writes into the printer's device mode, so a fresh printer keeps one case from
        // showing up in the next.
        PrinterInfo* pi = MakeTestPrinter();
        PageRanges ranges;
        PrintAdvancedData adv;
        ParsePrintSettings(c.settings, 10, pi, ranges, adv);
        std::vector<std::pair<DWORD, DWORD>> got;
        // PRINTPAGERANGE has no equality operator, so the ranges are copied into pairs that
        // EXPECT_EQ can compare and print.
        for (const PRINTPAGERANGE& r : ranges) {
            got.push_back({r.nFromPage, r.nToPage});
        }
        EXPECT_EQ(got, c.ranges) << c.settings;
        delete pi;
    }
}

TEST(PrintSettingsTest, LayoutAndDeviceItems) {
    PrinterInfo* pi = MakeTestPrinter();
    PageRanges ranges;
    PrintAdvancedData adv;
    // "ODD" and "Landscape" show that case is ignored, and "bin=Tray2" has to find the source
    // named "Tray 2", whose code is 15.
    ParsePrintSettings("1-3,7,ODD,fit,Landscape,disable-auto-rotation,2x,duplexshort,monochrome,bin=Tray2", 10,
                       pi, ranges, adv);
    EXPECT_EQ(adv.range, PrintRangeAdv::Odd);
    EXPECT_EQ(adv.scale, PrintScaleAdv::Fit);
    EXPECT_EQ(adv.rotation, PrintRotationAdv::Landscape);
    EXPECT_FALSE(adv.autoRotate);
    // This pointer is read again after the second parse, so parsing has to change the device mode
    // in place and not replace it.
    DEVMODEW* dm = pi->devMode;
    EXPECT_EQ(dm->dmCopies, 2);
    EXPECT_TRUE(dm->dmFields & DM_COPIES);
    // Horizontal duplex is the one that flips on the short edge.
    EXPECT_EQ(dm->dmDuplex, DMDUP_HORIZONTAL);
    EXPECT_EQ(dm->dmColor, DMCOLOR_MONOCHROME);
    EXPECT_EQ(dm->dmDefaultSource, 15);

    // a later item of the same kind wins
    ParsePrintSettings("shrink,noscale,duplex,simplex", 10, pi, ranges, adv);
    EXPECT_EQ(adv.scale, PrintScaleAdv::None);
    EXPECT_EQ(dm->dmDuplex, DMDUP_SIMPLEX);
    delete pi;
}

TEST(PrintSettingsTest, CopiesOutsideOneTo999ChangeNothing) {
    for (const char* s : {"1000x", "0x", "x", "-2x"}) {
        PrinterInfo* pi = MakeTestPrinter();
        PageRanges ranges;
        PrintAdvancedData adv;
        ParsePrintSettings(s, 10, pi, ranges, adv);
        // The test printer starts with one copy and without DM_COPIES, so a dropped item must
        // leave both the value and the flag as they were.
        EXPECT_EQ(pi->devMode->dmCopies, 1) << s;
        EXPECT_FALSE(pi->devMode->dmFields & DM_COPIES) << s;
        delete pi;
    }
}

struct PaperCase {
    const char* settings;
    bool withBins;
    short paper;
    short source;
    // True once a paper item was read, even if its name is unknown and the paper stays Letter, as
    // for "paper=unknown".
    bool paperChosen;
};

TEST(PrintSettingsTest, PaperAndSourceByNameOrNumber) {
    // Numbers are taken even when the printer doesn't list them, as with paper 70 and source 42.
    // An unknown name leaves "paper=" and "bin=" at the old value, but "paperkind=A5" ends as
    // DMPAPER_USER.
    const PaperCase cases[] = {
        {"Paper=a4", true, DMPAPER_A4, DMBIN_AUTO, true},
        {"paper=LEG al", true, DMPAPER_LEGAL, DMBIN_AUTO, true},
        {"paper=70", true, 70, DMBIN_AUTO, true},
        {"paper=unknown", true, DMPAPER_LETTER, DMBIN_AUTO, true},
        // blanks around "=" match no prefix
        {"paper = a4", true, DMPAPER_LETTER, DMBIN_AUTO, false},
        {"paperkind=11", true, 11, DMBIN_AUTO, true},
        {"paperkind=A5", true, DMPAPER_USER, DMBIN_AUTO, true},
        {"bin=auto select", true, DMPAPER_LETTER, DMBIN_AUTO, false},
        {"bin=tray 2", true, DMPAPER_LETTER, 15, false},
        {"bin=42", true, DMPAPER_LETTER, 42, false},
        {"bin=nothing", true, DMPAPER_LETTER, DMBIN_AUTO, false},
        // a printer without sources keeps its source, even for a number
        {"bin=42", false, DMPAPER_LETTER, DMBIN_AUTO, false},
    };
    for (const PaperCase& c : cases) {
        PrinterInfo* pi = MakeTestPrinter(c.withBins);
        PageRanges ranges;
        PrintAdvancedData adv;
        PrintSettingsResult res = ParsePrintSettings(c.settings, 10, pi, ranges, adv);
        EXPECT_EQ(pi->devMode->dmPaperSize, c.paper) << c.settings;
        EXPECT_EQ(pi->devMode->dmDefaultSource, c.source) << c.settings;
        EXPECT_EQ(res.paperChosen, c.paperChosen) << c.settings;
        delete pi;
    }
}

TEST(PrintSettingsTest, OutputFileIsKept) {
    PrinterInfo* pi = MakeTestPrinter();
    PageRanges ranges;
    PrintAdvancedData adv;
    ParsePrintSettings("output=C:\\out\\doc.prn", 10, pi, ranges, adv);
    EXPECT_STREQ(pi->output, "C:\\out\\doc.prn");
    delete pi;
}

struct KindCase {
    // Page sides in inches: 8.27 x 11.69 is A4.
    float dx, dy;
    PaperFormat format;
    short code;
};

TEST(PrintSettingsTest, PaperKindInEitherOrientation) {
    // 8.3 is only 0.03 inch wider than A4 and is already another format, whose paper code is 0.
    const KindCase cases[] = {
        {8.27f, 11.69f, PaperFormat::A4, DMPAPER_A4},   {11.69f, 8.27f, PaperFormat::A4, DMPAPER_A4},
        {8.5f, 11.f, PaperFormat::Letter, DMPAPER_LETTER}, {8.5f, 14.f, PaperFormat::Legal, DMPAPER_LEGAL},
        {16.54f, 23.39f, PaperFormat::A2, 66},            {4.09f, 5.83f, PaperFormat::A6, 70},
        {8.3f, 11.69f, PaperFormat::Other, 0},           {5.f, 5.f, PaperFormat::Other, 0},
    };
    for (const KindCase& c : cases) {
        PaperFormat f = GetPaperKind(c.dx, c.dy);
        EXPECT_EQ(f, c.format) << c.dx << "x" << c.dy;
        EXPECT_EQ(PaperCodeForFormat(f), c.code);
    }
}

TEST(PrintSettingsTest, PaperBySizeWithinOneMillimetreElseCustom) {
    PrinterInfo* pi = MakeTestPrinter();
    // Sizes are in tenths of a millimetre. 2095 x 2975 is 0.5 mm off A4 on both sides and matches,
    // also when turned, while 2981 is 1.1 mm too long and gives 0.
    EXPECT_EQ(MatchPaperBySize(pi, 2095, 2975), DMPAPER_A4);
    EXPECT_EQ(MatchPaperBySize(pi, 2975, 2095), DMPAPER_A4);
    EXPECT_EQ(MatchPaperBySize(pi, 2100, 2981), 0);
    EXPECT_EQ(MatchPaperBySize(pi, 2159, 2794), DMPAPER_LETTER);

    SetPaperForPageSize(pi, 2969.f, 2101.f);
    EXPECT_EQ(pi->devMode->dmPaperSize, DMPAPER_A4);

    // no printer paper within 1 mm: a custom paper of the page's size
    SetPaperForPageSize(pi, 1000.7f, 1500.2f);
    DEVMODEW* dm = pi->devMode;
    EXPECT_EQ(dm->dmPaperSize, 0);
    // The fraction is cut off, not rounded: 1000.7 becomes 1000.
    EXPECT_EQ(dm->dmPaperWidth, 1000);
    EXPECT_EQ(dm->dmPaperLength, 1500);
    // The mask leaves out DM_DEFAULTSOURCE, which the test printer sets as well.
    EXPECT_EQ(dm->dmFields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH),
              (DWORD)(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH));
    delete pi;
}

TEST(PrintSettingsTest, CustomPaperFitsTheDeviceModeFields) {
    PrinterInfo* pi = MakeTestPrinter();
    // a long page would wrap around the 16-bit fields; NaN is not a size
    SetPaperForPageSize(pi, 2100.f, 1e12f);
    EXPECT_EQ(pi->devMode->dmPaperWidth, 2100);
    EXPECT_EQ(pi->devMode->dmPaperLength, kMaxCustomPaperSide);
    SetPaperForPageSize(pi, NAN, -5.f);
    // NaN and a negative side both end at the smallest size, 1.
    EXPECT_EQ(pi->devMode->dmPaperWidth, 1);
    EXPECT_EQ(pi->devMode->dmPaperLength, 1);
    delete pi;
}

TEST(PrintSettingsTest, ADeviceModeIsCopiedWithItsDriverPart) {
    constexpr int kExtra = 40;
    // A driver's private data follows the public structure directly, so the buffer holds dmSize
    // plus dmDriverExtra bytes.
    std::vector<u8> buf(sizeof(DEVMODEW) + kExtra, 0);
    auto* dm = (DEVMODEW*)buf.data();
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = kExtra;
    dm->dmCopies = 3;
    for (int i = 0; i < kExtra; i++) {
        // The values 1 to 40 differ from each other and from zero, so a copy that is cut short or
        // shifted fails the comparison.
        buf[sizeof(DEVMODEW) + i] = (u8)(i + 1);
    }
    PrinterInfo pi("p");
    ASSERT_TRUE(pi.SetDevMode(dm));
    // The size is asserted first because the comparison below reads that many bytes from the copy.
    ASSERT_EQ(pi.devModeSize, (int)buf.size());
    EXPECT_EQ(memcmp(pi.devMode, buf.data(), buf.size()), 0);
    // a size too small to hold the fields is refused
    dm->dmSize = 8;
    dm->dmDriverExtra = 0;
    EXPECT_FALSE(pi.SetDevMode(dm));
    // A refused device mode must leave the earlier copy in place, so the 3 copies are still there.
    EXPECT_EQ(pi.devMode->dmCopies, 3);
}

TEST(PrintSettingsTest, DriverNamesThatFillTheirFieldAreCutAtTheField) {
    // a paper name of exactly 64 units has no terminator; what follows it is
    // the next name
    std::wstring two(kPaperNameLen, L'A');
    two += L"Next";
    // This makes two full 64-unit fields: 64 letters, then "Next" and 60 zeros. A conversion that
    // ran to the first zero would return 68 characters instead of 64.
    two.resize(2 * kPaperNameLen, L'\0');
    char* first = DriverNameToUtf8(two.c_str(), kPaperNameLen);
    EXPECT_EQ(str::Len(first), (size_t)kPaperNameLen);
    EXPECT_EQ(first[kPaperNameLen - 1], 'A');
    str::Free(first);
}

} // namespace
