// Renders drawn from a page's kept display list against MuPDF drawing the
// same page directly, what a render drawing one tells the cache, and the
// list cache's budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/StrConv.h"
#include "engines/BandedDraw.h"
#include "engines/EngineMupdf.h"
#include "engines/MupdfGrowingBlocks.h"
#include "engines/PageListCache.h"

#include "../view/PdfMaker.h"
#include "AnnotationEdits.h"
#include "GeneratedPdfEngine.h"
#include "RenderedPixels.h"

namespace {

// 4 x 4 RGB pixels, hex encoded: red, green, blue and white rows
const char* kInlineImageHex =
    "ff0000ff0000ff0000ff0000"
    "00ff0000ff0000ff0000ff00"
    "0000ff0000ff0000ff0000ff"
    "ffffffffffffffffffffffff";

// text, a filled curve, a thick stroke and an inline image
std::string PageContents() {
    return std::string("BT /F1 28 Tf 40 700 Td (Kept page lists) Tj ET\n"
                       "0.2 0.4 0.8 rg 50 400 m 300 600 l 500 420 560 380 520 300 c h f\n"
                       "1 0 0 RG 5 w 60 300 m 540 350 l S\n"
                       "q 120 0 0 90 300 120 cm BI /W 4 /H 4 /CS /RGB /BPC 8 /F /AHx ID ") +
           kInlineImageHex + "> EI Q\n";
}

// PageContents() on a page that also holds a push button whose appearance
// fills its rectangle with green
std::string PageWithWidgetPdf() {
    std::string content = PageContents();
    std::string look = "0 0.6 0 rg 0 0 120 80 re f\n";
    return AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 6 0 R /Annots [5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (button) /Rect [380 620 500 700] /F 4 "
        "/P 4 0 R /AP << /N 7 0 R >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 120 80] /Length " + std::to_string(look.size()) +
            " >>\nstream\n" + look + "endstream",
    });
}

constexpr DWORD kWaitMs = 60000;

HANDLE gDrawing = nullptr;
HANDLE gGoOn = nullptr;
LONG gHeldOnce = 0;

// holds the first render that reaches its drawing until the test lets it go
void HoldFirstDrawing(int) {
    if (InterlockedExchange(&gHeldOnce, 1) != 0) {
        return;
    }
    SetEvent(gDrawing);
    WaitForSingleObject(gGoOn, kWaitMs);
}

struct ThreadRender {
    EngineMupdf* engine;
    int pageNo;
    RenderedBitmap* bmp = nullptr;
    AbortCookie* cookie = nullptr;
};

DWORD WINAPI RenderOnThread(void* data) {
    auto r = (ThreadRender*)data;
    RenderPageArgs args(r->pageNo, 1.f, 0, nullptr, RenderTarget::View, &r->cookie);
    r->bmp = r->engine->RenderPage(args);
    return 0;
}

std::string ManyPaths() {
    std::string s = "0.3 w\n";
    for (int i = 0; i < 400; i++) {
        int x = i * 37 % 560, y = i * 53 % 740;
        s += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 30) + " " +
             std::to_string(y + 12) + " l " + std::to_string(x + 9) + " " + std::to_string(y + 40) + " l S\n";
    }
    return s;
}

struct RenderCase {
    const char* name;
    float zoom;
    int rotation;
    bool tile;
    RenderTarget target;
    bool hideAnnotations;
};

// the page area of the tile cases, in points
const RectF kTile(130, 250, 210, 180);

// The page drawn by MuPDF alone: a fresh pixmap, a draw device with the
// engine's matrix and anti-aliasing at quality 1, the whole page run
// directly. Pixels as 0x00RRGGBB, top row first.
std::vector<u32> PlainMupdfRender(EngineMupdf* e, const RenderCase& c) {
    std::vector<u32> res;
    FzPageInfo* pi = e->GetFzPageInfo(1, true);
    if (!pi) {
        return res;
    }
    fz_context* ctx = e->CtxForCurrentThread();
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(pix);
    fz_var(dev);
    EnterCriticalSection(e->docLock);
    fz_try(ctx) {
        fz_set_graphics_aa_level(ctx, 8);
        fz_set_text_aa_level(ctx, 8);
        fz_set_graphics_min_line_width(ctx, 1.0f);
        fz_matrix m = e->PageCtm(pi->page, c.zoom, c.rotation);
        fz_rect area = c.tile ? fz_make_rect(kTile.x, kTile.y, kTile.x + kTile.dx, kTile.y + kTile.dy)
                              : fz_bound_page(ctx, pi->page);
        fz_irect box = fz_round_rect(fz_transform_rect(area, m));
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 1);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, m, pix);
        pdf_page* page = pdf_page_from_fz_page(ctx, pi->page);
        const char* usage = c.target == RenderTarget::Print ? "Print" : "View";
        if (c.hideAnnotations) {
            pdf_run_page_contents_with_usage(ctx, page, dev, fz_identity, usage, nullptr);
            pdf_run_page_widgets_with_usage(ctx, page, dev, fz_identity, usage, nullptr);
        } else {
            pdf_run_page_with_usage(ctx, page, dev, fz_identity, usage, nullptr);
        }
        fz_close_device(ctx, dev);
        for (int y = 0; y < pix->h; y++) {
            const u8* p = pix->samples + (size_t)y * (size_t)pix->stride;
            for (int x = 0; x < pix->w; x++, p += 4) {
                res.push_back((u32)p[0] << 16 | (u32)p[1] << 8 | p[2]);
            }
        }
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        ADD_FAILURE() << fz_caught_message(ctx);
        res.clear();
    }
    LeaveCriticalSection(e->docLock);
    return res;
}

std::vector<u32> EngineRender(EngineMupdf* e, const RenderCase& c) {
    // drawn on one core: MuPDF drawing the page whole is the reference, and a
    // page drawn in bands may differ from it in a few edge pixels (bands are
    // compared with whole pages on their own)
    SetBandWorkerLimit(1);
    e->renderQuality = 1;
    e->hideAnnotations = c.hideAnnotations;
    RectF tile = kTile;
    RenderPageArgs args(1, c.zoom, c.rotation, c.tile ? &tile : nullptr, c.target);
    RenderedBitmap* bmp = e->RenderPage(args);
    std::vector<u32> res;
    if (!bmp) {
        ADD_FAILURE() << "not rendered";
        return res;
    }
    for (u32 px : Pixels(bmp)) {
        res.push_back(px & 0xffffff);
    }
    delete bmp;
    SetBandWorkerLimit(0);
    return res;
}

// index of the first differing pixel, or -1; -2 when the sizes differ
long FirstDifference(const std::vector<u32>& a, const std::vector<u32>& b) {
    if (a.size() != b.size()) {
        return -2;
    }
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] != b[i]) {
            return (long)i;
        }
    }
    return -1;
}

// c rendered by the engine, checked against MuPDF's own pixels; the page's
// recording must be kept (except for printing). The engine's pixels.
std::vector<u32> ExpectMupdfPixels(EngineMupdf* e, const RenderCase& c) {
    std::vector<u32> ours = EngineRender(e, c);
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(FirstDifference(ours, PlainMupdfRender(e, c)), -1);
    EXPECT_TRUE(e->pageLists->Has(1));
    return ours;
}

} // namespace

// The first render records the page, later ones replay the recording at
// other zooms, rotations and as tiles; every one must give MuPDF's own
// pixels, also after an annotation moved, with annotations hidden and for
// printing, which keeps no recording.
TEST(PageListCache, RendersMatchMupdfDrawingThePageDirectly) {
    EngineMupdf* e = OpenGenerated("pagelists.pdf", {PageContents()});
    ASSERT_NE(e, nullptr);
    fz_rect box = fz_make_rect(80, 460, 200, 560);
    Annotation* square = AddAnnotation(e, PDF_ANNOT_SQUARE, &box);
    ASSERT_NE(square, nullptr);
    const RenderCase cases[] = {
        {"first render", 1.5f, 0, false, RenderTarget::View, false},
        {"other zoom", 0.8f, 0, false, RenderTarget::View, false},
        {"tile", 2.f, 0, true, RenderTarget::View, false},
        {"rotated tile", 1.25f, 90, true, RenderTarget::View, false},
        {"annotations hidden", 1.f, 0, false, RenderTarget::View, true},
        {"export", 0.7f, 180, false, RenderTarget::Export, false},
        {"print", 1.f, 0, false, RenderTarget::Print, false},
    };
    // printing runs the page itself, with what is marked for print
    EngineRender(e, cases[6]);
    EXPECT_FALSE(e->pageLists->Has(1));
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectMupdfPixels(e, c);
    }

    // the moved square shows at once, from a page read again
    MoveAnnotation(e, square, fz_make_rect(380, 620, 560, 760));
    EXPECT_FALSE(e->pageLists->Has(1));
    for (const RenderCase& c : {cases[1], cases[2]}) {
        SCOPED_TRACE(std::string("after the move: ") + c.name);
        EXPECT_EQ(FirstDifference(EngineRender(e, c), PlainMupdfRender(e, c)), -1);
    }
    e->Release();
}

// A page of many small paths, as a detailed map: its recording outgrows
// the heap and is grown in place, and what it replays must still be
// MuPDF's own pixels.
TEST(PageListCache, ARecordingOfManyPathsDrawsAsMupdfDoes) {
    std::string content = "0.1 w 1 j\n";
    for (int i = 0; i < 8000; i++) {
        float x = (float)(i * 37 % 600), y = (float)(i * 53 % 780);
        content += std::to_string(i % 7 / 7.f) + " 0.5 " + std::to_string(i % 3 / 3.f) + " rg 0 0 0.3 RG " +
                   std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 1.5f) + " " +
                   std::to_string(y + 0.7f) + " l " + std::to_string(x + 0.4f) + " " + std::to_string(y + 2) +
                   " l h B\n";
    }
    EngineMupdf* e = OpenGenerated("pagelists-paths.pdf", {content});
    ASSERT_NE(e, nullptr);
    const RenderCase cases[] = {
        {"first render", 1.f, 0, false, RenderTarget::View, false},
        {"other zoom", 1.5f, 0, false, RenderTarget::View, false},
        {"tile", 2.f, 90, true, RenderTarget::View, false},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectMupdfPixels(e, c);
        // the kept recording is a growing block
        EXPECT_GT(growingblocks::LiveBlocks(), 0);
    }
    e->Release();
}

// Widgets are not in a page's recording: every replay draws them live, as
// MuPDF draws the page, and with annotations hidden they still show.
TEST(PageListCache, ReplaysDrawTheFormWidgets) {
    EngineMupdf* e = OpenPdfText("pagelists-widget.pdf", PageWithWidgetPdf());
    ASSERT_NE(e, nullptr);
    const RenderCase cases[] = {
        {"first render", 1.f, 0, false, RenderTarget::View, false},
        {"other zoom", 0.8f, 0, false, RenderTarget::View, false},
        {"annotations hidden", 1.f, 0, false, RenderTarget::View, true},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u32> ours = ExpectMupdfPixels(e, c);
        // the button's middle (440, 660 in points) is its green
        int w = (int)(612 * c.zoom + 0.5f);
        size_t at = (size_t)((792 - 660) * c.zoom) * (size_t)w + (size_t)(440 * c.zoom);
        ASSERT_LT(at, ours.size());
        EXPECT_EQ(ours[at], 0x009900u);
    }
    e->Release();
}

// Text read from a drawn page's recording is the text read from the page.
TEST(PageListCache, TextFromTheRecordingIsThePageText) {
    EngineMupdf* e = OpenGenerated("pagelists-text.pdf", {PageContents()});
    ASSERT_NE(e, nullptr);
    PageText direct = e->ExtractPageText(1);
    ASSERT_GT(direct.len, 0);
    EXPECT_FALSE(e->pageLists->Has(1));
    EngineRender(e, {"view", 1.f, 0, false, RenderTarget::View, false});
    ASSERT_TRUE(e->pageLists->Has(1));
    PageText kept = e->ExtractPageText(1);
    ASSERT_EQ(kept.len, direct.len);
    EXPECT_EQ(std::wstring(kept.text, kept.len), std::wstring(direct.text, direct.len));
    for (int i = 0; i < kept.len; i++) {
        EXPECT_TRUE(kept.coords[i].Equals(direct.coords[i])) << i;
    }
    direct.Free();
    kept.Free();
    e->Release();
}

// Least recently used lists go first; a list above the whole budget is not
// kept; the bytes held never pass the budget.
TEST(PageListCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    fz_display_list* list = fz_new_display_list(ctx, fz_make_rect(0, 0, 10, 10));
    PageListCache cache(100);
    cache.Add(ctx, 1, list, 40);
    cache.Add(ctx, 2, list, 40);
    fz_drop_display_list(ctx, cache.Find(ctx, 1)); // page 1 used last
    cache.Add(ctx, 3, list, 40);
    EXPECT_TRUE(cache.Has(1));
    EXPECT_FALSE(cache.Has(2));
    EXPECT_TRUE(cache.Has(3));
    EXPECT_EQ(cache.Bytes(), 80u);

    cache.Add(ctx, 4, list, 101);
    EXPECT_FALSE(cache.Has(4));
    cache.Add(ctx, 3, list, 100); // replaces page 3's list, pushes page 1 out
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Bytes(), 100u);
    cache.Drop(ctx, 3);
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_EQ(cache.Find(ctx, 3), nullptr);
    cache.Add(ctx, 5, list, 10);
    cache.Clear(ctx);
    EXPECT_EQ(cache.Count(), 0);
    fz_drop_display_list(ctx, list);
    fz_drop_context(ctx);
}

// The estimate counts what a list keeps alive: an image's data once, however
// often the page draws it, and every path and glyph.
TEST(PageListCache, EstimateCountsImagesOnceAndGrowsWithContent) {
    EngineMupdf* e = OpenGenerated("pagelists-size.pdf", {PageContents()});
    ASSERT_NE(e, nullptr);
    fz_context* ctx = e->CtxForCurrentThread();
    fz_display_list* small = nullptr;
    fz_display_list* big = nullptr;
    fz_device* dev = nullptr;
    fz_pixmap* pix = nullptr;
    fz_image* image = nullptr;
    size_t smallBytes = 0, bigBytes = 0, imageBytes = 0;
    fz_try(ctx) {
        pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), 300, 300, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pix, 128);
        image = fz_new_image_from_pixmap(ctx, pix, nullptr);
        imageBytes = fz_image_size(ctx, image);
        small = fz_new_display_list(ctx, fz_make_rect(0, 0, 100, 100));
        dev = fz_new_list_device(ctx, small);
        fz_fill_image(ctx, dev, image, fz_identity, 1, fz_default_color_params);
        fz_close_device(ctx, dev);
        fz_drop_device(ctx, dev);
        dev = nullptr;
        big = fz_new_display_list(ctx, fz_make_rect(0, 0, 100, 100));
        dev = fz_new_list_device(ctx, big);
        for (int i = 0; i < 3; i++) {
            fz_fill_image(ctx, dev, image, fz_translate((float)i, 0), 1, fz_default_color_params);
        }
        fz_close_device(ctx, dev);
        smallBytes = EstimateDisplayListBytes(ctx, small);
        bigBytes = EstimateDisplayListBytes(ctx, big);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_display_list(ctx, small);
        fz_drop_display_list(ctx, big);
        fz_drop_image(ctx, image);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        ADD_FAILURE() << fz_caught_message(ctx);
    }
    EXPECT_GE(imageBytes, 300u * 300u * 3u);
    EXPECT_GE(smallBytes, imageBytes);
    EXPECT_GT(bigBytes, smallBytes);
    EXPECT_LT(bigBytes, 2 * imageBytes);

    // a drawn page's list is measured and counted
    EngineRender(e, {"view", 1.f, 0, false, RenderTarget::View, false});
    EXPECT_GT(e->pageLists->Bytes(), 0u);
    e->Release();
}

// A render drawing a page it has read whole tells the render cache it ends,
// so that it is not stopped to make way; not while an annotation's
// appearance is still to be run after the page's contents.
TEST(PageListCache, ARenderDrawingAPageReadWholeSaysItEnds) {
    gDrawing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gGoOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gOnDrawingPageRecording = HoldFirstDrawing;
    for (bool annotated : {false, true}) {
        SCOPED_TRACE(annotated ? "with an annotation" : "contents only");
        ResetEvent(gDrawing);
        ResetEvent(gGoOn);
        gHeldOnce = 0;
        EngineMupdf* e = OpenGenerated("ends-surely.pdf", {ManyPaths()});
        ASSERT_NE(e, nullptr);
        fz_rect box = fz_make_rect(80, 460, 200, 560);
        if (annotated) {
            ASSERT_NE(AddAnnotation(e, PDF_ANNOT_SQUARE, &box), nullptr);
        }
        ThreadRender first{e, 1};
        HANDLE thread = CreateThread(nullptr, 0, RenderOnThread, &first, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(gDrawing, kWaitMs), WAIT_OBJECT_0);
        ASSERT_NE(first.cookie, nullptr);
        EXPECT_EQ(first.cookie->endsSurely.load(), !annotated);
        SetEvent(gGoOn);
        ASSERT_EQ(WaitForSingleObject(thread, kWaitMs), WAIT_OBJECT_0);
        CloseHandle(thread);
        EXPECT_NE(first.bmp, nullptr);
        delete first.bmp;
        delete first.cookie;
        e->Release();
    }
    gOnDrawingPageRecording = nullptr;
    CloseHandle(gDrawing);
    CloseHandle(gGoOn);
}

// A page on screen is drawn before its links, text links and text are read;
// they are read after, from the render's recording, not from the page again.
// The recording stays only for a page the view draws again.
TEST(PageListCache, APageOnScreenIsDrawnBeforeItsLinksAreReadFromItsRecording) {
    static int reads = 0;
    gOnReadingPage = [](int) { reads++; };
    std::string content = "BT /F1 14 Tf 40 700 Td (Visit https://example.com/later today) Tj ET\n";
    std::string pdf = AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 5 0 R /Annots [<< /Type /Annot /Subtype /Link /Rect [40 500 200 520] "
        "/A << /S /URI /URI (https://example.com/annot) >> >>] >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    });
    struct Case {
        const char* name;
        bool readLater;
        bool keepContents;
        bool keptAfter; // the recording is still kept once all is read
    } cases[] = {
        {"on screen, drawn again", true, true, true},
        {"on screen, drawn once", true, false, false},
        {"drawn ahead, read with the render", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineMupdf* e = OpenPdfText("pagelists-later.pdf", pdf);
        ASSERT_NE(e, nullptr);
        reads = 0;
        RenderPageArgs args(1, 1.f, 0);
        args.keepPageContents = c.keepContents;
        args.readElementsLater = c.readLater;
        delete e->RenderPage(args);
        EXPECT_EQ(1, reads);
        EXPECT_EQ(c.readLater ? 1 : 0, e->PageAwaitingElements());
        EXPECT_EQ(c.readLater, e->GetElements(1).IsEmpty());
        if (c.readLater) {
            e->ReadPageElements(1);
        }
        EXPECT_EQ(0, e->PageAwaitingElements());
        EXPECT_EQ(1, reads) << "the page was read again";
        SmallArray<IPageElement*> els = e->GetElements(1);
        std::vector<std::string> links;
        for (IPageElement* el : els) {
            if (el->Is(kindPageElementDest)) {
                char* value = el->GetValue();
                links.push_back(value ? value : "");
            }
        }
        std::sort(links.begin(), links.end());
        EXPECT_EQ((std::vector<std::string>{"https://example.com/annot", "https://example.com/later"}), links);
        EXPECT_EQ(c.keptAfter, e->pageLists->Has(1));
        PageText text = e->ExtractPageText(1);
        EXPECT_EQ(1, reads) << "the text was read from the page again";
        EXPECT_NE(std::wstring::npos, std::wstring(text.text ? text.text : L"", text.len).find(L"example.com/later"));
        text.Free();
        e->Release();
    }
    gOnReadingPage = nullptr;
}
