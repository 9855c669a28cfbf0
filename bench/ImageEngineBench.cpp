// Open time and first-page render of a generated 500-page comic (CBZ) and a
// 200-frame TIFF, through the engine factory as the viewer opens them; also
// the time to ask every page's box, which the layout of a document does.
// Usage: image_engine_bench [folder]   (default: the temporary folder)
#include "base/ComStream.h"
#include "base/File.h"
#include "base/ImageDecoding.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/Timing.h"
#include "base/ZipWriter.h"
#include "engines/EngineCreate.h"

#include <objbase.h>

constexpr int kComicPages = 500;
constexpr int kTiffFrames = 200;
// a scanned comic page
constexpr int kPageDx = 1200;
constexpr int kPageDy = 1800;

// a page-sized picture encoded as mime, with a gradient so it does not
// compress to nothing
static ByteSlice EncodePage(const WCHAR* mime, int seed) {
    Gdiplus::Bitmap bmp(kPageDx, kPageDy, PixelFormat24bppRGB);
    Gdiplus::Graphics g(&bmp);
    Gdiplus::LinearGradientBrush brush(Gdiplus::Point(0, 0), Gdiplus::Point(kPageDx, kPageDy),
                                       Gdiplus::Color(255, (BYTE)seed, 40, 90), Gdiplus::Color(255, 250, 240, 10));
    g.FillRectangle(&brush, 0, 0, kPageDx, kPageDy);
    CLSID clsid = GetEncoderClsid(mime);
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    ByteSlice res;
    if (stream && bmp.Save(stream, &clsid, nullptr) == Gdiplus::Ok) {
        res = GetDataFromStream(stream);
    }
    if (stream) {
        stream->Release();
    }
    return res;
}

static bool WriteComic(const char* path) {
    ByteSlice jpeg = EncodePage(L"image/jpeg", 10);
    if (!jpeg.d) {
        return false;
    }
    ZipWriter zw(path);
    // written in reverse name order: the natural page order is not the
    // archive order
    for (int i = kComicPages; i >= 1; i--) {
        char name[32];
        snprintf(name, sizeof(name), "page%d.jpg", i);
        if (!zw.AddFileData(name, jpeg.d, jpeg.size)) {
            free(jpeg.d);
            return false;
        }
    }
    free(jpeg.d);
    return zw.WriteEndOfCentralDir();
}

static bool WriteTiff(const char* path) {
    CLSID clsid = GetEncoderClsid(L"image/tiff");
    Gdiplus::EncoderParameters params;
    params.Count = 1;
    params.Parameter[0].Guid = Gdiplus::EncoderSaveFlag;
    params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    params.Parameter[0].NumberOfValues = 1;
    ULONG flag = Gdiplus::EncoderValueMultiFrame;
    params.Parameter[0].Value = &flag;
    auto frame = [](int i) {
        auto bmp = new Gdiplus::Bitmap(kPageDx / 2, kPageDy / 2, PixelFormat24bppRGB);
        Gdiplus::Graphics g(bmp);
        Gdiplus::SolidBrush brush(Gdiplus::Color(255, (BYTE)i, 128, 200));
        g.FillRectangle(&brush, 0, 0, kPageDx / 2, kPageDy / 2);
        return bmp;
    };
    Gdiplus::Bitmap* first = frame(0);
    bool ok = first->Save(ToWStrTemp(path), &clsid, &params) == Gdiplus::Ok;
    flag = Gdiplus::EncoderValueFrameDimensionPage;
    for (int i = 1; ok && i < kTiffFrames; i++) {
        Gdiplus::Bitmap* next = frame(i);
        ok = first->SaveAdd(next, &params) == Gdiplus::Ok;
        delete next;
    }
    flag = Gdiplus::EncoderValueFlush;
    ok = ok && first->SaveAdd(&params) == Gdiplus::Ok;
    delete first;
    return ok;
}

static void Measure(const char* what, const char* path) {
    i64 t = TimeStampNow();
    EngineBase* engine = CreateEngineFromFile(path, nullptr, 1);
    double openMs = ElapsedMs(t);
    if (!engine) {
        printf("%s: cannot open %s\n", what, path);
        return;
    }
    // the layout asks every page's box before anything is drawn
    t = TimeStampNow();
    for (int i = 1; i <= engine->PageCount(); i++) {
        engine->PageMediabox(i);
    }
    double boxesMs = ElapsedMs(t);
    t = TimeStampNow();
    RenderPageArgs args(1, 1.f, 0);
    RenderedBitmap* bmp = engine->RenderPage(args);
    double renderMs = ElapsedMs(t);
    printf("%-16s pages %4d  open %8.2f ms  all page boxes %8.2f ms  first page render %8.2f ms%s\n", what,
           engine->PageCount(), openMs, boxesMs, renderMs, bmp ? "" : "  (render failed)");
    delete bmp;
    engine->Release();
}

int main(int argc, char** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    const char* dir = argc > 1 ? argv[1] : path::GetDirTemp(path::GetTempFilePath("ieb"));
    char* comic = path::Join(dir, "bench-500.cbz");
    char* tiff = path::Join(dir, "bench-200.tif");
    if (!file::Exists(comic) && !WriteComic(comic)) {
        printf("cannot write %s\n", comic);
    }
    if (!file::Exists(tiff) && !WriteTiff(tiff)) {
        printf("cannot write %s\n", tiff);
    }
    Measure("500-page CBZ", comic);
    if (argc < 3) {
        Measure("200-frame TIFF", tiff);
    }
    str::Free(comic);
    str::Free(tiff);
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
