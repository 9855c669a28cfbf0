// Print jobs through a recording device: page order, the even/odd filter,
// copies of the layout decisions, failing steps, smaller renders and the
// device released on every path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../view/FakeEngine.h"
#include "PrintTestUtil.h"
#include "base/RenderedBitmap.h"
#include "app/startup/StartupRun.h"
#include "base/StrUtil.h"
#include "ui/print/PrintJob.h"

namespace {

// Runs PrintToDevice directly on the test's thread against a device that logs its calls, and
// checks the log as soon as it returns. The fixture installs the device factory and the global log
// pointer, and its Print helper builds a new job for each call while the log keeps growing, so
// tests that print twice reset what they check again. Page counting, rotation, placement and the
// document name are tested as plain functions, without a device.
struct DeviceLog {
    std::vector<std::string> calls;
    std::vector<Rect> blits;
    // Counts factory calls; 0 shows that a job was refused before a device was made for it.
    int created = 0;
    int deleted = 0;
    // the steps that fail: their result is 0 (or false)
    bool failCreate = false;
    bool failStartDoc = false;
    int failEndPageAt = 0; // 1-based count of EndPage calls; 0 never
    // Runs on across jobs, and failEndPageAt is compared with this total rather than with the page
    // of the current job.
    int endPages = 0;
    PrintMetrics metrics;
};

// Devices are made by a factory without a context argument, so they reach the test's log through
// this pointer; it has to be set before a job starts.
DeviceLog* gLog = nullptr;

class RecordingDevice : public PrintDevice {
  public:
    ~RecordingDevice() override {
        gLog->deleted++;
    }
    // Logged before the result is decided, so a step that fails still shows up in calls. StartDoc
    // does the same.
    bool Create() override {
        gLog->calls.push_back("create");
        return !gLog->failCreate;
    }
    int StartDoc(const char*, const char*) override {
        gLog->calls.push_back("startdoc");
        return gLog->failStartDoc ? 0 : 1;
    }
    PrintMetrics GetMetrics() override {
        return gLog->metrics;
    }
    int StartPage() override {
        gLog->calls.push_back("startpage");
        return 1;
    }
    bool Blit(RenderedBitmap*, Rect target) override {
        gLog->blits.push_back(target);
        return true;
    }
    // Counts first and compares afterwards: with failEndPageAt 2 the first call gives 1 and the
    // second gives 0. A failEndPageAt of 0 can't match, as the count is at least 1 by then.
    int EndPage() override {
        gLog->calls.push_back("endpage");
        gLog->endPages++;
        return gLog->endPages == gLog->failEndPageAt ? 0 : 1;
    }
    int EndDoc() override {
        gLog->calls.push_back("enddoc");
        return 1;
    }
    void AbortDoc() override {
        gLog->calls.push_back("abort");
    }
};

PrintDevice* MakeRecordingDevice(PrinterInfo*) {
    gLog->created++;
    return new RecordingDevice();
}

// renders nothing larger than maxDx pixels wide
class SmallRenderEngine : public FakeEngine {
  public:
    // The limit is on the zoom itself, and a render at exactly this value still goes through.
    float maxZoom;
    std::vector<float> zooms;
    SmallRenderEngine(int n, SizeF size, float maxZoom) : FakeEngine(n, size), maxZoom(maxZoom) {
    }
    RenderedBitmap* RenderPage(RenderPageArgs& args) override {
        // Noted before the limit is tested, so refused attempts are counted too.
        zooms.push_back(args.zoom);
        if (args.zoom > maxZoom) {
            return nullptr;
        }
        return FakeEngine::RenderPage(args);
    }
};

class PrintJobTest : public testing::Test {
  protected:
    DeviceLog log;
    FakeEngine* engine = nullptr;

    void SetUp() override {
        gLog = &log;
        gPrintDeviceFactory = MakeRecordingDevice;
        // 8.5 x 11 inches at 100 dpi with a margin of 25 on each side: 25 + 800 + 25 = 850 and 25
        // + 1050 + 25 = 1100. The engine's 612 x 792 page is the same size at 72 units per inch.
        log.metrics.paper = Size(850, 1100);
        log.metrics.printable = Rect(25, 25, 800, 1050);
        log.metrics.dpiX = 100;
        log.metrics.dpiY = 100;
        engine = new FakeEngine(10, SizeF(612, 792));
    }
    void TearDown() override {
        gPrintDeviceFactory = NewGdiPrintDevice;
        gLog = nullptr;
        SafeEngineRelease((EngineBase**)&engine);
    }
    // Each pair is a first and last page, and the first may be the larger. Without eng the
    // fixture's engine is printed; with another one, Rendered() says nothing about the job,
    // because it reads the fixture's engine.
    bool Print(std::vector<std::pair<DWORD, DWORD>> rs, PrintAdvancedData adv = {}, EngineBase* eng = nullptr) {
        PageRanges ranges;
        for (auto& r : rs) {
            ranges.Append(PRINTPAGERANGE{r.first, r.second});
        }
        PrintData pd(eng ? eng : engine, MakeTestPrinter(), &ranges, adv);
        return PrintToDevice(pd);
    }
    std::vector<int> Rendered() {
        return engine->renderOrder;
    }
};

TEST_F(PrintJobTest, RangesPrintInTheirOrderThroughTheFilter) {
    // A range that runs downwards prints downwards.
    ASSERT_TRUE(Print({{5, 3}}));
    EXPECT_EQ(Rendered(), (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(log.calls.front(), "create");
    EXPECT_EQ(log.calls.back(), "enddoc");
    EXPECT_EQ(log.deleted, 1);

    engine->renderOrder.clear();
    PrintAdvancedData even;
    even.range = PrintRangeAdv::Even;
    ASSERT_TRUE(Print({{5, 3}, {7, 10}}, even));
    // 5 to 3 leaves only 4, and 7 to 10 leaves 8 and 10; the filter keeps the order of the ranges.
    EXPECT_EQ(Rendered(), (std::vector<int>{4, 8, 10}));
}

TEST_F(PrintJobTest, ProgressCountsOnlyThePagesThatPrint) {
    EXPECT_EQ(CountPrintedPages(PageRanges(), PrintRangeAdv::All), 0);
    PageRanges r;
    r.Append(PRINTPAGERANGE{5, 3});
    r.Append(PRINTPAGERANGE{1, 10});
    // 3 pages from 5 to 3 plus 10 from 1 to 10. Pages in both ranges count twice: even is 4 plus
    // five others, odd is 5 and 3 plus five others, and 6 + 7 = 13.
    EXPECT_EQ(CountPrintedPages(r, PrintRangeAdv::All), 13);
    EXPECT_EQ(CountPrintedPages(r, PrintRangeAdv::Even), 6);
    EXPECT_EQ(CountPrintedPages(r, PrintRangeAdv::Odd), 7);
}

TEST_F(PrintJobTest, AnEmptyJobNeverReachesTheSpooler) {
    PrintAdvancedData even;
    even.range = PrintRangeAdv::Even;
    // Page 3 alone is filtered out by Even, which leaves as little to print as the empty list in
    // the next call.
    EXPECT_FALSE(Print({{3, 3}}, even));
    EXPECT_FALSE(Print({}));
    EXPECT_EQ(log.created, 0);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(PrintJobTest, FailedStepsEndTheJobAndReleaseTheDevice) {
    log.failCreate = true;
    EXPECT_FALSE(Print({{1, 2}}));
    EXPECT_EQ(log.deleted, 1);

    log.failCreate = false;
    log.failStartDoc = true;
    log.calls.clear();
    log.deleted = 0;
    EXPECT_FALSE(Print({{1, 2}}));
    // No "abort" here: StartDoc failed, so no document was begun that would have to be given up.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"create", "startdoc"}));
    EXPECT_EQ(log.deleted, 1);

    log.failStartDoc = false;
    // endPages is still 0, since the two jobs above ended before their first page; the failure
    // therefore hits page 2 of this one.
    log.failEndPageAt = 2;
    log.calls.clear();
    log.deleted = 0;
    EXPECT_FALSE(Print({{1, 3}}));
    EXPECT_EQ(log.calls.back(), "abort");
    EXPECT_EQ(log.endPages, 2);
    EXPECT_EQ(log.deleted, 1);
}

// The job uses one callback for two purposes. With canceled set it asks whether to stop, and the
// answer is yes once a page has been reported; otherwise it reports progress, and a current of 0
// is not counted as a page.
void CancelAfterFirstPage(int* pagesReported, PrintProgress* p) {
    if (p->canceled) {
        *p->canceled = *pagesReported >= 1;
    } else if (p->current >= 1) {
        (*pagesReported)++;
    }
}

TEST_F(PrintJobTest, CancelAbortsAfterTheCurrentPage) {
    PageRanges ranges;
    ranges.Append(PRINTPAGERANGE{1, 5});
    PrintData pd(engine, MakeTestPrinter(), &ranges, PrintAdvancedData());
    int reported = 0;
    pd.progress = MkFnCallback(CancelAfterFirstPage, &reported);
    EXPECT_FALSE(PrintToDevice(pd));
    EXPECT_EQ(Rendered(), (std::vector<int>{1}));
    // A cancelled document is aborted, not ended, even though its first page was rendered.
    EXPECT_EQ(log.calls.back(), "abort");
}

TEST_F(PrintJobTest, TooLargeRendersAreRetriedSmallerAndStretched) {
    auto* small = new SmallRenderEngine(1, SizeF(612, 792), 0.5f);
    PrintAdvancedData noscale;
    noscale.scale = PrintScaleAdv::None;
    ASSERT_TRUE(Print({{1, 1}}, noscale, small));
    // dpiFactor 100/72, then halves until at most 0.5
    ASSERT_EQ(small->zooms.size(), 3u);
    // The zooms tried are about 1.389, 0.694 and 0.347; the last is the first one not above 0.5.
    EXPECT_FLOAT_EQ(small->zooms[2], 100.f / 72.f / 4);
    ASSERT_EQ(log.blits.size(), 1u);
    // the quarter-size bitmap drawn four times as large, at the paper corner
    EXPECT_NEAR(log.blits[0].dx, 612 * 100 / 72, 4);
    // The device's origin is the corner of the printable area, 25 in from the paper's edge, so the
    // paper corner lies at -25.
    EXPECT_EQ(log.blits[0].x, -25);
    small->Release();
}

TEST_F(PrintJobTest, APageThatFailsAtEverySizeStaysBlank) {
    engine->failRenders = true;
    ASSERT_TRUE(Print({{1, 2}}));
    // Two pages with five attempts each; a page is given up after the fifth.
    EXPECT_EQ(engine->renderCount, 10); // five sizes per page
    EXPECT_TRUE(log.blits.empty());
    // Both pages are still ended, so a page that can't be drawn takes its sheet and the job goes
    // on.
    EXPECT_EQ(log.endPages, 2);
}

TEST_F(PrintJobTest, SelectionPrintsOnePagePerSelectedPage) {
    SmallArray<PrintRectOnPage> sel;
    sel.Append(PrintRectOnPage{2, RectF(100, 100, 50, 20)});
    sel.Append(PrintRectOnPage{2, RectF(100, 200, 50, 20)});
    sel.Append(PrintRectOnPage{4, RectF(0, 0, 10, 10)});
    PrintAdvancedData none;
    none.scale = PrintScaleAdv::None;
    PrintData pd(engine, MakeTestPrinter(), nullptr, none, 0, &sel);
    ASSERT_TRUE(PrintToDevice(pd));
    // One render for each rectangle, but the two on page 2 share a sheet, hence three blits and
    // only two ended pages.
    EXPECT_EQ(Rendered(), (std::vector<int>{2, 2, 4}));
    EXPECT_EQ(log.endPages, 2);
    ASSERT_EQ(log.blits.size(), 3u);
    // the second rectangle sits 100 units below the first, at true size
    EXPECT_EQ(log.blits[1].y - log.blits[0].y, (int)(100 * 100.f / 72.f));
}

struct RotationCase {
    SizeF page;
    bool autoRotate;
    bool landscape;
    int rotation;
};

// The page is turned only when autoRotate is on and its orientation differs from the paper's: a
// wide page on upright paper gives 270, an upright page on landscape paper gives 90.
TEST(PrintPlacementTest, RotationOfThePageOnThePaper) {
    const RotationCase cases[] = {
        {SizeF(792, 612), true, false, 270},  {SizeF(792, 612), true, true, 0},
        {SizeF(792, 612), false, false, 0},   {SizeF(612, 792), true, true, 90},
        {SizeF(612, 792), true, false, 0},
    };
    for (const RotationCase& c : cases) {
        EXPECT_EQ(PrintPageRotation(c.page, c.autoRotate, c.landscape), c.rotation)
            << c.page.dx << " " << c.autoRotate << " " << c.landscape;
    }
}

TEST(PrintPlacementTest, NoneShrinkAndFit) {
    PagePlacementInput in;
    in.metrics.paper = Size(1000, 1000);
    in.metrics.printable = Rect(10, 20, 980, 960);
    in.dpiFactor = 2.f;
    in.pageSize = SizeF(100, 100);
    RectF content(0, 0, 100, 100);

    in.scale = PrintScaleAdv::None;
    PagePlacement p = PlacePrintedPage(in, content);
    EXPECT_FLOAT_EQ(p.zoom, 2.f);
    // True size puts the page at the paper corner, which is (-10, -20) as seen from the printable
    // area's origin.
    EXPECT_EQ(p.offset, Point(-10, -20));

    // a small page: Shrink keeps true size and centres, Fit enlarges
    in.scale = PrintScaleAdv::Shrink;
    p = PlacePrintedPage(in, content);
    EXPECT_FLOAT_EQ(p.zoom, 2.f);
    // At zoom 2 the page is 200 wide on paper of 1000, so (1000 - 200) / 2 = 400 is left on each
    // side, less the printable area's origin.
    EXPECT_EQ(p.offset, Point(-10 + 400, -20 + 400));
    in.scale = PrintScaleAdv::Fit;
    p = PlacePrintedPage(in, content);
    EXPECT_FLOAT_EQ(p.zoom, 9.6f); // printable height / content height
    EXPECT_EQ(p.offset.y, -20 + 20); // centred, content inside the printable area

    // a large page shrinks in both modes
    in.pageSize = SizeF(2000, 1000);
    in.scale = PrintScaleAdv::Shrink;
    // The wide page is turned, so its content is passed in already turned, 1000 x 2000. The height
    // decides: 960 / 2000 = 0.48 is less than 980 / 1000.
    p = PlacePrintedPage(in, RectF(0, 0, 1000, 2000));
    EXPECT_EQ(p.rotation, 270);
    EXPECT_FLOAT_EQ(p.zoom, 0.48f);
}

} // namespace

namespace {

// With no plugin address the path passed in is the name. Otherwise the last part of the address is
// used without its query and fragment, and an address ending in a slash gives "filename".
TEST(PrintDocumentNameTest, PluginAddressGivesTheFileName) {
    struct {
        const char* url;
        const char* name;
    } cases[] = {
        {nullptr, "C:\\docs\\a.pdf"},
        {"http://host/dir/file.pdf?x=1#page=2", "file.pdf"},
        {"http://host/", "filename"},
    };
    // The global is pointed at string literals during the loop, so the earlier value is kept and
    // put back at the end.
    char* before = gPluginURL;
    for (auto& c : cases) {
        gPluginURL = (char*)c.url;
        char* name = PrintDocumentName("C:\\docs\\a.pdf");
        EXPECT_STREQ(name, c.name) << (c.url ? c.url : "(none)");
        // The name is a string the caller has to free, also when it merely repeats the path passed
        // in.
        str::Free(name);
    }
    gPluginURL = before;
}

} // namespace
