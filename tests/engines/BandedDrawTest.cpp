// Pages drawn in bands on several cores against the same pages drawn on one,
// and renders of several documents and threads at once while bands draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/StrConv.h"
#include "engines/BandedDraw.h"
#include "engines/EngineMupdf.h"
#include "engines/PageListCache.h"

#include "../view/PdfMaker.h"
#include "GeneratedPdfEngine.h"
#include "RenderedPixels.h"

namespace {

// the band workers a test draws with, whatever cores the machine has
struct BandWorkersForTest {
    explicit BandWorkersForTest(int n) {
        SetBandWorkerLimit(n);
    }
    ~BandWorkersForTest() {
        SetBandWorkerLimit(0);
    }
};

// 6 x 2 RGB pixels, hex encoded: a gradient, so that scaling shows
const char* kGradientHex =
    "000000333333666666999999cccccc"
    "ffffff"
    "ff0000cc0033990066660099"
    "3300cc0000ff";

// a detailed map: thousands of small filled and outlined triangles
std::string ManySmallPaths() {
    std::string s = "0.1 w 1 j\n";
    for (int i = 0; i < 6000; i++) {
        float x = (float)(i * 37 % 600), y = (float)(i * 53 % 780);
        s += std::to_string(i % 7 / 7.f) + " 0.5 " + std::to_string(i % 3 / 3.f) + " rg 0 0 0.3 RG " +
             std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 1.5f) + " " +
             std::to_string(y + 0.7f) + " l " + std::to_string(x + 0.4f) + " " + std::to_string(y + 2) + " l h B\n";
    }
    return s;
}

// text lines from top to bottom
std::string TextLines() {
    std::string s;
    for (int y = 760; y > 20; y -= 37) {
        s += "BT /F1 15 Tf 40 " + std::to_string(y) + " Td (Banded pages draw as whole ones) Tj ET\n";
    }
    return s;
}

// shapes that cross every band (long slanted edges, a thick and a dashed
// stroke) over a hatching of short strokes, which makes the page one of
// many paths, and the text lines
std::string LongShapes() {
    std::string s = "0.3 w 0.5 g\n";
    for (int i = 0; i < 1200; i++) {
        // ten strokes side by side: a seam would differ in many more pixels
        // of a row than these cross
        int x = i % 10 * 60, y = i / 10 * 13 / 2;
        s += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 40) + " " +
             std::to_string(y + 5) + " l S\n";
    }
    s += "0.2 0.4 0.8 rg 50 20 m 300 780 l 560 600 580 100 520 30 c h f\n"
         "1 0 0 RG 7 w 20 770 m 590 40 l S\n"
         "0 0.5 0 RG 1.5 w [6 4] 3 d 590 770 m 30 30 l S [] 0 d\n";
    return s + TextLines();
}

// the long shapes under an image scaled over the page
std::string LongShapesAndAnImage() {
    return LongShapes() + "q 200 0 0 700 380 50 cm BI /W 6 /H 2 /CS /RGB /BPC 8 /F /AHx ID " + kGradientHex +
           "> EI Q\n";
}

int ChannelDifference(u32 a, u32 b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        d = std::max(d, abs((int)(a >> shift & 0xff) - (int)(b >> shift & 0xff)));
    }
    return d;
}

// How a banded render differs from one drawn whole. A band's edge clips
// the edges of shapes that cross it, which moves such an edge by a fraction
// of a pixel: a few pixels along it may differ. A seam (a band's edge drawn
// otherwise, row after row) or a band drawn wrong differs in many.
struct PixelDifferences {
    int differing = 0;       // pixels that differ at all
    int large = 0;           // by more than a quarter of the range
    int mostInOneRow = 0;    // differing pixels in the worst row
};

PixelDifferences Compare(const std::vector<u32>& a, const std::vector<u32>& b, int width) {
    PixelDifferences res;
    int inRow = 0;
    for (size_t i = 0; i < a.size(); i++) {
        if (i % width == 0) {
            inRow = 0;
        }
        int d = ChannelDifference(a[i], b[i]);
        if (d > 0) {
            res.differing++;
            res.mostInOneRow = std::max(res.mostInOneRow, ++inRow);
        }
        res.large += d > 64 ? 1 : 0;
    }
    return res;
}

struct ThreadedRender {
    EngineMupdf* engine = nullptr;
    int pageNo = 1;
    float zoom = 1.f;
    std::vector<u32> pixels;
};

DWORD WINAPI RenderOnItsThread(void* data) {
    auto r = (ThreadedRender*)data;
    r->pixels = PixelsOfPageRender(r->engine, r->pageNo, r->zoom);
    EngineMupdfDropThreadContext(r->engine);
    return 0;
}

constexpr DWORD kBandedRenderWaitMs = 120000;

} // namespace

// Pages of many paths drawn in bands differ from the page drawn whole in a
// few edge pixels at most; a page with an image, and a page of text, are
// drawn whole.
TEST(BandedDraw, APageDrawnInBandsIsThePageDrawnWhole) {
    EngineMupdf* e =
        OpenGenerated("banded.pdf", {ManySmallPaths(), LongShapes(), LongShapesAndAnImage(), TextLines()});
    ASSERT_NE(e, nullptr);
    e->renderQuality = 1;
    struct {
        int pageNo;
        float zoom;
        bool same; // every pixel the same
    } cases[] = {{1, 1.3f, false}, {2, 1.3f, false}, {2, 0.6f, false}, {3, 1.3f, true}, {4, 1.3f, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.pageNo << " at " << c.zoom);
        int width = (int)(612 * c.zoom + 0.5f);
        ASSERT_GT(BandCountFor(width, (int)(792 * c.zoom)), 1) << "drawn in bands only with workers";
        std::vector<u32> whole, banded;
        {
            BandWorkersForTest oneCore(1);
            whole = PixelsOfPageRender(e, c.pageNo, c.zoom);
        }
        {
            BandWorkersForTest fourCores(4);
            banded = PixelsOfPageRender(e, c.pageNo, c.zoom);
        }
        ASSERT_FALSE(whole.empty());
        ASSERT_EQ(whole.size(), banded.size());
        PixelDifferences d = Compare(whole, banded, width);
        EXPECT_LE(d.differing, c.same ? 0 : (int)whole.size() / 100);
        EXPECT_EQ(d.large, 0);
        EXPECT_LE(d.mostInOneRow, width / 50);
    }
    e->Release();
}

// Two documents drawn at once on two threads (one in bands, the other
// alone or in bands after it) while a third thread reads the first
// document's text: none waits for another for good, and each page is
// drawn as it is drawn alone.
TEST(BandedDraw, RendersOfSeveralDocumentsAtOnce) {
    EngineMupdf* a = OpenGenerated("banded-a.pdf", {ManySmallPaths(), LongShapes()});
    EngineMupdf* b = OpenGenerated("banded-b.pdf", {LongShapes()});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    BandWorkersForTest fourCores(4);
    ThreadedRender ra{a, 1, 1.2f}, rb{b, 1, 1.2f};
    std::vector<u32> aAlone = PixelsOfPageRender(a, 1, 1.2f);
    std::vector<u32> bAlone = PixelsOfPageRender(b, 1, 1.2f);
    HANDLE threads[] = {CreateThread(nullptr, 0, RenderOnItsThread, &ra, 0, nullptr),
                        CreateThread(nullptr, 0, RenderOnItsThread, &rb, 0, nullptr)};
    PageText text = a->ExtractPageText(2);
    EXPECT_TRUE(text.text && wcsstr(text.text, L"Banded pages"));
    text.Free();
    EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, kBandedRenderWaitMs), WAIT_OBJECT_0);
    for (HANDLE h : threads) {
        CloseHandle(h);
    }
    int width = (int)(612 * 1.2f + 0.5f);
    for (auto [alone, atOnce] : {std::pair{&aAlone, &ra.pixels}, std::pair{&bAlone, &rb.pixels}}) {
        ASSERT_FALSE(atOnce->empty());
        ASSERT_EQ(alone->size(), atOnce->size());
        PixelDifferences d = Compare(*alone, *atOnce, width);
        EXPECT_LE(d.differing, (int)alone->size() / 100);
        EXPECT_EQ(d.large, 0);
    }
    a->Release();
    b->Release();
}

// Whether a recording is drawn in bands is found out in the walk that
// measures a recording to keep it, and kept with it: later renders of the
// page (other zooms, tiles) do not walk it again.
TEST(BandedDraw, AKeptRecordingKeepsWhetherItIsDrawnInBands) {
    EngineMupdf* e = OpenGenerated("banded-kept.pdf", {ManySmallPaths(), TextLines(), LongShapesAndAnImage()});
    ASSERT_NE(e, nullptr);
    const Banding expected[] = {Banding::InBands, Banding::Whole, Banding::Whole};
    for (int pageNo = 1; pageNo <= 3; pageNo++) {
        SCOPED_TRACE(pageNo);
        ASSERT_FALSE(PixelsOfPageRender(e, pageNo, 0.5f).empty());
        fz_context* ctx = e->CtxForCurrentThread();
        EnterCriticalSection(e->docLock);
        fz_display_list* list = e->pageLists->Find(ctx, pageNo);
        EXPECT_NE(list, nullptr);
        EXPECT_EQ(e->pageLists->BandingOf(pageNo, list), expected[pageNo - 1]);
        // another list of the page is not the kept one
        EXPECT_EQ(e->pageLists->BandingOf(pageNo, nullptr), Banding::Unknown);
        fz_drop_display_list(ctx, list);
        LeaveCriticalSection(e->docLock);
    }
    e->Release();
}
