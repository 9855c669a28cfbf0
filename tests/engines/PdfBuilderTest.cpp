// Image-only PDF files: page sizes from the resolution, pixels through GDI's
// padded rows, Info properties, and saving that never damages the target.
#include <string>

#include "base/File.h"
#include "base/StrConv.h"
#include "engines/EngineCreate.h"
#include "engines/EngineMupdf.h"
#include "engines/PdfBuilder.h"
#include "base/StrUtil.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "../TestFixtures.h"
#include "../base/TempFolder.h"
#include "ImageEngineTestUtil.h"

namespace {

// a bitmap of w x h whose column x has colour colors[x % n]
HBITMAP StripedBitmap(int w, int h, const COLORREF* colors, int n) {
    // The caller owns the returned bitmap and must call DeleteObject on it.
    HBITMAP hbmp = CreateMemoryBitmap(Size(w, h));
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = SelectObject(hdc, hbmp);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            SetPixel(hdc, x, y, colors[x % n]);
        }
    }
    // The bitmap must leave the DC before it is handed out, as GDI lets a bitmap be selected into
    // one DC at a time.
    SelectObject(hdc, prev);
    DeleteDC(hdc);
    return hbmp;
}

// Copies the temp string, so the path stays valid when the temp allocator is reset.
std::string Utf8(const std::wstring& s) {
    return ToUtf8Temp(s.c_str());
}

} // namespace

TEST(PdfBuilder, PageSizeFollowsTheResolution) {
    TempFolder tmp;
    std::string out = Utf8(tmp.dir + L"\\sizes.pdf");
    COLORREF white = RGB(255, 255, 255);
    HBITMAP hbmp = StripedBitmap(170, 220, &white, 1);
    {
        // The inner scope ends the builder before the saved file is opened again.
        PdfBuilder b;
        EXPECT_TRUE(b.AddPageFromHbitmap(hbmp, Size(170, 220), 20.f)); // 8.5 x 11 inches
        EXPECT_TRUE(b.AddPageFromHbitmap(hbmp, Size(170, 220), 0.f));  // a point per pixel
        ByteSlice png = file::ReadFile(FixturePath("img/red.png").c_str());
        EXPECT_TRUE(b.AddPageFromImageData(png, 72.f));
        // The data is freed before the save, so the builder must not depend on the caller's buffer
        // once the page is added.
        free(png.d);
        ByteSlice huge = file::ReadFile(FixturePath("img/huge.png").c_str());
        EXPECT_FALSE(b.AddPageFromImageData(huge, 72.f));
        free(huge.d);
        // at dpi 0 a GDI+ bitmap's own resolution decides
        Gdiplus::Bitmap gdip(170, 220, PixelFormat24bppRGB);
        gdip.SetResolution(20.f, 20.f);
        EXPECT_TRUE(b.AddPageFromGdiplusBitmap(&gdip, 0.f));
        ASSERT_TRUE(b.SaveToFile(out.c_str()));
    }
    DeleteObject(hbmp);
    EnginePtr e(CreateEngineFromFile(out.c_str(), nullptr));
    ASSERT_TRUE(e);
    // Five pages were offered, and the refused huge image must leave no page behind. The first and
    // last come to 170 / 20 * 72 = 612 by 220 / 20 * 72 = 792 points.
    ASSERT_EQ(e->PageCount(), 4);
    EXPECT_EQ(e->PageMediabox(1), RectF(0, 0, 612, 792));
    EXPECT_EQ(e->PageMediabox(2), RectF(0, 0, 170, 220));
    EXPECT_EQ(e->PageMediabox(3), RectF(0, 0, 40, 30));
    EXPECT_EQ(e->PageMediabox(4), RectF(0, 0, 612, 792));
}

TEST(PdfBuilder, OddWidthsKeepTheirColours) {
    // rows of 3 and 2 pixels are padded to 12 and 8 bytes
    const COLORREF colors[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (int w : {3, 2}) {
        SCOPED_TRACE(w);
        TempFolder tmp;
        std::string out = Utf8(tmp.dir + L"\\odd.pdf");
        // Two rows are needed: if padding were read as pixels, the first row would still look
        // right and the second would be shifted.
        HBITMAP hbmp = StripedBitmap(w, 2, colors, 3);
        {
            PdfBuilder b;
            ASSERT_TRUE(b.AddPageFromHbitmap(hbmp, Size(w, 2), 72.f));
            ASSERT_TRUE(b.SaveToFile(out.c_str()));
        }
        DeleteObject(hbmp);
        EnginePtr e(CreateEngineFromFile(out.c_str(), nullptr));
        ASSERT_TRUE(e);
        // At 72 dpi a pixel is one point, so zoom 10 turns each into a 10 x 10 block. The samples
        // at x = 5, 15 and 25 lie in the middle of the blocks, away from blended edges.
        RenderPageArgs args(1, 10.f, 0);
        RenderedBitmap* bmp = e->RenderPage(args);
        ASSERT_TRUE(bmp);
        for (int x = 0; x < w; x++) {
            COLORREF c = PixelAt(bmp, x * 10 + 5, 10);
            EXPECT_EQ(c, colors[x]) << std::hex << c;
        }
        delete bmp;
    }
}

TEST(PdfBuilder, PropertiesGoToTheInfoDictionary) {
    TempFolder tmp;
    std::string out = Utf8(tmp.dir + L"\\props.pdf");
    EnginePtr comic(CreateEngineFromFile(FixturePath("comic/comic.cbz").c_str(), nullptr));
    ASSERT_TRUE(comic);
    // The producer name is shared by all builders, so it is reset below to keep it out of later
    // tests.
    PdfBuilder::SetProducerName("Tessary test");
    {
        PdfBuilder b;
        EXPECT_FALSE(b.SetProperty(kPropPdfVersion, "1.7"));
        // Here just the results of the calls on b are checked; the file read back below is written
        // by RenderDocumentToPdf from the comic itself.
        EXPECT_TRUE(b.CopyProperties(comic.e));
        ASSERT_TRUE(RenderDocumentToPdf(out.c_str(), comic.e, 96));
    }
    PdfBuilder::SetProducerName(nullptr);
    EnginePtr e(CreateEngineFromFile(out.c_str(), nullptr));
    ASSERT_TRUE(e);
    ASSERT_EQ(e->PageCount(), 3);
    // 20 x 30 pixels at 96 dpi
    EXPECT_EQ(e->PageMediabox(1), RectF(0, 0, 15, 22.5f));
    EXPECT_STREQ(e->GetProperty(kPropTitle), "Tom & Jerry");
    // The comic's several creators are joined into a single Author value.
    EXPECT_STREQ(e->GetProperty(kPropAuthor), "Ann Writer, Bob Pencil, Cy Colour");
    EXPECT_STREQ(e->GetProperty(kPropPdfProducer), "Tessary test");
}

TEST(PdfBuilder, FailuresLeaveTheTargetAsItWas) {
    TempFolder tmp;
    std::wstring dir = tmp.dir + L"\\pages";
    CreateDirectoryW(dir.c_str(), nullptr);
    std::string png = ReadFixture("img/red.png");
    ASSERT_TRUE(file::WriteFile(Utf8(dir + L"\\1.png").c_str(), ByteSlice((const u8*)png.data(), png.size())));
    ASSERT_TRUE(file::WriteFile(Utf8(dir + L"\\2.png").c_str(), ByteSlice("not a picture")));
    std::string target = Utf8(tmp.dir + L"\\out.pdf");
    ASSERT_TRUE(file::WriteFile(target.c_str(), ByteSlice("old")));

    // the second page does not render: no file is written
    EnginePtr pages(CreateEngineFromFile(Utf8(dir).c_str(), nullptr));
    // The folder opens although 2.png is no picture, so the failure comes while the pages are
    // being rendered, after a good first page.
    ASSERT_TRUE(pages);
    EXPECT_FALSE(RenderDocumentToPdf(target.c_str(), pages.e, 96));
    // A resolution of 0 is refused here, unlike in AddPageFromHbitmap, where it means a point per
    // pixel.
    EXPECT_FALSE(RenderDocumentToPdf(target.c_str(), pages.e, 0));
    EXPECT_EQ(ReadWholeFile((tmp.dir + L"\\out.pdf").c_str()), "old");

    // a save that fails half way
    HBITMAP hbmp = CreateMemoryBitmap(Size(10, 10));
    // The same builder is used for the failed save and the one after it, so a failure must leave
    // its document fit to be saved again.
    PdfBuilder b;
    ASSERT_TRUE(b.AddPageFromHbitmap(hbmp, Size(10, 10), 72.f));
    DeleteObject(hbmp);
    // This global affects later saves too, so it goes back to -1 right after the call. The check
    // in between is an EXPECT, which does not return early and skip the reset.
    gSaveFailAfterBytesForTesting = 20;
    EXPECT_FALSE(b.SaveToFile(target.c_str()));
    gSaveFailAfterBytesForTesting = -1;
    EXPECT_EQ(ReadWholeFile((tmp.dir + L"\\out.pdf").c_str()), "old");
    EXPECT_TRUE(b.SaveToFile(target.c_str()));
    EXPECT_NE(ReadWholeFile((tmp.dir + L"\\out.pdf").c_str()), "old");
}

// An image added as an XObject of a page's resources is drawn by the page's
// "/name Do"; a second image joins the same dictionary.
TEST(PdfBuilder, ImageXObjectsAreDrawnByName) {
    TempFolder tmp;
    std::string out = Utf8(tmp.dir + L"\\xobject.pdf");
    std::string red = ReadFixture("img/red.png");
    std::string blue = ReadFixture("img/blue.bmp");
    fz_context* ctx = NewMupdfContext(0);
    ASSERT_TRUE(ctx);
    // These are set inside fz_try and read after a possible longjmp, which leaves changed locals
    // undefined unless they are volatile. Starting at null lets the cleanup drop whatever was not
    // reached.
    pdf_document* volatile doc = nullptr;
    pdf_obj* volatile resources = nullptr;
    fz_buffer* volatile contents = nullptr;
    fz_buffer* volatile buf1 = nullptr;
    fz_buffer* volatile buf2 = nullptr;
    fz_image* volatile img1 = nullptr;
    fz_image* volatile img2 = nullptr;
    bool volatile ok = false;
    int volatile width = 0;
    int volatile entries = 0;
    fz_try(ctx) {
        doc = pdf_create_document(ctx);
        resources = pdf_new_dict(ctx, doc, 1);
        buf1 = fz_new_buffer_from_copied_data(ctx, (const u8*)red.data(), red.size());
        buf2 = fz_new_buffer_from_copied_data(ctx, (const u8*)blue.data(), blue.size());
        img1 = fz_new_image_from_buffer(ctx, buf1);
        img2 = fz_new_image_from_buffer(ctx, buf2);
        pdf_obj* im1 = AddImageXObject(ctx, doc, resources, "Im1", img1);
        AddImageXObject(ctx, doc, resources, "Im2", img2);
        // The values are kept for checks after the cleanup: an ASSERT in here would return from
        // inside fz_try, skipping the drops and leaving MuPDF's exception stack unbalanced.
        width = pdf_dict_get_int(ctx, im1, PDF_NAME(Width));
        entries = pdf_dict_len(ctx, pdf_dict_get(ctx, resources, PDF_NAME(XObject)));
        // the red image on the left half, the blue one on the right
        const char* draw = "q 40 0 0 30 0 0 cm /Im1 Do Q q 40 0 0 30 40 0 cm /Im2 Do Q";
        contents = fz_new_buffer_from_copied_data(ctx, (const u8*)draw, strlen(draw));
        // pdf_add_page just makes the page object; pdf_insert_page links it into the page tree,
        // with -1 for the end. The local reference is dropped afterwards because the document
        // holds its own.
        pdf_obj* page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, 80, 30), 0, resources, contents);
        pdf_insert_page(ctx, doc, -1, page);
        pdf_drop_obj(ctx, page);
        char* err = nullptr;
        ok = SavePdfReplacing(ctx, doc, out.c_str(), &err);
        str::Free(err);
    }
    // Runs after success and after an error alike, and must come before the context is freed,
    // since each drop needs it.
    fz_always(ctx) {
        fz_drop_image(ctx, img1);
        fz_drop_image(ctx, img2);
        fz_drop_buffer(ctx, buf1);
        fz_drop_buffer(ctx, buf2);
        fz_drop_buffer(ctx, contents);
        pdf_drop_obj(ctx, resources);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        // An exception leaves ok false, so the test stops at ASSERT_TRUE(ok) below, once
        // everything has been released.
        ADD_FAILURE() << fz_caught_message(ctx);
    }
    FreeMupdfContext(ctx);
    ASSERT_TRUE(ok);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(entries, 2);
    EnginePtr e(CreateEngineFromFile(out.c_str(), nullptr));
    ASSERT_TRUE(e);
    RenderPageArgs args(1, 1.f, 0);
    RenderedBitmap* bmp = e->RenderPage(args);
    ASSERT_TRUE(bmp);
    // The page is 80 x 30 points at zoom 1, so (20, 15) and (60, 15) are the centres of the two 40
    // x 30 images.
    EXPECT_EQ(PixelAt(bmp, 20, 15), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(bmp, 60, 15), RGB(0, 0, 255));
    delete bmp;
}
