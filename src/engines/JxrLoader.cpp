// MuPDF's two JPEG-XR entry points (HD Photo images in XPS documents),
// decoded through the Windows Imaging Component. This file is compiled into
// every program that links MuPDF, so that the linker takes these and not
// MuPDF's stub.
#include "base/BaseUtil.h"

#include <objbase.h>
#include <wincodec.h>

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

const char* kNoCodec = "JPEG-XR codec is not available";
const char* kDecodeFailed = "JPEG-XR codec failed to decode the image";

template <typename T>
void SafeRelease(T** p) {
    if (*p) {
        (*p)->Release();
        *p = nullptr;
    }
}

// Owns the COM references taken while decoding, so that an early return in OpenWicImage releases
// whatever exists by then. The null defaults let the destructor run on a partly filled object.
struct WicObjects {
    IWICImagingFactory* factory = nullptr;
    IStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICFormatConverter* converter = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICBitmapSource* source = nullptr;

    ~WicObjects() {
        SafeRelease(&source);
        SafeRelease(&converter);
        SafeRelease(&frame);
        SafeRelease(&decoder);
        SafeRelease(&factory);
        SafeRelease(&stream);
    }
};

// Sets up a BGRA converter over the image's first frame; false when any
// step fails (typically: no JPEG-XR codec installed).
bool OpenWicImage(WicObjects& wic, const unsigned char* data, size_t len, UINT* w, UINT* h, double* xres,
                  double* yres) {
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_ALL, IID_IWICImagingFactory,
                                  (void**)&wic.factory);
    // TRUE makes the stream own its memory block and free it on the last release.
    if (FAILED(hr) || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &wic.stream))) {
        return false;
    }
    ULONG written = 0;
    LARGE_INTEGER zero{};
    // ULONG has 32 bits, so the cast could cut a longer length; comparing written with the full
    // len catches that. The seek is needed because Write leaves the position at the end of the
    // data, where the decoder would start reading.
    if (FAILED(wic.stream->Write(data, (ULONG)len, &written)) || written != len ||
        FAILED(wic.stream->Seek(zero, STREAM_SEEK_SET, nullptr))) {
        return false;
    }
    if (FAILED(wic.factory->CreateDecoderFromStream(wic.stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                    &wic.decoder)) ||
        FAILED(wic.factory->CreateFormatConverter(&wic.converter)) || FAILED(wic.decoder->GetFrame(0, &wic.frame))) {
        return false;
    }
    // Whatever pixel format the frame has, the converter delivers 4 bytes a pixel in BGRA order,
    // the layout of the pixmap created later.
    if (FAILED(wic.frame->QueryInterface(IID_IWICBitmapSource, (void**)&wic.source)) ||
        FAILED(wic.converter->Initialize(wic.source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                         0.0, WICBitmapPaletteTypeCustom)) ||
        FAILED(wic.converter->GetSize(w, h)) || FAILED(wic.converter->GetResolution(xres, yres))) {
        return false;
    }
    return true;
}

// Information mode when all outputs are given, decoding mode otherwise.
// Throws on ctx; COM is set up for this call only.
fz_pixmap* LoadJxrViaWic(fz_context* ctx, const unsigned char* data, size_t len, int* wOut, int* hOut, int* xresOut,
                         int* yresOut, fz_colorspace** csOut) {
    bool infoOnly = wOut && hOut && xresOut && yresOut && csOut;
    // S_FALSE, returned when COM is already running on this thread, counts as success and needs
    // its own CoUninitialize. A failure must not be balanced by one, so the throw can happen right
    // here.
    HRESULT hrInit = CoInitialize(nullptr);
    if (FAILED(hrInit)) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kNoCodec);
    }
    // fz_throw leaves by a long jump and runs no destructors. Errors are therefore only noted
    // inside the block and thrown once wic is released and COM is closed.
    const char* error = nullptr;
    fz_pixmap* pix = nullptr;
    {
        // This must be destroyed before CoUninitialize, as COM pointers may not be released after
        // it.
        WicObjects wic;
        UINT w = 0, h = 0;
        double xres = 0, yres = 0;
        if (!OpenWicImage(wic, data, len, &w, &h, &xres, &yres)) {
            error = kNoCodec;
        } else if (infoOnly) {
            *wOut = (int)w;
            *hOut = (int)h;
            *xresOut = (int)(xres + 0.5);
            *yresOut = (int)(yres + 0.5);
            *csOut = fz_keep_colorspace(ctx, fz_device_bgr(ctx));
        } else {
            // An allocation failure is caught here because letting it escape would jump over the
            // release of wic and over CoUninitialize. It ends up as kDecodeFailed.
            fz_try(ctx) {
                pix = fz_new_pixmap(ctx, fz_device_bgr(ctx), (int)w, (int)h, nullptr, 1);
            }
            fz_catch(ctx) {
                fz_report_error(ctx);
                pix = nullptr;
            }
            // A row of 100 pixels takes 400 bytes. The null rectangle below asks for the whole
            // image, written straight into the pixmap's samples.
            UINT stride = w * 4;
            if (!pix || FAILED(wic.converter->CopyPixels(nullptr, stride, stride * h, pix->samples))) {
                fz_drop_pixmap(ctx, pix);
                pix = nullptr;
                error = kDecodeFailed;
            } else {
                // Adding 0.5 before the cast rounds to the nearest integer: 95.99 becomes 96, not
                // 95.
                pix->xres = (int)(xres + 0.5);
                pix->yres = (int)(yres + 0.5);
            }
        }
    }
    CoUninitialize();
    if (error) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", error);
    }
    return pix;
}

} // namespace

// The null outputs select decoding mode; the caller owns the returned pixmap.
extern "C" fz_pixmap* fz_load_jxr(fz_context* ctx, const unsigned char* data, size_t size) {
    return LoadJxrViaWic(ctx, data, size, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// All five outputs must be non-null, as that is what selects information mode. The colorspace
// comes with a reference of its own, which the caller has to drop.
extern "C" void fz_load_jxr_info(fz_context* ctx, const unsigned char* data, size_t size, int* w, int* h, int* xres,
                                 int* yres, fz_colorspace** cspace) {
    LoadJxrViaWic(ctx, data, size, w, h, xres, yres, cspace);
}
