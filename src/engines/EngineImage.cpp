// EngineImage: one image file or stream; a multi-page TIFF or an animated
// GIF has a page per frame, each decoded from the file's bytes (TIFF pages by
// MuPDF, GIF frames after the first by GDI+, which alone reads them).
#include "engines/EngineImages.h"

#include "base/ComStream.h"
#include "base/File.h"
#include "base/FileKinds.h"
#include "base/ImageProperties.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/ScopedCritSec.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"

using Gdiplus::Bitmap;
using Gdiplus::Ok;

Kind gImageEngineKinds[13] = {
    kindFilePng, kindFileJpeg, kindFileGif,  kindFileTiff, kindFileBmp,  kindFileTga,  kindFileJxr,
    kindFileHdp, kindFileWdp,  kindFileWebp, kindFileJp2,  kindFileHeic, kindFileAvif,
};

Kind gCbxEngineKinds[8] = {
    kindFileCbz, kindFileCbr, kindFileCb7, kindFileCbt, kindFileZip, kindFileRar, kindFile7Z, kindFileTar,
};

// GDI+'s frame dimension of the frames in time of a GIF
static const GUID kFrameDimensionTime = {0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};
// TIFF page sizes read from the headers at most
constexpr int kMaxTiffFrameSizes = 100000;
// a stream's first bytes that tell its image kind
constexpr int kImageSniffLen = 18;
// A JPEG with more pixels than this is opened from a view reduced by
// 2^kMaxJpegReduction (which checks that it decodes) and each render decodes
// it at the reduction its zoom needs; a smaller one is decoded once, whole.
constexpr i64 kMinReducedJpegPixels = 1 << 22;
// EXIF and Windows property ids of the properties we show
constexpr PROPID kPropImageDescription = 270;
constexpr PROPID kPropXpTitle = 40091;
constexpr PROPID kPropXpSubject = 40095;
constexpr PROPID kPropArtist = 315;
constexpr PROPID kPropXpAuthor = 40093;
constexpr PROPID kPropExifCopyright = 33432;
constexpr PROPID kPropDateTime = 306;
constexpr PROPID kPropDateTimeDigitized = 36868;
constexpr PROPID kPropSoftware = 305;

bool IsEngineImageSupportedFileType(Kind kind) {
    return FindKindInArray(gImageEngineKinds, (int)dimof(gImageEngineKinds), kind) >= 0;
}

bool IsEngineCbxSupportedFileType(Kind kind) {
    return FindKindInArray(gCbxEngineKinds, (int)dimof(gCbxEngineKinds), kind) >= 0;
}

class EngineImage : public EngineImages {
  public:
    Bitmap* image = nullptr;
    Kind imageFormat = nullptr;
    // the file's bytes, kept for a GIF: every frame after the first is
    // decoded from them (a copy of the decoded image has one frame). Each
    // decode reads through a clone, which shares the bytes.
    IStream* frameStream = nullptr;
    // the file's bytes, kept for a TIFF of more than one page (owned)
    ByteSlice tiffData;
    // TIFF page sizes from the file's headers, so that asking a page's box
    // decodes nothing
    SmallArray<Size> frameSizes;
    // the file's bytes, kept for a large JPEG (owned): decoded again at each
    // zoom's reduction; image is then the view at imageReduction
    ByteSlice jpegData;
    int imageReduction = 0;
    // the size of the image at no reduction
    Size fullSize;
    // the EXIF texts of the file: the bitmaps MuPDF decodes carry none
    ImageProperties exifProps;

    EngineImage() {
        kind = kindEngineImage;
    }
    ~EngineImage() override {
        // the cache's entry for page 1 does not own the image, so it may
        // go before the cache
        delete image;
        free(tiffData.d);
        free(jpegData.d);
        if (frameStream) {
            frameStream->Release();
        }
    }

    static EngineBase* CreateFromFile(const char* path);
    EngineBase* Clone() override;
    char* GetProperty(DocumentProperty name) override;
    Bitmap* LoadBitmapForPage(int pageNo, bool* ownsBmp) override;
    int ReductionForZoom(int pageNo, float zoom) override;
    Bitmap* LoadReducedBitmapForPage(int pageNo, int reduction, bool* ownsBmp) override;
    RectF LoadMediabox(int pageNo) override;

    bool LoadSingleFile(const char* path);
    bool LoadLargeJpeg(ByteSlice& data);
    bool LoadFromStream(IStream* stm);
    bool FinishLoading();
    bool IsMultiFrame() const {
        return imageFormat == kindFileTiff || imageFormat == kindFileGif;
    }
    Bitmap* DecodeFrame(int pageNo);
    Bitmap* DecodeGifFrames(UINT* frameCount, int pageNo);
    UINT GifFrameCount();
    char* GetImagePropertyText(PROPID id, PROPID fallback);
};

bool EngineImage::LoadSingleFile(const char* path) {
    if (!path) {
        return false;
    }
    SetFilePath(path);
    ByteSlice data = file::ReadFile(path);
    imageFormat = GuessFileTypeFromContent(data);
    if (!imageFormat) {
        imageFormat = GuessFileTypeFromName(path);
    }
    if (!imageFormat) {
        logfAlways("EngineImage::LoadSingleFile: '%s'\n", path);
        ReportIf(imageFormat == nullptr);
    }
    const char* ext = GetImageExtFromData(data);
    if (!ext) {
        ext = GetImageExtForKind(GuessFileTypeFromName(path));
    }
    if (!ext) {
        ext = path::GetExtTemp(path);
    }
    str::ReplaceWithCopy(&defaultExt, ext ? ext : "");
    exifProps.Read(data);
    if (imageFormat == kindFileJpeg && LoadLargeJpeg(data)) {
        return FinishLoading();
    }
    image = BitmapFromData(data);
    if (image && imageFormat == kindFileTiff) {
        // the page count comes from our own walk of the page chain, which
        // stops where the chain loops back or stops making sense
        TiffPageSizes(data, kMaxTiffFrameSizes, &frameSizes);
        if (frameSizes.Isize() > 1) {
            tiffData = data;
            data = {};
        }
    } else if (image && imageFormat == kindFileGif) {
        frameStream = CreateStreamFromData(data);
    }
    free(data.d);
    return FinishLoading();
}

// true when data is a JPEG large enough to be kept and decoded at each
// zoom's size; image is then its most reduced view and data is taken
bool EngineImage::LoadLargeJpeg(ByteSlice& data) {
    Size size = BitmapSizeFromHeader(data);
    if ((i64)size.dx * (i64)size.dy <= kMinReducedJpegPixels) {
        return false;
    }
    image = BitmapFromJpegData(data, kMaxJpegReduction, &fullSize);
    if (!image) {
        // damaged or over the budget: the whole decode says which
        return false;
    }
    if (image->GetPixelFormat() == PixelFormat32bppCMYK) {
        // MuPDF's CMYK rows cannot be drawn everywhere: the system's
        // decoders read the whole image into a form that can
        delete image;
        image = nullptr;
        fullSize = Size();
        return false;
    }
    imageReduction = kMaxJpegReduction;
    jpegData = data;
    data = {};
    return true;
}

bool EngineImage::LoadFromStream(IStream* stm) {
    if (!stm) {
        return false;
    }
    if (stream) {
        stream->Release();
    }
    stream = stm;
    stream->AddRef();
    u8 header[kImageSniffLen + 1] = {};
    LARGE_INTEGER zero{};
    ULONG read = 0;
    if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(header, kImageSniffLen, &read)) || read != kImageSniffLen) {
        return false;
    }
    const char* ext = GetImageExtFromData(ByteSlice(header, kImageSniffLen));
    if (!ext) {
        return false;
    }
    str::ReplaceWithCopy(&defaultExt, ext);
    ByteSlice data = GetDataFromStream(stream);
    exifProps.Read(data);
    image = BitmapFromData(data);
    free(data.d);
    // imageFormat stays null: a stream is always one page
    return FinishLoading();
}

bool EngineImage::FinishLoading() {
    if (!image || image->GetLastStatus() != Ok) {
        return false;
    }
    fileDPI = BelievableImageDpi(image->GetHorizontalResolution());
    SetPageCount(1);
    ReportIfCond(pages.Size() != 1, "pages.size() != 1", true);
    if (fullSize.IsEmpty()) {
        fullSize = Size((int)image->GetWidth(), (int)image->GetHeight());
    }
    pages[0]->mediabox = RectF(0, 0, (float)fullSize.dx, (float)fullSize.dy);
    pages[0]->mediaboxKnown = true;
    if (tiffData.d) {
        SetPageCount(frameSizes.Isize() - 1);
    } else if (frameStream) {
        UINT n = GifFrameCount();
        if (n > 1) {
            SetPageCount((int)n - 1);
        }
    }
    return pageCount > 0;
}

// frame pageNo - 1 of the kept bytes, as a bitmap of its own
Bitmap* EngineImage::DecodeFrame(int pageNo) {
    if (tiffData.d) {
        return BitmapFromTiffPage(tiffData, pageNo - 1);
    }
    if (!IsMultiFrame() || !frameStream) {
        logfAlways("EngineImage::LoadBitmapForPage: trying for non-multi image, %s, path: '%s'\n",
                   imageFormat ? imageFormat : "", FilePath() ? FilePath() : "");
        ReportIf(true);
        return nullptr;
    }
    UINT frameCount = 0;
    return DecodeGifFrames(&frameCount, pageNo);
}

UINT EngineImage::GifFrameCount() {
    UINT frameCount = 0;
    delete DecodeGifFrames(&frameCount, 0);
    return frameCount;
}

// GDI+ over a clone of the kept GIF bytes: *frameCount gets the number of
// frames; frame pageNo - 1 as a bitmap of its own, or null (always for 0)
Bitmap* EngineImage::DecodeGifFrames(UINT* frameCount, int pageNo) {
    IStream* stream = nullptr;
    LARGE_INTEGER zero{};
    bool cloned;
    {
        // the kept stream is shared by every thread that decodes a frame
        ScopedCritSec scope(&sourceLock);
        cloned = SUCCEEDED(frameStream->Clone(&stream)) && stream;
    }
    if (!cloned || FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) {
        if (stream) {
            stream->Release();
        }
        return nullptr;
    }
    Bitmap* all = GdiplusBitmapFromStream(stream);
    Bitmap* res = nullptr;
    if (all) {
        *frameCount = all->GetFrameCount(&kFrameDimensionTime);
    }
    if (all && pageNo > 0 &&
        !ReportIfCond((unsigned int)pageNo > *frameCount, "(unsigned int)pageNo > frameCount", true) &&
        all->SelectActiveFrame(&kFrameDimensionTime, (UINT)pageNo - 1) == Ok) {
        res = all->Clone(0, 0, (INT)all->GetWidth(), (INT)all->GetHeight(), PixelFormat32bppARGB);
        if (res && res->GetLastStatus() != Ok) {
            delete res;
            res = nullptr;
        }
    }
    delete all;
    stream->Release();
    return res;
}

Bitmap* EngineImage::LoadBitmapForPage(int pageNo, bool* ownsBmp) {
    if (pageNo == 1 && imageReduction > 0) {
        return BitmapFromJpegData(jpegData, 0, nullptr);
    }
    if (pageNo == 1) {
        *ownsBmp = false;
        return image;
    }
    return DecodeFrame(pageNo);
}

int EngineImage::ReductionForZoom(int pageNo, float zoom) {
    return pageNo == 1 && jpegData.d ? JpegReductionForScale(zoom) : 0;
}

Bitmap* EngineImage::LoadReducedBitmapForPage(int pageNo, int reduction, bool* ownsBmp) {
    if (pageNo != 1 || !jpegData.d) {
        return nullptr;
    }
    if (reduction == imageReduction) {
        *ownsBmp = false;
        return image;
    }
    return BitmapFromJpegData(jpegData, reduction, nullptr);
}

RectF EngineImage::LoadMediabox(int pageNo) {
    // GDI+ gives every frame of a GIF the size of the whole animation
    if (pageNo == 1 || imageFormat == kindFileGif) {
        return pages[0]->mediabox;
    }
    if (pageNo <= frameSizes.Isize()) {
        Size s = frameSizes[pageNo - 1];
        return RectF(0, 0, (float)s.dx, (float)s.dy);
    }
    // asking a box never evicts a page someone may be about to render
    bool full;
    {
        ScopedCritSec scope(&lock);
        full = pageCache.Size() >= (size_t)kMaxImagePageCache;
    }
    if (ImagePage* page = GetPage(pageNo, full)) {
        RectF res(0, 0, (float)page->size.dx, (float)page->size.dy);
        DropPage(page, false);
        return res;
    }
    Bitmap* frame = DecodeFrame(pageNo);
    if (!frame) {
        return pages[0]->mediabox;
    }
    RectF res(0, 0, (float)frame->GetWidth(), (float)frame->GetHeight());
    delete frame;
    return res;
}

// The text of the bitmap's own property item id (GDI+ keeps those of the
// images the system decodes), or null. Called under bitmapLock.
static char* BitmapPropertyText(Bitmap* image, PROPID id) {
    UINT size = image->GetPropertyItemSize(id);
    if (size <= sizeof(Gdiplus::PropertyItem)) {
        image->GetLastStatus();
        return nullptr;
    }
    auto item = (Gdiplus::PropertyItem*)malloc(size);
    char* res = nullptr;
    if (item && image->GetPropertyItem(id, size, item) == Ok && item->value) {
        ULONG len = std::min(item->length, (ULONG)(size - sizeof(Gdiplus::PropertyItem)));
        res = ImagePropertyTextTemp(item->type, (const u8*)item->value, len);
    }
    free(item);
    image->GetLastStatus();
    return res;
}

// id's text from the file's EXIF block, else from the bitmap; then the
// same for fallback. A value that is empty counts as none.
char* EngineImage::GetImagePropertyText(PROPID id, PROPID fallback) {
    for (PROPID pid : {id, fallback}) {
        if (pid == 0) {
            continue;
        }
        char* res = nullptr;
        if (const ImagePropertyItem* it = exifProps.Find(pid)) {
            res = ImagePropertyTextTemp(it->type, it->value.d, it->value.size);
        }
        if (str::IsEmpty(res)) {
            ScopedCritSec scope(&bitmapLock);
            res = BitmapPropertyText(image, pid);
        }
        if (!str::IsEmpty(res)) {
            return res;
        }
    }
    return nullptr;
}

char* EngineImage::GetProperty(DocumentProperty name) {
    struct PropIds {
        DocumentProperty prop;
        PROPID id, fallback;
    } ids[] = {
        {kPropTitle, kPropImageDescription, kPropXpTitle},
        {kPropSubject, kPropXpSubject, 0},
        {kPropAuthor, kPropArtist, kPropXpAuthor},
        {kPropCopyright, kPropExifCopyright, 0},
        {kPropCreationDate, kPropDateTime, kPropDateTimeDigitized},
        {kPropCreatorApp, kPropSoftware, 0},
    };
    for (const PropIds& p : ids) {
        if (p.prop == name) {
            return GetImagePropertyText(p.id, p.fallback);
        }
    }
    return nullptr;
}

static ByteSlice CopyBytes(const ByteSlice& d) {
    if (!d.d) {
        return {};
    }
    u8* copy = (u8*)malloc(d.size);
    if (!copy) {
        return {};
    }
    memcpy(copy, d.d, d.size);
    return ByteSlice(copy, d.size);
}

// A copy of the decoded image and of the bytes the further frames and
// zooms are decoded from: the clone shows the document as it was opened,
// whatever became of its file since, and shares no GDI+ object with us.
EngineBase* EngineImage::Clone() {
    Bitmap* copy = nullptr;
    {
        ScopedCritSec scope(&bitmapLock);
        copy = image->Clone(0, 0, (INT)image->GetWidth(), (INT)image->GetHeight(), PixelFormat32bppARGB);
    }
    if (!copy || copy->GetLastStatus() != Ok) {
        delete copy;
        return nullptr;
    }
    auto clone = new EngineImage();
    clone->image = copy;
    clone->SetFilePath(FilePath());
    str::ReplaceWithCopy(&clone->defaultExt, defaultExt);
    clone->imageFormat = imageFormat;
    clone->fullSize = fullSize;
    clone->imageReduction = imageReduction;
    clone->exifProps.CopyFrom(exifProps);
    clone->tiffData = CopyBytes(tiffData);
    clone->jpegData = CopyBytes(jpegData);
    for (Size s : frameSizes) {
        clone->frameSizes.Append(s);
    }
    // a clone of a stream reads the same bytes from a position of its own;
    // the kept streams are shared by every thread that decodes a frame
    {
        ScopedCritSec scope(&sourceLock);
        if (frameStream && FAILED(frameStream->Clone(&clone->frameStream))) {
            clone->frameStream = nullptr;
        }
        if (stream && FAILED(stream->Clone(&clone->stream))) {
            clone->stream = nullptr;
        }
    }
    if ((tiffData.d && !clone->tiffData.d) || (jpegData.d && !clone->jpegData.d) ||
        (frameStream && !clone->frameStream)) {
        clone->Release();
        return nullptr;
    }
    clone->FinishLoading();
    clone->fileDPI = fileDPI;
    return clone;
}

EngineBase* EngineImage::CreateFromFile(const char* path) {
    logf("EngineImage::CreateFromFile(%s)\n", path ? path : "");
    auto engine = new EngineImage();
    if (!engine->LoadSingleFile(path)) {
        engine->Release();
        return nullptr;
    }
    return engine;
}

EngineBase* CreateEngineImageFromFile(const char* path) {
    logf("CreateEngineImageFromFile(%s)\n", path ? path : "");
    return EngineImage::CreateFromFile(path);
}

EngineBase* CreateEngineImageFromStream(IStream* stream) {
    logf("CreateEngineImageFromStream\n");
    auto engine = new EngineImage();
    if (!engine->LoadFromStream(stream)) {
        engine->Release();
        return nullptr;
    }
    return engine;
}
