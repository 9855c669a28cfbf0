// Image decoding of generated images: every format, header sizes, the pixel
// budget, EXIF orientation, the MuPDF fall-back and its private contexts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/ImageDecoding.h"
#include "base/StrUtil.h"

#include <psapi.h>
#include <zlib.h>

extern "C" {
#include <mupdf/fitz.h>
}

#include "../TestFixtures.h"
#include "../Mutations.h"
#include "ImageDecodingJpeg.h"
#include "ReportWatch.h"

namespace {

using BitmapPtr = std::unique_ptr<Gdiplus::Bitmap>;

class ImageDecoding : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    }
    static void TearDownTestSuite() {
        Gdiplus::GdiplusShutdown(token);
    }
    static ULONG_PTR token;
};
ULONG_PTR ImageDecoding::token = 0;

struct Fixture {
    std::string bytes;
    explicit Fixture(const char* name) : bytes(ReadFixture(name)) {
    }
    ByteSlice Slice() const {
        return ByteSlice((const u8*)bytes.data(), bytes.size());
    }
};

// ARGB as 0xAARRGGBB
u32 PixelAt(Gdiplus::Bitmap* bmp, int x, int y) {
    Gdiplus::Color c;
    bmp->GetPixel(x, y, &c);
    return c.GetValue();
}

// each channel within tol of the expected one
bool Near(u32 got, u32 want, int tol) {
    for (int shift = 0; shift < 32; shift += 8) {
        int a = (int)((got >> shift) & 0xFF), b = (int)((want >> shift) & 0xFF);
        if (abs(a - b) > tol) {
            return false;
        }
    }
    return true;
}

bool IsRunningOnWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

TEST_F(ImageDecoding, EveryFormatDecodesWithItsSizeAndColour) {
    struct Case {
        const char* name;
        int dx, dy;
        u32 center; // ARGB at the middle
        int tol;     // lossy formats
    } cases[] = {
        {"img/red.png", 40, 30, 0xFFFF0000, 0},       {"img/green.jpg", 40, 30, 0xFF00FF00, 4},
        {"img/progressive.jpg", 33, 17, 0xFF00FF00, 4}, {"img/blue.bmp", 40, 30, 0xFF0000FF, 0},
        {"img/topdown.bmp", 6, 4, 0xFFFF0000, 0},     {"img/yellow.gif", 40, 30, 0xFFFFFF00, 0},
        {"img/red.webp", 40, 30, 0xFFFF0000, 0},      {"img/red-lossy.webp", 40, 30, 0xFFFF0000, 8},
        {"img/blue.tga", 40, 30, 0xFF0000FF, 0},      {"img/three.tif", 60, 40, 0xFFFF0000, 0},
        {"img/noresolution.bmp", 40, 30, 0xFF0000FF, 0},
        {"img/three.gif", 30, 20, 0xFFFF0000, 0},     {"img/alpha.jp2", 10, 10, 0xFFFF0000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.name);
        ASSERT_FALSE(f.bytes.empty());
        BitmapPtr bmp(BitmapFromData(f.Slice()));
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->GetLastStatus(), Gdiplus::Ok);
        EXPECT_EQ((int)bmp->GetWidth(), c.dx);
        EXPECT_EQ((int)bmp->GetHeight(), c.dy);
        u32 px = PixelAt(bmp.get(), c.dx * 3 / 4, c.dy / 2);
        EXPECT_TRUE(Near(px, c.center, c.tol)) << std::hex << px;
        EXPECT_EQ(BitmapSizeFromData(f.Slice()), Size(c.dx, c.dy));
    }
}

TEST_F(ImageDecoding, HeaderSizesAndTheirLimits) {
    struct Case {
        const char* name;
        Size header; // from the header rule alone
    } cases[] = {
        {"img/progressive.jpg", {33, 17}}, {"img/topdown.bmp", {6, 4}}, {"img/three.tif", {60, 40}},
        {"img/red-lossy.webp", {40, 30}},  {"img/alpha.jp2", {10, 10}}, {"img/huge.png", {65535, 65535}},
        {"img/notimage.png", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.name);
        EXPECT_EQ(BitmapSizeFromHeader(f.Slice()), c.header);
    }

    // a side of 0 or above 65536 is not believed: the size then comes from
    // decoding, and a file that does not decode has no size at all
    Fixture png("img/red.png");
    for (u32 width : {0u, 70000u, 0x80000000u}) {
        SCOPED_TRACE(width);
        std::string patched = png.bytes;
        for (int i = 0; i < 4; i++) {
            patched[16 + i] = (char)(width >> (24 - 8 * i));
        }
        ByteSlice d((const u8*)patched.data(), patched.size());
        EXPECT_TRUE(BitmapSizeFromHeader(d).IsEmpty());
        EXPECT_TRUE(BitmapSizeFromData(d).IsEmpty());
    }
}

TEST_F(ImageDecoding, OversizedHeadersAreRefusedBeforeDecoding) {
    // tiny files whose headers claim billions of pixels
    for (const char* name : {"img/huge.png", "img/huge.jpg", "img/huge.webp"}) {
        SCOPED_TRACE(name);
        Fixture f(name);
        ASSERT_FALSE(f.bytes.empty());
        EXPECT_FALSE(BitmapFromData(f.Slice()));
        EXPECT_FALSE(BitmapFromDataMupdf(f.Slice()));
        EXPECT_FALSE(BitmapFromWebpData(f.Slice()));
    }
    // 2^26 pixels at least, 2^28 at most, whatever the machine
    EXPECT_GE(MaxImagePixels(), 1LL << 26);
    EXPECT_LE(MaxImagePixels(), 1LL << 28);
    EXPECT_FALSE(ExceedsImagePixelBudget(Size(8192, 8192)));
    EXPECT_TRUE(ExceedsImagePixelBudget(Size(16385, 16384)));
    EXPECT_TRUE(ExceedsImagePixelBudget(Size(65535, 65535)));
    EXPECT_TRUE(ExceedsImagePixelBudget(Size(-1, 1)));
}

// A PNG whose header says dx x dy RGB pixels, with one short row of data.
std::string PngClaiming(u32 dx, u32 dy) {
    auto be32 = [](std::string& out, u32 v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back((char)((v >> shift) & 0xFF));
        }
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& body) {
        be32(out, (u32)body.size());
        std::string typed = type + body;
        out += typed;
        be32(out, (u32)crc32(0, (const Bytef*)typed.data(), (uInt)typed.size()));
    };
    std::string ihdr;
    be32(ihdr, dx);
    be32(ihdr, dy);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    std::string row(64, '\0');
    uLongf packedLen = compressBound((uLong)row.size());
    std::string packed(packedLen, '\0');
    compress((Bytef*)packed.data(), &packedLen, (const Bytef*)row.data(), (uLong)row.size());
    packed.resize(packedLen);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

// the most committed memory the process has had so far
i64 PeakCommitted() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return (i64)pmc.PeakPagefileUsage;
}

i64 Committed() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return (i64)pmc.PagefileUsage;
}

int gDecodersEntered = 0;
void CountDecoderEntered() {
    gDecodersEntered++;
}

// An image over the budget is refused from its header: no decoder is handed
// its bytes, so none can allocate for its pixels (the decoders' own checks
// come after they have started, and the system's decoders may allocate the
// whole image before they find the data cut short).
TEST_F(ImageDecoding, OverBudgetImageIsRefusedBeforeItsPixelsAreAllocated) {
    u32 side = 1;
    while ((i64)side * side <= MaxImagePixels()) {
        side += 1024;
    }
    ASSERT_LT((i64)side * side * 3, 2LL << 30) << "too large to show an allocation";
    std::string png = PngClaiming(side, side);
    ByteSlice d((const u8*)png.data(), png.size());
    EXPECT_EQ(BitmapSizeFromHeader(d), Size((int)side, (int)side));
    i64 before = std::max(PeakCommitted(), Committed());
    EXPECT_FALSE(BitmapFromData(d));
    EXPECT_FALSE(BitmapFromDataMupdf(d));
    i64 grown = PeakCommitted() - before;
    EXPECT_LT(grown, 64LL << 20) << "the decoders asked for " << (grown >> 20) << " MB";

    gImageDecoderEnteredHook = CountDecoderEntered;
    std::vector<std::pair<std::string, std::string>> overBudget = {{"just over the budget", png}};
    for (const char* name : {"img/huge.png", "img/huge.jpg", "img/huge.webp"}) {
        overBudget.push_back({name, ReadFixture(name)});
    }
    for (auto& [what, bytes] : overBudget) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(bytes.empty());
        ByteSlice over((const u8*)bytes.data(), bytes.size());
        gDecodersEntered = 0;
        EXPECT_FALSE(BitmapFromData(over));
        EXPECT_FALSE(BitmapFromDataMupdf(over));
        EXPECT_FALSE(BitmapFromDataWindows(over));
        // the image engine's JPEG path, judged at full size whatever the reduction
        for (int reduction = 0; reduction <= kMaxJpegReduction; reduction++) {
            EXPECT_FALSE(BitmapFromJpegData(over, reduction, nullptr));
        }
        EXPECT_EQ(gDecodersEntered, 0);
    }
    // the count is live: an image within the budget reaches every decoder
    Fixture red("img/red.png");
    std::string jpeg = MakeHalvesJpeg(64, 32);
    gDecodersEntered = 0;
    ByteSlice jpegData((const u8*)jpeg.data(), jpeg.size());
    BitmapPtr viaMupdf(BitmapFromDataMupdf(jpegData));
    BitmapPtr viaWindows(BitmapFromDataWindows(red.Slice()));
    BitmapPtr viaJpeg(BitmapFromJpegData(jpegData, 1, nullptr));
    gImageDecoderEnteredHook = nullptr;
    EXPECT_TRUE(viaMupdf && viaWindows && viaJpeg);
    EXPECT_EQ(gDecodersEntered, 3);
}

TEST_F(ImageDecoding, LoopingTiffDirectoriesDecodeThroughMupdf) {
    // the system's TIFF decoder faults walking such a chain: these bytes
    // never reach it
    Fixture three("img/three.tif");
    ASSERT_FALSE(three.bytes.empty());
    for (int loopTo : {0, 1, 2}) {
        SCOPED_TRACE(loopTo);
        std::string looping = LoopingTiff(three.bytes, loopTo);
        ByteSlice d((const u8*)looping.data(), looping.size());
        BitmapPtr first(BitmapFromData(d));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->GetWidth(), 60u);
        EXPECT_TRUE(Near(PixelAt(first.get(), 30, 20), 0xFFFF0000, 0));
        SmallArray<Size> sizes;
        EXPECT_EQ(TiffPageSizes(d, 100, &sizes), 3);
        BitmapPtr last(BitmapFromTiffPage(d, 2));
        ASSERT_TRUE(last);
        EXPECT_EQ(last->GetWidth(), 62u);
        EXPECT_TRUE(Near(PixelAt(last.get(), 30, 20), 0xFF0000FF, 0));
        EXPECT_FALSE(BitmapFromTiffPage(d, 3));
        EXPECT_FALSE(BitmapFromTiffPage(d, -1));
    }
}

TEST_F(ImageDecoding, ExifOrientationTurnsTheImage) {
    // the images are left half red, right half blue; turned 90 degrees
    // clockwise the red half is on top
    using Decoder = Gdiplus::Bitmap* (*)(const ByteSlice&);
    struct Case {
        const char* name;
        Decoder decode;
        const char* decoderName;
    } cases[] = {
        {"img/orient6.tif", BitmapFromDataWindows, "windows"},
        {"img/orient6.tif", GdiplusBitmapFromData, "gdi+"},
        {"img/orient6.jpg", BitmapFromDataWindows, "windows"},
        {"img/orient6.jpg", GdiplusBitmapFromData, "gdi+"},
        {"img/orient6.tif", BitmapFromData, "mupdf"},
        {"img/orient6.jpg", BitmapFromDataMupdf, "mupdf"},
        {"img/orient6.jpg", BitmapFromData, "windows first"},
    };
    bool unrotatedJpeg = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.decoderName);
        Fixture f(c.name);
        BitmapPtr bmp(c.decode(f.Slice()));
        ASSERT_TRUE(bmp);
        if (IsRunningOnWine() && c.decode != BitmapFromDataMupdf && str::EndsWith(c.name, ".jpg") &&
            bmp->GetWidth() == 40) {
            unrotatedJpeg = true;
            continue;
        }
        EXPECT_EQ(bmp->GetWidth(), 20u);
        EXPECT_EQ(bmp->GetHeight(), 40u);
        EXPECT_TRUE(Near(PixelAt(bmp.get(), 10, 5), 0xFFFF0000, 16));
        EXPECT_TRUE(Near(PixelAt(bmp.get(), 10, 35), 0xFF0000FF, 16));
    }
    Fixture upright("img/orient1.jpg");
    BitmapPtr same(BitmapFromData(upright.Slice()));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->GetWidth(), 40u);
    EXPECT_EQ(ExifOrientationRotateFlip(6), Gdiplus::Rotate90FlipNone);
    EXPECT_EQ(ExifOrientationRotateFlip(9), Gdiplus::RotateNoneFlipNone);
    if (unrotatedJpeg) {
        GTEST_SKIP() << "Wine's GDI+ and WIC do not read a JPEG's EXIF orientation";
    }
}

// The system's decoders come first; MuPDF reads only the JPEG and JPEG 2000
// images they refuse, and then a CMYK JPEG as CMYK.
TEST_F(ImageDecoding, MupdfReadsJpegAndJpeg2000Only) {
    Fixture jpeg("img/green.jpg");
    BitmapPtr rgb(BitmapFromDataMupdf(jpeg.Slice()));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->GetPixelFormat(), PixelFormat24bppRGB);
    EXPECT_TRUE(Near(PixelAt(rgb.get(), 5, 5), 0xFF00FF00, 4));
    EXPECT_FLOAT_EQ(rgb->GetHorizontalResolution(), 300.f);

    Fixture cmyk("img/cmyk.jpg");
    BitmapPtr c(BitmapFromDataMupdf(cmyk.Slice()));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetPixelFormat(), PixelFormat32bppCMYK);
    // the system's decoders read it first, into a form every drawing takes
    BitmapPtr shown(BitmapFromData(cmyk.Slice()));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetPixelFormat(), PixelFormat32bppARGB);
    EXPECT_TRUE(Near(PixelAt(shown.get(), 4, 4), 0xFFFF0000, 48)) << std::hex << PixelAt(shown.get(), 4, 4);

    // MuPDF's alpha is premultiplied: read back, the half transparent half
    // is still full red
    Fixture jp2("img/alpha.jp2");
    BitmapPtr a(BitmapFromDataMupdf(jp2.Slice()));
    ASSERT_TRUE(a);
    EXPECT_TRUE(Near(PixelAt(a.get(), 1, 5), 0x80FF0000, 3)) << std::hex << PixelAt(a.get(), 1, 5);
    EXPECT_TRUE(Near(PixelAt(a.get(), 8, 5), 0xFFFF0000, 0));

    for (const char* name : {"img/red.png", "img/blue.bmp", "img/yellow.gif", "img/three.tif", "img/red.webp",
                             "img/blue.tga"}) {
        SCOPED_TRACE(name);
        Fixture f(name);
        EXPECT_FALSE(IsMupdfImageFormat(f.Slice()));
        EXPECT_FALSE(BitmapPtr(BitmapFromDataMupdf(f.Slice())));
    }
    // too short to be anything
    EXPECT_FALSE(BitmapFromDataMupdf(ByteSlice((const u8*)jpeg.bytes.data(), 11)));
}

TEST_F(ImageDecoding, JpegDecodesAtAReductionWithItsHalvesInPlace) {
    std::string jpeg = MakeHalvesJpeg(1001, 601);
    ASSERT_FALSE(jpeg.empty());
    ByteSlice data((const u8*)jpeg.data(), jpeg.size());
    JpegDecodeWatch watch;
    for (int reduction = 0; reduction <= kMaxJpegReduction; reduction++) {
        SCOPED_TRACE(reduction);
        Size full;
        BitmapPtr bmp(BitmapFromJpegData(data, reduction, &full));
        ASSERT_TRUE(bmp);
        int d = 1 << reduction;
        // libjpeg's rounding: a side is never shorter than asked for
        EXPECT_EQ((int)bmp->GetWidth(), (1001 + d - 1) / d);
        EXPECT_EQ((int)bmp->GetHeight(), (601 + d - 1) / d);
        EXPECT_EQ(full, Size(1001, 601));
        EXPECT_EQ(watch.count, reduction + 1);
        int w = (int)bmp->GetWidth(), h = (int)bmp->GetHeight();
        EXPECT_TRUE(Near(PixelAt(bmp.get(), w / 4, h / 2), 0xFFFF0000, 8)) << std::hex << PixelAt(bmp.get(), w / 4, h / 2);
        EXPECT_TRUE(Near(PixelAt(bmp.get(), w * 3 / 4, h / 2), 0xFF0000FF, 8));
    }
    // out of range, not a JPEG, cut in its header
    EXPECT_FALSE(BitmapPtr(BitmapFromJpegData(data, kMaxJpegReduction + 1, nullptr)));
    EXPECT_FALSE(BitmapPtr(BitmapFromJpegData(data, -1, nullptr)));
    Fixture png("img/red.png");
    EXPECT_FALSE(BitmapPtr(BitmapFromJpegData(png.Slice(), 1, nullptr)));
    EXPECT_FALSE(BitmapPtr(BitmapFromJpegData(ByteSlice(data.d, 20), 1, nullptr)));

    // the reduction for a zoom never gives fewer pixels than the zoom needs
    struct Case {
        float scale;
        int reduction;
    } cases[] = {{2.f, 0}, {1.f, 0}, {0.51f, 0}, {0.5f, 1}, {0.3f, 1}, {0.25f, 2}, {0.13f, 2}, {0.125f, 3}, {0.01f, 3}, {0.f, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(JpegReductionForScale(c.scale), c.reduction) << c.scale;
    }
}

// A progressive JPEG whose scan a damaged copy repeats: a few dozen repeats
// decode (each scan is another pass over the image), hundreds are refused
// before the decoder starts, whichever road the JPEG takes.
TEST_F(ImageDecoding, RepeatedScansAreCountedAndTooManyRefused) {
    Fixture progressive("img/progressive.jpg");
    Fixture repeated("img/repeated-scan.jpg");
    Fixture tooMany("img/repeated-scan-600.jpg");
    int scans = JpegScanCount(progressive.Slice());
    EXPECT_GT(scans, 1);
    EXPECT_EQ(JpegScanCount(repeated.Slice()), scans + 64);
    EXPECT_GT(JpegScanCount(tooMany.Slice()), kMaxJpegScans);
    EXPECT_TRUE(BitmapPtr(BitmapFromData(repeated.Slice())));
    EXPECT_TRUE(BitmapPtr(BitmapFromJpegData(repeated.Slice(), 2, nullptr)));
    EXPECT_FALSE(BitmapPtr(BitmapFromData(tooMany.Slice())));
    EXPECT_FALSE(BitmapPtr(BitmapFromJpegData(tooMany.Slice(), kMaxJpegReduction, nullptr)));
    // a JPEG cut in its first segment, or no JPEG at all
    EXPECT_EQ(JpegScanCount(ByteSlice(repeated.Slice().d, 20)), 0);
    EXPECT_EQ(JpegScanCount(Fixture("img/red.png").Slice()), 0);
}

TEST_F(ImageDecoding, ClonedMupdfContextLeavesTheLockRecord) {
    fz_context* ctx = NewMupdfContext(0);
    ASSERT_TRUE(ctx);
    fz_context* clone = fz_clone_context(ctx);
    ASSERT_TRUE(clone);
    ReportWatch reports;
    FreeMupdfContext(clone);
    EXPECT_EQ(reports.Count(), 1);
    // the base context still locks through its record
    fz_buffer* buf = fz_new_buffer(ctx, 16);
    fz_drop_buffer(ctx, buf);
    FreeMupdfContext(ctx);
    EXPECT_EQ(reports.Count(), 1);
}

TEST_F(ImageDecoding, KeepsTheCallersComApartment) {
    // a thread in the multi-threaded apartment: WIC's CoInitialize fails
    // there and must not be balanced by a CoUninitialize
    HRESULT again = E_FAIL;
    bool decoded = false;
    Fixture png("img/red.png");
    std::thread t([&] {
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
            return;
        }
        BitmapPtr bmp(BitmapFromDataWindows(png.Slice()));
        decoded = bmp != nullptr;
        again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoUninitialize();
        CoUninitialize();
    });
    t.join();
    EXPECT_TRUE(decoded);
    EXPECT_EQ(again, S_FALSE); // still initialised: S_OK would mean it was torn down
}

TEST_F(ImageDecoding, RenderedBitmapsAndEncoders) {
    RenderedBitmap* bmp = LoadRenderedBitmap(FixturePath("img/red.png").c_str());
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetSize(), Size(40, 30));
    delete bmp;
    EXPECT_FALSE(LoadRenderedBitmap(FixturePath("img/missing.png").c_str()));
    EXPECT_FALSE(LoadRenderedBitmap(""));

    CLSID zero{};
    CLSID png = GetEncoderClsid(L"image/png");
    EXPECT_NE(memcmp(&png, &zero, sizeof(CLSID)), 0);
    CLSID upper = GetEncoderClsid(L"image/PNG");
    EXPECT_EQ(memcmp(&upper, &zero, sizeof(CLSID)), 0);
}
