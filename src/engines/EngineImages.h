// EngineImages: the common base of the engines whose pages are pictures
// (single images, image folders, comic books): page boxes, GDI+ rendering,
// the content box, one "image" element per page, and a cache of the ten
// most recently decoded pages shared by every thread that renders.
// EngineImage and EngineImageDir, the single-image and image-folder engines.
#pragma once

#include "base/ImageDecoding.h"
#include "base/StrVec.h"
#include "engines/EngineBase.h"

#include <objidl.h>

// decoded pages kept in memory
constexpr int kMaxImagePageCache = 10;
// a render slower than this is logged
constexpr double kSlowImageRenderMs = 300.0;

// One cached bitmap. refs: 1 for the cache's hold plus one per user.
struct ImagePage {
    int pageNo = 0;
    Gdiplus::Bitmap* bmp = nullptr; // null when decoding failed
    // read once when decoded, so that asking it needs no bitmap lock
    Size size;
    // bmp is the page at 1/2^reduction of its size (see ReductionForZoom)
    int reduction = 0;
    bool ownsBmp = true;
    int refs = 1;
};

// The page element of every image page; owned by its page's ImagePageInfo.
class ImagePageElement : public IPageElement {
  public:
    int imageID = 0;
    ImagePageElement(int pageNo, RectF rect);
    char* GetValue() override;
    IPageDestination* AsLink() override;
};

struct ImagePageInfo {
    SmallArray<IPageElement*> allElements;
    RectF mediabox;
    bool mediaboxKnown = false;
};

class EngineImages : public EngineBase {
  public:
    // Lock order: sourceLock, then lock, then bitmapLock; never sourceLock
    // while lock is held, never lock while bitmapLock is held.
    // sourceLock guards what a subclass reads pages through (an archive's
    // cursor, a shared stream), held while a page's bytes are read. No
    // decode runs under an engine lock: the window's thread asks page boxes
    // and elements (lock) while a render decodes, which can take seconds for
    // a large or damaged image.
    CRITICAL_SECTION sourceLock;
    // lock guards pageCache, the entries' refs and the lazily made parts of
    // pages; held briefly.
    CRITICAL_SECTION lock;
    // A GDI+ bitmap may be used by one thread at a time (GDI+ answers
    // ObjectBusy otherwise): every draw, lock or query of a decoded bitmap
    // runs under this.
    CRITICAL_SECTION bitmapLock;
    IStream* stream = nullptr; // one reference, or null when opened from a path
    SmallArray<ImagePage*> pageCache;
    SmallArray<ImagePageInfo*> pages;

    EngineImages();
    ~EngineImages() override;

    RectF PageMediabox(int pageNo) override;
    RectF PageContentBox(int pageNo, RenderTarget target = RenderTarget::View) override;
    RenderedBitmap* RenderPage(RenderPageArgs& args) override;
    RectF Transform(const RectF& rect, int pageNo, float zoom, int rotation, bool inverse = false) override;
    ByteSlice GetFileData() override;
    bool SaveFileAs(const char* path) override;
    PageText ExtractPageText(int pageNo) override;
    bool HasClipOptimizations(int pageNo) override;
    SmallArray<IPageElement*> GetElements(int pageNo) override;
    IPageElement* GetElementAtPos(int pageNo, PointF pt) override;
    bool BenchLoadPage(int pageNo) override;
    RenderedBitmap* GetImageForPageElement(IPageElement* el) override;

    // a new bitmap for the page, or null; *ownsBmp false when the engine
    // keeps it. Called with no lock held (it takes sourceLock to read).
    virtual Gdiplus::Bitmap* LoadBitmapForPage(int pageNo, bool* ownsBmp) = 0;
    // A page drawn at zoom may come from a bitmap decoded at 1/2^reduction of
    // its size, when the decoder can reduce while it decodes (far less work
    // for a large photo seen whole); 0 when it cannot.
    virtual int ReductionForZoom(int pageNo, float zoom) {
        return 0;
    }
    // LoadBitmapForPage at a reduction ReductionForZoom gave; called with no
    // lock held
    virtual Gdiplus::Bitmap* LoadReducedBitmapForPage(int pageNo, int reduction, bool* ownsBmp) {
        return nullptr;
    }
    // (0, 0, width, height); called with no lock held
    virtual RectF LoadMediabox(int pageNo) = 0;

    // the cached page (at the reduction) with one reference for the caller
    // (give it back with DropPage), or null; tryOnly never decodes. A page
    // not cached is decoded on the calling thread with no lock held.
    ImagePage* GetPage(int pageNo, bool tryOnly = false, int reduction = 0);
    void DropPage(ImagePage* page, bool forceRemove);
    void GetTransform(Gdiplus::Matrix& m, int pageNo, float zoom, int rotation);
    // a page record per page; pageCount follows
    void SetPageCount(int n);
};

extern Kind gImageEngineKinds[13];
extern Kind gCbxEngineKinds[8];

bool IsEngineImageSupportedFileType(Kind kind);
bool IsEngineCbxSupportedFileType(Kind kind);
bool IsEngineImageDirSupportedFile(const char* path);

EngineBase* CreateEngineImageFromFile(const char* path);
EngineBase* CreateEngineImageFromStream(IStream* stream);
EngineBase* CreateEngineImageDirFromDir(const char* dir);

// the image's DPI when believable, else 96
float BelievableImageDpi(float dpi);

// a root item whose children are one item per title (page i + 1, id i + 1),
// siblings without children; the caller owns the tree
TocTree* NewFlatPageToc(const StrVec& titles);
