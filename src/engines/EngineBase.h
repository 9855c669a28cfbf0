// EngineBase: the one door from the view and the UI to an open document,
// and the value types that cross it (render arguments, abort cookies, page
// text, destinations, page elements, the outline tree, password prompts).
// Kinds are constant strings compared by pointer.
#pragma once

#include <atomic>

#include "base/BaseUtil.h"
#include "base/ByteSlice.h"
#include "base/Geometry.h"
#include "base/RenderedBitmap.h"
#include "base/SmallArray.h"
#include "toolkit/TreeModel.h"

using Kind = const char*;

extern Kind kindEngineMupdf;
extern Kind kindEngineImage;
extern Kind kindEngineImageDir;
extern Kind kindEngineComicBooks;
extern Kind kindEnginePostScript;
extern Kind kindEngineChm;
extern Kind kindEngineTxt;
extern Kind kindEnginePdb;
extern Kind kindEngineMobi;
extern Kind kindEngineEpub;
extern Kind kindEngineDjVu;

extern Kind kindDestinationScrollTo;
extern Kind kindDestinationLaunchURL;
extern Kind kindDestinationLaunchFile;
extern Kind kindDestinationLaunchEmbedded;
extern Kind kindDestinationLaunchAttachment;
extern Kind kindDestinationMupdf;
extern Kind kindDestinationDjVu;
extern Kind kindDestinationNone;

extern Kind kindPageElementDest;
extern Kind kindPageElementComment;
extern Kind kindPageElementImage;

// document property names
using DocumentProperty = const char*;
extern DocumentProperty kPropTitle;
extern DocumentProperty kPropAuthor;
extern DocumentProperty kPropCopyright;
extern DocumentProperty kPropSubject;
extern DocumentProperty kPropCreationDate;
extern DocumentProperty kPropModificationDate;
extern DocumentProperty kPropCreatorApp;
extern DocumentProperty kPropUnsupportedFeatures;
extern DocumentProperty kPropFontList;
extern DocumentProperty kPropPdfVersion;
extern DocumentProperty kPropPdfProducer;
extern DocumentProperty kPropPdfFileStructure;

// all twelve, in the order the properties window lists them; null-terminated
extern DocumentProperty gAllDocumentProperties[13];

struct PropertyKeyPair {
    DocumentProperty prop;
    const char* key;
};
// MuPDF metadata keys and EPUB metadata names; each ends with {null, null}
extern const PropertyKeyPair gMetadataPropertyKeys[8];
extern const PropertyKeyPair gEpubPropertyNames[7];

// a coordinate of a destination rectangle that is not given
constexpr float kInvalidCoord = -999.9f;

enum class RenderTarget {
    View = 0,
    Print = 1,
    Export = 2,
};

// How long a lookup of the UI thread may wait for page records that a render
// holds: briefly for a click or the pointer, which must find what is there,
// never while painting, which draws what it has.
enum class LookupWait { Briefly, Never };

// Lets another thread stop a running render. Each engine makes its own kind.
class AbortCookie {
  public:
    virtual ~AbortCookie() = default;
    // any thread, any time while the render runs
    virtual void Abort() = 0;
    // Set by the engine once the rest of the render surely ends: it draws a
    // page it has read whole. Such a render is worth waiting for rather
    // than stopping and starting again. Any thread may read it.
    std::atomic<bool> endsSurely{false};
};

struct RenderPageArgs {
    int pageNo = 0;
    float zoom = 1.f;
    int rotation = 0;
    // part of the page in page units; null = the whole page box
    RectF* pageRect = nullptr;
    RenderTarget target = RenderTarget::View;
    // when given, the engine stores a new cookie here; the caller owns it
    AbortCookie** cookie_out = nullptr;
    // The page is one the caller will likely draw again (a page of the view,
    // at another zoom or as other tiles): the engine may keep what it read
    // of the page for then. A side pane's picture of a page is drawn once,
    // and keeping its reading would hold memory for pages nobody looks at.
    bool keepPageContents = true;
    // The page is on screen and waits for this render: a first render then
    // draws it before it reads the page's links, text links, images and
    // text (reading them is over half of a text page's render), and leaves
    // them to ReadPageElements once the screen has the page.
    bool readElementsLater = false;

    RenderPageArgs(int pageNo, float zoom, int rotation, RectF* pageRect = nullptr,
                   RenderTarget target = RenderTarget::View, AbortCookie** cookie_out = nullptr);
};

// UTF-16 page text with exactly one rectangle per UTF-16 unit; the receiver
// owns both arrays and frees them with Free
struct PageText {
    WCHAR* text = nullptr;
    Rect* coords = nullptr;
    int len = 0;

    void Free();
};

class IPageDestination {
  public:
    Kind kind = nullptr;
    int pageNo = -1;
    RectF rect;
    float zoom = 0.f;

    virtual ~IPageDestination() = default;
    virtual RectF GetRect();
    virtual float GetZoom();
    // a URL, path or text, or null; owned by the destination
    virtual char* GetValue();
    // a named destination or title, or null; owned by the destination
    virtual char* GetName();
    Kind GetKind() const;
};

class PageDestination : public IPageDestination {
  public:
    char* value = nullptr;
    char* name = nullptr;
    ~PageDestination() override;
    char* GetValue() override;
    char* GetName() override;
};

class PageDestinationURL : public IPageDestination {
  public:
    char* url = nullptr;
    explicit PageDestinationURL(const char* url);
    ~PageDestinationURL() override;
    char* GetValue() override;
};

class PageDestinationFile : public IPageDestination {
  public:
    char* path = nullptr;
    char* destName = nullptr;
    PageDestinationFile(const char* path, const char* destName);
    ~PageDestinationFile() override;
    char* GetValue() override;
    char* GetName() override;
};

// a "scrollTo" destination, or a "launchURL" one when value is given
IPageDestination* NewScrollToDestination(int pageNo, RectF rect, float zoom, const char* value);

class IPageElement {
  public:
    Kind kind = nullptr;
    RectF rect;
    // -1 for links found in the page text
    int pageNo = -1;

    virtual ~IPageElement() = default;
    // text shown for the element, owned by it, or null
    virtual char* GetValue() = 0;
    // its destination (owned by the element) or null
    virtual IPageDestination* AsLink() = 0;
    bool Is(Kind k) const;
    Kind GetKind() const;
};

class PageElementDestination : public IPageElement {
  public:
    IPageDestination* dest = nullptr;
    // takes ownership of dest
    explicit PageElementDestination(IPageDestination* dest);
    ~PageElementDestination() override;
    char* GetValue() override;
    IPageDestination* AsLink() override;
};

class PageElementComment : public IPageElement {
  public:
    char* comment = nullptr;
    explicit PageElementComment(const char* comment);
    ~PageElementComment() override;
    char* GetValue() override;
    IPageDestination* AsLink() override;
};

// an image on a page; its bitmap comes from EngineBase::GetImageForPageElement
class PageElementImage : public IPageElement {
  public:
    int imageID = -1;
    PageElementImage();
    char* GetValue() override;
    IPageDestination* AsLink() override;
};

// colour of a TocItem that has none
constexpr u32 kTocColorNone = 0xfeffffff;

// one node of an outline; owns its first child and its following siblings
struct TocItem {
    HTREEITEM hItem = nullptr;
    TocItem* parent = nullptr; // borrowed
    char* title = nullptr;
    bool isOpenDefault = false;
    bool isOpenToggled = false;
    bool isUnchecked = false;
    int pageNo = 0;
    int id = 0;
    int fontFlags = 0;
    u32 color = kTocColorNone;
    IPageDestination* dest = nullptr;
    bool destNotOwned = false;
    TocItem* child = nullptr;
    TocItem* next = nullptr;
    // last child returned by ChildAt and its index
    TocItem* currChild = nullptr;
    int currChildNo = 0;

    TocItem(TocItem* parent, const char* title, int pageNo);
    // iterative over children and siblings: a hostile outline's depth or
    // length does not reach the stack
    ~TocItem();

    IPageDestination* GetPageDestination() const;
    int ChildCount();
    TocItem* ChildAt(int n);
    bool IsExpanded() const;
    bool PageNumbersMatch() const;
    void AddSibling(TocItem* sibling);
    void AddSiblingAtEnd(TocItem* item);
    void AddChild(TocItem* child);
    void DeleteJustSelf();

    TocItem(const TocItem&) = delete;
    TocItem& operator=(const TocItem&) = delete;
};

// visitor returns false to stop; depth first (item, children, next sibling)
using TocVisitor = bool (*)(void* data, TocItem* item);
using TocVisitorWithParent = bool (*)(void* data, TocItem* item, TocItem* parent);
bool VisitTocTree(TocItem* item, TocVisitor fn, void* data);
bool VisitTocTreeWithParent(TocItem* item, TocItem* parent, TocVisitorWithParent fn, void* data);
void SetTocTreeParents(TocItem* root);

// the outline as a tree model; owns its root
class TocTree : public TreeModel {
  public:
    TocItem* root = nullptr;

    explicit TocTree(TocItem* root);
    ~TocTree() override;

    TreeItem Root() override;
    const char* Text(TreeItem) override;
    TreeItem Parent(TreeItem) override;
    int ChildCount(TreeItem) override;
    TreeItem ChildAt(TreeItem, int index) override;
    bool IsExpanded(TreeItem) override;
    bool IsChecked(TreeItem) override;
    void SetHandle(TreeItem, HTREEITEM) override;
    HTREEITEM GetHandle(TreeItem) override;
};

// size of a PDF document key handed through PasswordUI
constexpr int kDocumentKeySize = 32;
constexpr int kFileDigestSize = 16;

// Asks the user for a document's password (called on the loading thread).
class PasswordUI {
  public:
    // fileName: UTF-8 path or null; fileDigest: 16 bytes; decryptionKeyOut:
    // 32-byte key buffer (null for non-PDF). Returns a heap password, or null:
    // with *saveKeyOut true the implementation wrote a key into
    // decryptionKeyOut, with false the user gave up. A password with
    // *saveKeyOut true asks the engine to remember the key.
    virtual char* GetPassword(const char* fileName, const u8* fileDigest, u8* decryptionKeyOut,
                              bool* saveKeyOut) = 0;
    virtual ~PasswordUI() = default;
};

// the destination of a link and the window code that follows it; the view
// subsystem implements it
class ILinkHandler;

class EngineBase {
  public:
    Kind kind = nullptr;
    int refCount = 1;
    char* defaultExt = nullptr;
    int preferredLayout = 0;
    bool isRightToLeft = false;
    bool preferNonContinuous = false;
    float fileDPI = 96.f;
    bool isImageCollection = false;
    bool allowsPrinting = true;
    bool allowsCopyingText = true;
    bool isPasswordProtected = false;
    // remembered document key (see DocumentKey.h), null when there is none
    char* decryptionKey = nullptr;
    bool hasPageLabels = false;
    bool hideAnnotations = false;
    int renderQuality = 1;
    int pageCount = -1;
    char* filePath = nullptr;
    // The engine opened with what the first page needs only: the boxes of
    // the other pages are estimates and the outline is not read until the
    // rest is (EngineMupdfReadRestOfDocument), which clears this.
    std::atomic<bool> restOfDocumentPending{false};
    // while the rest is pending: the document has an outline to come
    bool outlinePending = false;
    // the window started the read of the rest; UI thread only
    bool restOfDocumentAsked = false;

    virtual EngineBase* Clone() = 0;
    virtual RectF PageMediabox(int pageNo) = 0;
    virtual RectF PageContentBox(int pageNo, RenderTarget target = RenderTarget::View);
    // the caller owns the bitmap
    virtual RenderedBitmap* RenderPage(RenderPageArgs& args) = 0;
    virtual RectF Transform(const RectF& rect, int pageNo, float zoom, int rotation, bool inverse = false) = 0;
    // the caller frees the bytes
    virtual ByteSlice GetFileData() = 0;
    virtual bool SaveFileAs(const char* path) = 0;
    // the caller owns the arrays
    virtual PageText ExtractPageText(int pageNo) = 0;
    virtual bool HasClipOptimizations(int pageNo) = 0;
    // temporary or engine-owned text, or null
    virtual char* GetProperty(DocumentProperty name) = 0;
    virtual void ReservedNoOp();
    virtual bool AllowsPrinting() const;
    // the caller owns the array, the engine the elements
    virtual SmallArray<IPageElement*> GetElements(int pageNo) = 0;
    // borrowed element or null
    virtual IPageElement* GetElementAtPos(int pageNo, PointF pt) = 0;
    // the caller owns the destination
    virtual IPageDestination* GetNamedDest(const char* name);
    // The place a link of another document names in this one, by what
    // follows the "#" of its "file:" address ("page=7&view=FitH,400"; the
    // numbers in the page's own units): the caller owns it; null when the
    // engine cannot place it.
    virtual IPageDestination* GetRemoteDest(const char* fragment);
    // the engine keeps ownership
    virtual TocTree* GetToc();
    virtual char* GetPageLabel(int pageNo) const;
    virtual int GetPageByLabel(const char* label) const;
    virtual bool BenchLoadPage(int pageNo) = 0;
    // A page drawn with readElementsLater whose elements are still unread,
    // oldest first; 0 when none waits. Never waits for the document.
    virtual int PageAwaitingElements();
    // Reads what such a render left (from its kept recording) and takes the
    // page off the waiting list; may take as long as reading the page.
    virtual void ReadPageElements(int pageNo);
    virtual RenderedBitmap* GetImageForPageElement(IPageElement* image);
    virtual bool HandleLink(IPageDestination* dest, ILinkHandler* linkHandler);
    virtual ~EngineBase();

    EngineBase() = default;
    EngineBase(const EngineBase&) = delete;
    EngineBase& operator=(const EngineBase&) = delete;

    void AddRef();
    // true when this was the last reference and the engine is deleted
    bool Release();
    int PageCount() const;
    bool IsImageCollection() const;
    bool AllowsCopyingText() const;
    float GetFileDPI() const;
    bool HasPageLabels() const;
    bool IsPasswordProtected() const;
    // heap copy, caller frees; null when none
    char* GetDecryptionKey() const;
    const char* FilePath() const;
    void SetFilePath(const char* path);
    bool HasToc();
    PointF TransformPoint(PointF pt, int pageNo, float zoom, int rotation, bool inverse = false);
};

void SafeEngineRelease(EngineBase** engine);

// http://, https:// or mailto: regardless of case
bool IsExternalUrl(const char* url);
bool IsExternalUrl(const WCHAR* url);
