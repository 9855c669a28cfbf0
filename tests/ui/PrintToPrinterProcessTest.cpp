// The real Tessary.exe printing from its command line to a real printer:
// Wine's PostScript driver, installed in the test's own prefix with a small
// PPD (three standard papers, a 5 x 5 inch one, two sources, duplex), writes
// each job into the file named by "output=". The PostScript it writes shows
// what reached the device: each printed page's bitmap size and placement,
// the chosen paper, source and duplex, the copies.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../TypedKeys.h"
#include "../base/TempFolder.h"
#include "../view/PdfMaker.h"
#include "ViewerProcess.h"

namespace {

constexpr const wchar_t* kTestPrinter = L"Tessary Test PostScript";
// the same printer writing into a file port, made the default printer
constexpr const wchar_t* kDefaultTestPrinter = L"Tessary Test Default";
constexpr const wchar_t* kPsDriver = L"Wine PostScript Driver";
constexpr const wchar_t* kPpdName = L"TessaryTestPrinter.ppd";
// the PPD's resolution, and its printable area's corner on Letter paper in
// device pixels (18 and 36 points)
constexpr float kDeviceDpi = 300.f;
constexpr int kLetterPrintableX = 75;
constexpr int kLetterPrintableY = 150;

const char kPpd[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TESSTEST.PPD"
*Manufacturer: "Tessary"
*Product: "(Test)"
*ModelName: "Tessary Test"
*NickName: "Tessary Test"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Legal/Legal: "<</PageSize[612 1008]>>setpagedevice"
*PageSize Sq5/Square 5: "<</PageSize[360 360]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Legal/Legal: "<</PageSize[612 1008]>>setpagedevice"
*PageRegion Sq5/Square 5: "<</PageSize[360 360]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/Letter: "18 36 594 756"
*ImageableArea A4/A4: "18 36 577 806"
*ImageableArea Legal/Legal: "18 36 594 972"
*ImageableArea Sq5/Square 5: "18 18 342 342"
*DefaultPaperDimension: Letter
*PaperDimension Letter/Letter: "612 792"
*PaperDimension A4/A4: "595 842"
*PaperDimension Legal/Legal: "612 1008"
*PaperDimension Sq5/Square 5: "360 360"
*OpenUI *InputSlot/Media Source: PickOne
*OrderDependency: 20 AnySetup *InputSlot
*DefaultInputSlot: Auto
*InputSlot Auto/Auto Select: "<</ManualFeed false>>setpagedevice"
*InputSlot Tray2/Tray 2: "<</MediaPosition 1>>setpagedevice"
*CloseUI: *InputSlot
*OpenUI *Duplex/Double-Sided Printing: PickOne
*OrderDependency: 30 AnySetup *Duplex
*DefaultDuplex: None
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex
*DefaultResolution: 300dpi
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
)PPD";

// Wine's PostScript driver with the PPD above as the printer name of this
// prefix, printing into port (FILE: asks for a file unless the job names
// one); false where that driver is not there (Windows)
bool InstallTestPrinter(const wchar_t* name, const std::wstring& port) {
    WCHAR driverDir[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, (BYTE*)driverDir, sizeof(driverDir), &needed)) {
        return false;
    }
    std::wstring versionDir = std::wstring(driverDir) + L"\\3";
    CreateDirectoryW(versionDir.c_str(), nullptr);
    if (GetFileAttributesW((versionDir + L"\\wineps.drv").c_str()) == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    if (!WriteWholeFile(versionDir + L"\\" + kPpdName, kPpd)) {
        return false;
    }
    DRIVER_INFO_3W di{};
    di.cVersion = 3;
    di.pName = (LPWSTR)kPsDriver;
    di.pDriverPath = (LPWSTR)L"wineps.drv";
    di.pDataFile = (LPWSTR)kPpdName;
    di.pConfigFile = (LPWSTR)L"wineps.drv";
    di.pDefaultDataType = (LPWSTR)L"RAW";
    if (!AddPrinterDriverW(nullptr, 3, (BYTE*)&di)) {
        return false;
    }
    HANDLE existing = nullptr;
    if (OpenPrinterW((LPWSTR)name, &existing, nullptr)) {
        DeletePrinter(existing);
        ClosePrinter(existing);
    }
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = (LPWSTR)name;
    pi.pPortName = (LPWSTR)port.c_str();
    pi.pDriverName = (LPWSTR)kPsDriver;
    pi.pPrintProcessor = (LPWSTR)L"WinPrint";
    pi.pDatatype = (LPWSTR)L"RAW";
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE h = AddPrinterW(nullptr, 2, (BYTE*)&pi);
    if (!h) {
        return false;
    }
    ClosePrinter(h);
    return true;
}

// the other tests of this prefix find no printer, as Wine has none
void RemoveTestPrinter(const wchar_t* name) {
    HANDLE h = nullptr;
    if (OpenPrinterW((LPWSTR)name, &h, nullptr)) {
        DeletePrinter(h);
        ClosePrinter(h);
    }
}

// a PDF whose pages have the given sizes in points, each with a small
// square in its lower left corner
std::string MakeSizedPagesPdf(const std::vector<std::pair<int, int>>& sizes) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (size_t i = 0; i < sizes.size(); i++) {
        int pageObj = 3 + 2 * (int)i;
        kids += std::to_string(pageObj) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(sizes[i].first) + " " +
                          std::to_string(sizes[i].second) + "] /Contents " + std::to_string(pageObj + 1) + " 0 R >>");
        std::string content = "0 0 0 rg 10 10 20 20 re f";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>";
    return AssemblePdf(objects);
}

// one printed page: where and how large its bitmap was drawn, in pixels
struct PrintedPage {
    int x = 0, y = 0, dx = 0, dy = 0;
};

// what a job wrote into its PostScript file
struct PrintedJob {
    std::vector<PrintedPage> pages;
    std::vector<std::string> features; // "*PageSize A4", "*Duplex None", ...
    int copies = 1;

    bool HasFeature(const std::string& f) const {
        for (const std::string& have : features) {
            if (have == f) {
                return true;
            }
        }
        return false;
    }
};

PrintedJob ReadPrintedJob(const std::string& ps) {
    PrintedJob job;
    const std::string featureTag = "%%BeginFeature: ";
    for (size_t pos = ps.find(featureTag); pos != std::string::npos; pos = ps.find(featureTag, pos + 1)) {
        size_t start = pos + featureTag.size();
        job.features.push_back(ps.substr(start, ps.find_first_of("\r\n", start) - start));
    }
    size_t copies = ps.find("copies=");
    if (copies != std::string::npos) {
        job.copies = atoi(ps.c_str() + copies + 7);
    }
    const std::string pageTag = "%%Page: ";
    for (size_t pos = ps.find(pageTag); pos != std::string::npos;) {
        size_t next = ps.find(pageTag, pos + 1);
        std::string page = ps.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        // the page's bitmap: the last "x y translate" followed by "dx dy scale"
        PrintedPage p;
        for (size_t t = page.find(" translate\n"); t != std::string::npos; t = page.find(" translate\n", t + 1)) {
            size_t lineStart = page.rfind('\n', t);
            lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
            PrintedPage cand;
            if (sscanf(page.c_str() + lineStart, "%d %d translate\n%d %d scale", &cand.x, &cand.y, &cand.dx,
                       &cand.dy) == 4) {
                p = cand;
            }
        }
        job.pages.push_back(p);
        pos = next;
    }
    return job;
}

// the printed width in pixels of a page that many points wide, at true size
int TrueSizePixels(float points) {
    return (int)std::ceil(points * kDeviceDpi / 72.f);
}

class PrintToPrinterProcess : public ::testing::Test {
  protected:
    TempFolder folder;

    void SetUp() override {
        if (!InstallTestPrinter(kTestPrinter, L"FILE:")) {
            GTEST_SKIP() << "no printer can be installed: Wine's PostScript driver is not here";
        }
        // "output=" loses its blanks on the command line
        ASSERT_EQ(folder.dir.find(L' '), std::wstring::npos);
    }
    void TearDown() override {
        RemoveTestPrinter(kDefaultTestPrinter);
        RemoveTestPrinter(kTestPrinter);
    }

    std::string WriteDoc(const char* name, const std::vector<std::pair<int, int>>& sizes) {
        std::string path = folder.Utf8(ToWStrTemp(name));
        EXPECT_TRUE(WritePdf(path.c_str(), MakeSizedPagesPdf(sizes)));
        return path;
    }

    // prints docs (the last given as the document, the others before it)
    // with the settings, into out.ps; the exit code and the job
    DWORD Print(const std::vector<std::string>& docs, const std::string& settings, PrintedJob& job,
                std::string* log = nullptr) {
        std::wstring out = folder.dir + L"\\out.ps";
        DeleteFileW(out.c_str());
        std::wstring args = L"-log -silent -print-to \"" + std::wstring(kTestPrinter) +
                            L"\" -print-settings \"output=" + out + L"," +
                            std::wstring(settings.begin(), settings.end()) + L"\"";
        for (size_t i = 0; i + 1 < docs.size(); i++) {
            args += L" \"" + std::wstring(docs[i].begin(), docs[i].end()) + L"\"";
        }
        ViewerProcess viewer(docs.back(), {}, args);
        EXPECT_TRUE(viewer.started);
        DWORD code = 99;
        EXPECT_TRUE(viewer.WaitForExit(&code));
        job = ReadPrintedJob(ReadSharedFile(out));
        if (log) {
            *log = viewer.ReadLog();
        }
        return code;
    }
};

// page i of the ten-page document is 100 + 10 i points wide: its printed
// width at true size says which page it is
std::vector<std::pair<int, int>> TenWidthsPages() {
    std::vector<std::pair<int, int>> sizes;
    for (int i = 1; i <= 10; i++) {
        sizes.push_back({100 + 10 * i, 500});
    }
    return sizes;
}

struct PrintToSettingsCase {
    const char* settings;
    std::vector<int> pages;
    std::vector<std::string> features;
    int copies;
};

TEST_F(PrintToPrinterProcess, TheSettingsChooseThePagesAndTheDevice) {
    std::string doc = WriteDoc("ten.pdf", TenWidthsPages());
    const PrintToSettingsCase cases[] = {
        // a backwards range clamped to the page count, through the even filter
        {"12-3,EVEN,noscale", {10, 8, 6, 4}, {}, 1},
        // blanks go and ";" separates, as the command line hands it over
        {"1 - 3;7, odd, noscale", {1, 3, 7}, {}, 1},
        {"0-99999,noscale", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, 1},
        // source names compare without blanks; a later duplex item wins
        {"2x,duplex,duplexshort,bin=Tray 2,Paper=a4,5,noscale",
         {5},
         {"*PageSize A4", "*InputSlot Tray2", "*Duplex DuplexTumble"},
         2},
        {"1000x,duplexlong,paperkind=5,1,noscale", {1}, {"*PageSize Legal", "*Duplex DuplexNoTumble"}, 1},
        {"0x,simplex,unknown-item,2,noscale", {2}, {"*Duplex None"}, 1},
    };
    for (const PrintToSettingsCase& c : cases) {
        PrintedJob job;
        std::string log;
        EXPECT_EQ(Print({doc}, c.settings, job, &log), 0u) << c.settings;
        std::vector<int> pages;
        for (const PrintedPage& p : job.pages) {
            int page = 0;
            for (int i = 1; i <= 10; i++) {
                if (std::abs(p.dx - TrueSizePixels(100.f + 10 * i)) <= 1) {
                    page = i;
                }
            }
            pages.push_back(page);
        }
        EXPECT_EQ(pages, c.pages) << c.settings;
        for (const std::string& f : c.features) {
            EXPECT_TRUE(job.HasFeature(f)) << c.settings << ": " << f;
        }
        EXPECT_EQ(job.copies, c.copies) << c.settings;
        EXPECT_NE(log.find("Finished printing, exitCode: 0"), std::string::npos) << log;
    }
}

struct PrintToPaperCase {
    std::pair<int, int> pageSize;
    const char* settings;
    const char* paper;
};

// a page of a standard format gets that paper; any other page the printer's
// paper within 1 mm of it, unless the orientation was given
TEST_F(PrintToPrinterProcess, ThePaperFollowsThePageSize) {
    const PrintToPaperCase cases[] = {
        {{595, 842}, "", "*PageSize A4"},
        {{1008, 612}, "", "*PageSize Legal"},
        {{360, 360}, "", "*PageSize Sq5"},
        {{361, 362}, "", "*PageSize Sq5"},
        {{364, 364}, "", "*PageSize Letter"},
        {{360, 360}, "landscape", "*PageSize Letter"},
        {{360, 360}, "portrait", "*PageSize Letter"},
    };
    for (const PrintToPaperCase& c : cases) {
        std::string doc = WriteDoc("page.pdf", {c.pageSize});
        PrintedJob job;
        EXPECT_EQ(Print({doc}, c.settings, job), 0u);
        EXPECT_TRUE(job.HasFeature(c.paper))
            << c.pageSize.first << "x" << c.pageSize.second << " " << c.settings << ": " << c.paper;
    }
}

struct PrintToScaleCase {
    const char* settings;
    PrintedPage placed;
};

// a one-inch page on Letter: true size at the paper's corner, true size
// centred, or enlarged to the paper's width and centred
TEST_F(PrintToPrinterProcess, NoScaleShrinkAndFitPlaceThePage) {
    std::string doc = WriteDoc("inch.pdf", {{72, 72}});
    const int paperDx = 2550, paperDy = 3300;
    const PrintToScaleCase cases[] = {
        {"noscale", {-kLetterPrintableX, -kLetterPrintableY, 300, 300}},
        {"shrink", {(paperDx - 300) / 2 - kLetterPrintableX, (paperDy - 300) / 2 - kLetterPrintableY, 300, 300}},
        {"fit", {-kLetterPrintableX, (paperDy - paperDx) / 2 - kLetterPrintableY, paperDx, paperDx}},
    };
    for (const PrintToScaleCase& c : cases) {
        PrintedJob job;
        EXPECT_EQ(Print({doc}, c.settings, job), 0u);
        ASSERT_EQ(job.pages.size(), 1u) << c.settings;
        const PrintedPage& p = job.pages[0];
        EXPECT_EQ(p.x, c.placed.x) << c.settings;
        EXPECT_EQ(p.y, c.placed.y) << c.settings;
        EXPECT_EQ(p.dx, c.placed.dx) << c.settings;
        EXPECT_EQ(p.dy, c.placed.dy) << c.settings;
    }
}

// a landscape page turns onto portrait paper unless told otherwise
TEST_F(PrintToPrinterProcess, LandscapePagesTurnUnlessTheRotationIsGiven) {
    std::string doc = WriteDoc("wide.pdf", {{792, 612}});
    const struct {
        const char* settings;
        bool turned;
    } cases[] = {{"", true}, {"portrait", true}, {"landscape", false}, {"disable-auto-rotation", false}};
    for (const auto& c : cases) {
        PrintedJob job;
        EXPECT_EQ(Print({doc}, c.settings, job), 0u);
        ASSERT_EQ(job.pages.size(), 1u) << c.settings;
        EXPECT_EQ(job.pages[0].dy > job.pages[0].dx, c.turned) << c.settings;
    }
}

// every file is printed on its own; the exit code counts those that failed
TEST_F(PrintToPrinterProcess, TheExitCodeCountsTheFilesThatFailed) {
    std::string doc = WriteDoc("one.pdf", {{200, 300}});
    std::string missing = folder.Utf8(L"missing.pdf");
    PrintedJob job;
    std::string log;
    EXPECT_EQ(Print({doc, missing}, "", job, &log), 1u);
    EXPECT_EQ(job.pages.size(), 1u);
    EXPECT_NE(log.find("Couldn't open file '" + missing + "' for printing"), std::string::npos) << log;
    EXPECT_NE(log.find("Finished printing, exitCode: 1"), std::string::npos) << log;

    EXPECT_EQ(Print({missing, missing}, "", job, &log), 2u);
}

// the visible dialog of the process owned by owner, or null
HWND FindOwnedDialog(DWORD pid, HWND owner) {
    HWND dlg = FindProcessWindow(pid, L"#32770");
    return dlg && GetWindow(dlg, GW_OWNER) == owner ? dlg : nullptr;
}

// Ctrl+P typed on the frame; the print dialog it shows, or null. The dialog
// is found once it is shown: it exists before its controls are filled, and
// on a busy machine a read or a write of them then comes before its own.
HWND OpenPrintDialog(const ViewerProcess& viewer, HWND frame) {
    SetForegroundWindow(frame);
    PumpUntil([&] { return GetForegroundWindow() == frame; });
    Type({VK_CONTROL, 'P'});
    HWND dlg = nullptr;
    PumpUntil([&] {
        dlg = FindOwnedDialog(viewer.pi.dwProcessId, frame);
        return dlg && IsWindowVisible(dlg);
    });
    return dlg && IsWindowVisible(dlg) ? dlg : nullptr;
}

// Wine's print dialog: the number of copies
constexpr int kDialogCopiesEdit = 1154;

// Ctrl+P in the window: the system dialog on the default printer, the job
// on its thread with the scale of the settings, and the device mode chosen
// in the dialog offered again by the next print command
TEST_F(PrintToPrinterProcess, TheWindowPrintsWhatTheDialogChoseWithTheScaleOfTheSettings) {
    std::wstring port = folder.dir + L"\\port.ps";
    ASSERT_TRUE(InstallTestPrinter(kDefaultTestPrinter, port));
    ASSERT_TRUE(SetDefaultPrinterW(kDefaultTestPrinter));
    TempFolder data;
    ASSERT_TRUE(WriteSettingsFile(data.dir, "PrinterDefaults [\n\tPrintScale = FIT\n]\n"));
    std::string doc = WriteDoc("inch.pdf", {{72, 72}});
    ViewerProcess viewer(doc, data.dir);
    ASSERT_TRUE(viewer.started);
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(frame, nullptr);

    HWND dlg = OpenPrintDialog(viewer, frame);
    ASSERT_NE(dlg, nullptr);
    SetDlgItemTextW(dlg, kDialogCopiesEdit, L"2");
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    std::string ps;
    EXPECT_TRUE(PumpUntil([&] {
        ps = ReadSharedFile(port);
        return ps.find("%%EOF") != std::string::npos;
    }));
    PrintedJob job = ReadPrintedJob(ps);
    ASSERT_EQ(job.pages.size(), 1u);
    // fitted to the Letter paper's width and centred
    EXPECT_EQ(job.pages[0].dx, 2550);
    EXPECT_EQ(job.pages[0].x, -kLetterPrintableX);
    EXPECT_EQ(job.pages[0].y, (3300 - 2550) / 2 - kLetterPrintableY);
    EXPECT_EQ(job.copies, 2);

    dlg = OpenPrintDialog(viewer, frame);
    ASSERT_NE(dlg, nullptr);
    WCHAR copies[16] = {};
    GetDlgItemTextW(dlg, kDialogCopiesEdit, copies, 16);
    EXPECT_STREQ(copies, L"2");
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(dlg); }));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    DWORD code = 99;
    EXPECT_TRUE(viewer.WaitForExit(&code));
}

} // namespace
