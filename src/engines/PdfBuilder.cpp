// Image-only PDF files through a private MuPDF context.
#include "engines/PdfBuilder.h"

#include "base/Log.h"
#include "base/StrUtil.h"
#include "engines/EngineMupdf.h"

#include <cmath>

// PDF units per inch
constexpr float kPdfDpi = 72.f;

struct InfoKey {
    DocumentProperty prop;
    const char* infoKey;
};

// SetProperty refuses a property without an entry here. The producer has one but is not in
// gCopiedProperties, because it comes from SetProducerName when the file is saved.
static const InfoKey gInfoKeys[] = {
    {kPropTitle, "Title"},          {kPropAuthor, "Author"},   {kPropSubject, "Subject"},
    {kPropCopyright, "Copyright"},  {kPropModificationDate, "ModDate"},
    {kPropCreatorApp, "Creator"},   {kPropPdfProducer, "Producer"},
};

// the properties CopyProperties takes over, in order
static const DocumentProperty gCopiedProperties[] = {
    kPropTitle, kPropAuthor, kPropSubject, kPropCopyright, kPropModificationDate, kPropCreatorApp,
};

// Shared by all builders, so a name set later also reaches builders that already exist.
static char* gProducerName = nullptr;

static void LogMupdfMessage(void*, const char* message) {
    logf("PdfBuilder: %s\n", message);
}

// A failure leaves ctx or doc null instead of being passed on; the methods that add pages, set
// properties or save test both and return false.
PdfBuilder::PdfBuilder() {
    ctx = NewMupdfContext(0);
    if (!ctx) {
        return;
    }
    fz_set_warning_callback(ctx, LogMupdfMessage, nullptr);
    fz_set_error_callback(ctx, LogMupdfMessage, nullptr);
    fz_try(ctx) {
        doc = pdf_create_document(ctx);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        doc = nullptr;
    }
}

PdfBuilder::~PdfBuilder() {
    if (!ctx) {
        return;
    }
    // The document goes before the context, which is needed to drop it. A null doc is accepted.
    pdf_drop_document(ctx, doc);
    fz_flush_warnings(ctx);
    FreeMupdfContext(ctx);
}

void PdfBuilder::SetProducerName(const char* name) {
    str::ReplaceWithCopy(&gProducerName, name);
}

// Draws the image through a device that collects the page's contents and resources, then makes the
// page from these. The factor 72 / dpi turns pixels into points: 1200 pixels at 300 dpi become
// 1200 * 0.24 = 288 points, or 4 inches. MuPDF's errors end here and become a false result.
bool PdfBuilder::AddPageFromFzImage(fz_image* image, float dpi) {
    if (ReportIf(!ctx || !doc)) {
        return false;
    }
    // MuPDF leaves a failing fz_try with a longjmp. Without volatile, the values assigned inside
    // the block could be lost by the time fz_always drops them.
    pdf_obj* volatile resources = nullptr;
    fz_buffer* volatile contents = nullptr;
    fz_device* volatile dev = nullptr;
    bool volatile ok = false;
    fz_try(ctx) {
        float scale = dpi > 0 ? kPdfDpi / dpi : 1.f;
        // MuPDF draws an image into the unit square, so the same matrix stretches the picture over
        // the page and gives the page box.
        fz_matrix m = fz_make_matrix((float)image->w * scale, 0, 0, (float)image->h * scale, 0, 0);
        fz_rect mediabox = fz_transform_rect(fz_unit_rect, m);
        pdf_obj* res = nullptr;
        fz_buffer* buf = nullptr;
        dev = pdf_page_write(ctx, doc, mediabox, &res, &buf);
        resources = res;
        contents = buf;
        fz_fill_image(ctx, dev, image, m, 1.f, fz_default_color_params);
        // Closing the device completes the content stream, so it has to happen before the buffer
        // goes into a page.
        fz_close_device(ctx, dev);
        pdf_obj* page = pdf_add_page(ctx, doc, mediabox, 0, resources, contents);
        // Position -1 inserts at the end, which keeps the pages in the order of the calls.
        pdf_insert_page(ctx, doc, -1, page);
        pdf_drop_obj(ctx, page);
        ok = true;
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_buffer(ctx, contents);
        pdf_drop_obj(ctx, resources);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    return ok;
}

pdf_obj* AddImageXObject(fz_context* ctx, pdf_document* doc, pdf_obj* resources, const char* name, fz_image* image) {
    pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
    if (!xobjects) {
        xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 10);
    }
    pdf_obj* ref = pdf_add_image(ctx, doc, image);
    // The dictionary takes over our reference, so the pointer returned is a borrowed one that the
    // caller must not drop.
    pdf_dict_puts_drop(ctx, xobjects, name, ref);
    return ref;
}

// Rows of 24-bit pixels padded to 4 bytes, as GDI hands them out.
static int DibStride(int w) {
    // Rounds up to a multiple of 4: for w = 5, the 15 bytes of pixels give 18 & ~3 = 16.
    return (w * 3 + 3) & ~3;
}

// An RGB image of the bitmap's pixels; throws on failure. The pixmap's
// samples are MuPDF's own, so dropping the image frees them.
static fz_image* render_to_pixmap(fz_context* ctx, HBITMAP hbmp, Size size) {
    int w = size.dx, h = size.dy;
    if (w <= 0 || h <= 0 || ExceedsImagePixelBudget(size)) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "render_to_pixmap: bad size %dx%d", w, h);
    }
    size_t stride = (size_t)DibStride(w);
    size_t n = stride * (size_t)h;
    u8* bmpData = (u8*)malloc(n);
    if (!bmpData) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "render_to_pixmap: failed to allocate %d bytes", (int)n);
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = w;
    // A negative height asks for the rows from top to bottom, the order in which the pixmap stores
    // them.
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    HDC hdc = GetDC(nullptr);
    int rows = GetDIBits(hdc, hbmp, 0, (UINT)h, bmpData, &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, hdc);
    if (rows == 0) {
        // The fz_try below has not begun yet, so its fz_always would not free the buffer on this
        // throw.
        free(bmpData);
        fz_throw(ctx, FZ_ERROR_GENERIC, "GetDIBits failed");
    }
    fz_pixmap* volatile pix = nullptr;
    fz_image* image = nullptr;
    fz_try(ctx) {
        pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, nullptr, 0);
        for (int y = 0; y < h; y++) {
            const u8* src = bmpData + (size_t)y * stride;
            u8* dst = pix->samples + (size_t)y * (size_t)pix->stride;
            for (int x = 0; x < w; x++, src += 3, dst += 3) {
                // GDI stores a pixel as blue, green, red; the pixmap wants red first.
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
        image = fz_new_image_from_pixmap(ctx, pix, nullptr);
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, pix);
        free(bmpData);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return image;
}

// render_to_pixmap throws on failure while AddPageFromFzImage returns false, and in both cases ok
// ends up false. The image is only needed until the page has been written, so it is dropped either
// way.
bool PdfBuilder::AddPageFromHbitmap(HBITMAP hbmp, Size size, float dpi) {
    if (ReportIf(!ctx || !doc)) {
        return false;
    }
    fz_image* volatile image = nullptr;
    bool volatile ok = false;
    fz_try(ctx) {
        image = render_to_pixmap(ctx, hbmp, size);
        ok = AddPageFromFzImage(image, dpi);
    }
    fz_always(ctx) {
        fz_drop_image(ctx, image);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    return ok;
}

bool PdfBuilder::AddPageFromGdiplusBitmap(Gdiplus::Bitmap* bmp, float dpi) {
    HBITMAP hbmp = nullptr;
    // Transparent parts are blended with opaque white. The call creates a new GDI bitmap, which is
    // ours to delete below.
    if (!bmp || bmp->GetHBITMAP(Gdiplus::Color(0xFF, 0xFF, 0xFF, 0xFF), &hbmp) != Gdiplus::Ok) {
        return false;
    }
    if (dpi == 0) {
        dpi = bmp->GetHorizontalResolution();
    }
    Size size((int)bmp->GetWidth(), (int)bmp->GetHeight());
    bool ok = AddPageFromHbitmap(hbmp, size, dpi);
    DeleteObject(hbmp);
    return ok;
}

bool PdfBuilder::AddPageFromImageData(const ByteSlice& data, float dpi) {
    if (ReportIf(!ctx || !doc) || !data.d || data.size == 0) {
        return false;
    }
    // The size is taken from the image's header, so an oversized picture is turned down before
    // MuPDF gets the data.
    if (ExceedsImagePixelBudget(BitmapSizeFromHeader(data))) {
        return false;
    }
    fz_buffer* volatile buf = nullptr;
    fz_image* volatile image = nullptr;
    bool volatile decoded = false;
    fz_try(ctx) {
        buf = fz_new_buffer_from_copied_data(ctx, data.d, data.size);
        image = fz_new_image_from_buffer(ctx, buf);
        decoded = true;
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    // The page is added outside the fz_try above because AddPageFromFzImage catches its own
    // errors. The image keeps its own reference to the buffer already dropped.
    bool ok = decoded && AddPageFromFzImage(image, dpi);
    fz_drop_image(ctx, image);
    return ok;
}

static const char* InfoKeyFor(DocumentProperty name) {
    for (const InfoKey& k : gInfoKeys) {
        if (k.prop == name) {
            return k.infoKey;
        }
    }
    return nullptr;
}

bool PdfBuilder::SetProperty(DocumentProperty name, const char* value) {
    const char* key = InfoKeyFor(name);
    if (!ctx || !doc || !key || !value) {
        return false;
    }
    bool volatile ok = false;
    fz_try(ctx) {
        pdf_obj* trailer = pdf_trailer(ctx, doc);
        pdf_obj* info = pdf_dict_get(ctx, trailer, PDF_NAME(Info));
        // The Info dictionary is made with the first property and found again by later calls.
        // After the put the trailer holds it, and info stays usable as a borrowed pointer.
        if (!info) {
            info = pdf_add_new_dict(ctx, doc, 8);
            pdf_dict_put_drop(ctx, trailer, PDF_NAME(Info), info);
        }
        pdf_dict_puts_drop(ctx, info, key, pdf_new_text_string(ctx, value));
        ok = true;
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    return ok;
}

// A property the engine does not have is skipped. The first one that cannot be set ends the
// copying, and those set before it remain.
bool PdfBuilder::CopyProperties(EngineBase* engine) {
    for (DocumentProperty prop : gCopiedProperties) {
        char* value = engine->GetProperty(prop);
        if (value && !SetProperty(prop, value)) {
            return false;
        }
    }
    return true;
}

bool PdfBuilder::SaveToFile(const char* path) {
    if (!ctx || !doc || !path) {
        return false;
    }
    // Set at save time, so it replaces a producer given earlier through SetProperty. A failure
    // here does not stop the save.
    if (gProducerName) {
        SetProperty(kPropPdfProducer, gProducerName);
    }
    char* err = nullptr;
    if (!SavePdfReplacing(ctx, doc, path, &err)) {
        logf("PdfBuilder::SaveToFile: '%s': %s\n", path, err ? err : "");
        return false;
    }
    return true;
}

// Renders at zoom dpi / fileDpi and adds the bitmap at the same dpi, so that pages keep their
// physical size. With a file dpi of 96 and dpi 300 the zoom is 3.125: a page 816 units wide
// becomes 2550 pixels and then 612 points again. The test of the file dpi is written as a negation
// so that it catches NaN too.
bool RenderDocumentToPdf(const char* path, EngineBase* engine, int dpi) {
    float fileDpi = engine->GetFileDPI();
    // a broken file resolution must not make the zoom infinite
    if (dpi <= 0 || !(fileDpi > 0) || !std::isfinite(fileDpi)) {
        logf("RenderDocumentToPdf: dpi %d, file dpi %g\n", dpi, fileDpi);
        return false;
    }
    PdfBuilder builder;
    float zoom = (float)dpi / fileDpi;
    for (int pageNo = 1; pageNo <= engine->PageCount(); pageNo++) {
        RenderPageArgs args(pageNo, zoom, 0, nullptr, RenderTarget::Export);
        RenderedBitmap* bmp = engine->RenderPage(args);
        if (!bmp) {
            return false;
        }
        bool ok = builder.AddPageFromHbitmap(bmp->GetBitmap(), bmp->GetSize(), (float)dpi);
        delete bmp;
        if (!ok) {
            return false;
        }
    }
    // The result is ignored: missing metadata does not keep the pages from being saved.
    builder.CopyProperties(engine);
    return builder.SaveToFile(path);
}
