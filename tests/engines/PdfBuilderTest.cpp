// Image-only PDF files: page sizes from the resolution, pixels through GDI's
// padded rows, Info properties, and saving that never damages the target.
#include <string>

#include "base/File.h"
#include "base/StrConv.h"
#include "engines/EngineCreate.h"
#include "engines/EngineMupdf.h"
#include "engines/PdfBuilder.h"

#include "../TestFixtures.h"
#include "../base/TempFolder.h"
#include "ImageEngineTestUtil.h"

namespace {

// a bitmap of w x h whose column x has colour colors[x % n]
HBITMAP StripedBitmap(int w, int h, const COLORREF* colors, int n) {
    HBITMAP hbmp = CreateMemoryBitmap(Size(w, h));
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = SelectObject(hdc, hbmp);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            SetPixel(hdc, x, y, colors[x % n]);
        }
    }
    SelectObject(hdc, prev);
    DeleteDC(hdc);
    return hbmp;
}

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
        PdfBuilder b;
        EXPECT_TRUE(b.AddPageFromHbitmap(hbmp, Size(170, 220), 20.f)); // 8.5 x 11 inches
        EXPECT_TRUE(b.AddPageFromHbitmap(hbmp, Size(170, 220), 0.f));  // a point per pixel
        ByteSlice png = file::ReadFile(FixturePath("img/red.png").c_str());
        EXPECT_TRUE(b.AddPageFromImageData(png, 72.f));
        free(png.d);
        ByteSlice huge = file::ReadFile(FixturePath("img/huge.png").c_str());
        EXPECT_FALSE(b.AddPageFromImageData(huge, 72.f));
        free(huge.d);
        ASSERT_TRUE(b.SaveToFile(out.c_str()));
    }
    DeleteObject(hbmp);
    EnginePtr e(CreateEngineFromFile(out.c_str(), nullptr));
    ASSERT_TRUE(e);
    ASSERT_EQ(e->PageCount(), 3);
    EXPECT_EQ(e->PageMediabox(1), RectF(0, 0, 612, 792));
    EXPECT_EQ(e->PageMediabox(2), RectF(0, 0, 170, 220));
    EXPECT_EQ(e->PageMediabox(3), RectF(0, 0, 40, 30));
}

TEST(PdfBuilder, OddWidthsKeepTheirColours) {
    // rows of 3 and 2 pixels are padded to 12 and 8 bytes
    const COLORREF colors[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (int w : {3, 2}) {
        SCOPED_TRACE(w);
        TempFolder tmp;
        std::string out = Utf8(tmp.dir + L"\\odd.pdf");
        HBITMAP hbmp = StripedBitmap(w, 2, colors, 3);
        {
            PdfBuilder b;
            ASSERT_TRUE(b.AddPageFromHbitmap(hbmp, Size(w, 2), 72.f));
            ASSERT_TRUE(b.SaveToFile(out.c_str()));
        }
        DeleteObject(hbmp);
        EnginePtr e(CreateEngineFromFile(out.c_str(), nullptr));
        ASSERT_TRUE(e);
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
    PdfBuilder::SetProducerName("Tessary test");
    {
        PdfBuilder b;
        EXPECT_FALSE(b.SetProperty(kPropPdfVersion, "1.7"));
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
    ASSERT_TRUE(pages);
    EXPECT_FALSE(RenderDocumentToPdf(target.c_str(), pages.e, 96));
    EXPECT_FALSE(RenderDocumentToPdf(target.c_str(), pages.e, 0));
    EXPECT_EQ(ReadWholeFile((tmp.dir + L"\\out.pdf").c_str()), "old");

    // a save that fails half way
    HBITMAP hbmp = CreateMemoryBitmap(Size(10, 10));
    PdfBuilder b;
    ASSERT_TRUE(b.AddPageFromHbitmap(hbmp, Size(10, 10), 72.f));
    DeleteObject(hbmp);
    gSaveFailAfterBytesForTesting = 20;
    EXPECT_FALSE(b.SaveToFile(target.c_str()));
    gSaveFailAfterBytesForTesting = -1;
    EXPECT_EQ(ReadWholeFile((tmp.dir + L"\\out.pdf").c_str()), "old");
    EXPECT_TRUE(b.SaveToFile(target.c_str()));
    EXPECT_NE(ReadWholeFile((tmp.dir + L"\\out.pdf").c_str()), "old");
}
