// PdfBuilder: a new PDF made of pictures, one page per picture, each page
// exactly the picture's size at a given resolution; and RenderDocumentToPdf,
// which turns any open document into such an image-only PDF.
#pragma once

#include "base/ImageDecoding.h"
#include "engines/EngineBase.h"

struct fz_context;
struct fz_image;
struct pdf_document;
struct pdf_obj;

class PdfBuilder {
  public:
    PdfBuilder();
    ~PdfBuilder();
    PdfBuilder(const PdfBuilder&) = delete;
    PdfBuilder& operator=(const PdfBuilder&) = delete;

    // dpi <= 0: one pixel per point
    bool AddPageFromHbitmap(HBITMAP hbmp, Size size, float dpi);
    // dpi 0: the image's own resolution
    bool AddPageFromGdiplusBitmap(Gdiplus::Bitmap* bmp, float dpi);
    // an encoded image file of any format MuPDF reads
    bool AddPageFromImageData(const ByteSlice& data, float dpi);
    // only the keys of the document Info dictionary we know
    bool SetProperty(DocumentProperty name, const char* value);
    bool CopyProperties(EngineBase* engine);
    // a failed save leaves the file at path as it was
    bool SaveToFile(const char* path);

    // the producer every later SaveToFile writes; null for none
    static void SetProducerName(const char* name);

  private:
    fz_context* ctx = nullptr;
    pdf_document* doc = nullptr;

    bool AddPageFromFzImage(fz_image* image, float dpi);
};

// renders every page at dpi and saves them as an image-only PDF; no file is
// written when a page fails
bool RenderDocumentToPdf(const char* path, EngineBase* engine, int dpi);

// Adds image to doc and records it under name in the /XObject dictionary of
// resources (made when missing), so that a content stream can draw it with
// "/name Do". The image's object is returned; the dictionary holds it. Call
// inside fz_try: MuPDF's errors are passed on.
pdf_obj* AddImageXObject(fz_context* ctx, pdf_document* doc, pdf_obj* resources, const char* name, fz_image* image);
