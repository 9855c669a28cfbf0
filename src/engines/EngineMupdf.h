// EngineMupdf: the engine for PDF and every other kind MuPDF reads (XPS,
// EPUB, FB2, HTML, SVG, plain text, PalmDoc). One object per open document.
#pragma once

#include <atomic>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "base/FnCallback.h"
#include "engines/Annotation.h"
#include "engines/EngineBase.h"

struct IStream;
class StrVec;
class PageListCache;

// the MuPDF resource store shared by all threads of one engine
constexpr size_t kMupdfStoreSize = 0x10000000;
// Files up to this size are read whole; larger ones are read from the file
// while shown, as a copy of them in memory would be most of the program's
// memory.
constexpr i64 kMaxFileSizeReadWhole = 4 * 1024 * 1024;
// how far into a file we look for a "%PDF-" header behind other bytes
constexpr int kPdfHeaderSearchLen = 1024;
// level 2 supersamples view renders no larger than this many pixels
constexpr int kMaxSupersampledPx = 4800;
// How long a lookup from the UI thread (a link under the pointer) waits for
// the page records a render holds: longer than any ordinary page load, short
// enough not to be felt as a freeze.
constexpr DWORD kLookupLockWaitMs = 500;
constexpr float kSupersampleFactor = 1.5f;
// a palette bitmap holds at most this many colours
constexpr int kMaxPaletteColors = 256;

extern Kind kindEngineMupdf;

// tests: called on the rendering thread as a view render starts drawing a
// page's recording. Null outside tests.
extern void (*gOnDrawingPageRecording)(int pageNo);
// tests: called on the rendering thread as a view render starts reading a
// page's contents into its recording. Null outside tests.
extern void (*gOnReadingPage)(int pageNo);
// tests: called on the rendering thread as ReadPageElements starts on a
// page. Null outside tests.
extern void (*gOnReadingPageElements)(int pageNo);

// The MuPDF version the engine asks for when it creates its base context.
// MuPDF refuses a mismatch, which lets tests see a failed context.
extern const char* gMupdfContextVersion;

// an image on a page: its box, its transform and its element
struct FzImageInfo {
    fz_rect rect;
    fz_matrix transform;
    PageElementImage* element; // owned
};

// The annotations of one page, made when first asked for. Owns the
// Annotation records; MuPDF's annotations belong to the page.
struct PageAnnotations {
    SmallArray<Annotation*> list;
    bool loaded = false;
    PageAnnotations() = default;
    ~PageAnnotations();
    PageAnnotations(const PageAnnotations&) = delete;
    PageAnnotations& operator=(const PageAnnotations&) = delete;
};

// A page's box as the layout sees it: until read is set, an estimate (the
// first page's box) of a long document that opened with its first page only.
struct PageBox {
    RectF box;
    bool read = true;
};

// One record per page that was used, made on first use and filled on demand.
struct FzPageInfo {
    int pageNo = 0;
    fz_page* page = nullptr;
    SmallArray<IPageElement*> linkElements;
    fz_link* links = nullptr;
    SmallArray<IPageElement*> textLinkElements;
    SmallArray<IPageElement*> commentElements;
    SmallArray<IPageElement*> allElements;
    bool elementsStale = true;
    SmallArray<FzImageInfo> images;
    bool loaded = false;
    PageAnnotations annotations;
    // The page's text as its first render read it (for the text links),
    // kept for the first ExtractPageText, which takes it: the pages a view
    // draws have their text read next, and reading it again from the page
    // costs about as much as the render. Empty once taken or given up.
    PageText firstText;
};

struct PageAwaitingRead {
    int pageNo = 0;
    bool dropRecording = false;
};

// at most this many pages keep the text their first render read, waiting
// for ExtractPageText: the pages of a screen and those drawn ahead of it
constexpr int kMaxKeptFirstTexts = 8;

class EngineMupdf : public EngineBase {
  public:
    // Lock order: pagesLock before docLock, never the other way round. The
    // global context list lock is taken alone. Lookups from the UI thread
    // only try the locks (TryGetFzPageInfo).
    // docLock is MuPDF's lock 0 of this engine's context family: every
    // MuPDF call on this document runs under it.
    CRITICAL_SECTION* docLock = nullptr;
    CRITICAL_SECTION pagesLock;
    CRITICAL_SECTION fzLocks[FZ_LOCK_MAX];
    // guards pageBoxes only, held for a copy: the UI thread reads
    // them while the document is busy elsewhere
    CRITICAL_SECTION boxLock;
    // set by an open that left MuPDF's page tree unread (docLock held):
    // until ReadRestOfDocument, MuPDF finds each page by walking down the
    // tree instead of reading the whole tree for any page
    bool pageTreeDeferred = false;
    // the first ReadRestOfDocument reads, a later one returns at once
    std::atomic<bool> restReadStarted{false};
    // base context; null when MuPDF could not make one (every load fails)
    fz_context* ctx = nullptr;
    fz_locks_context fzLocksContext;
    int displayDPI = 96;
    fz_document* _doc = nullptr;
    pdf_document* pdfdoc = nullptr;
    // pages whose firstText waits for ExtractPageText, oldest first;
    // guarded by pagesLock
    SmallArray<int> pagesWithFirstText;
    // pages drawn with readElementsLater and not read since, oldest first,
    // with whether their recording goes once read (it was kept only for
    // that); guarded by pagesLock
    SmallArray<PageAwaitingRead> pagesAwaitingElements;
    // its first page, or 0: what the window asks without taking pagesLock
    std::atomic<int> firstPageAwaitingElements{0};
    // pageCount records, null for a page not used yet (a record is over a
    // kilobyte: a long document would hold megabytes of empty ones); made
    // by PageRecord; guarded by pagesLock
    SmallArray<FzPageInfo*> pages;
    // pageCount boxes; guarded by boxLock
    SmallArray<PageBox> pageBoxes;
    fz_outline* outline = nullptr;
    // one item per embedded file: title and uri the file name, page the
    // file's 1-based position in the EmbeddedFiles name tree
    fz_outline* attachments = nullptr;
    // the files of annotations (PdfLoadAnnotationFiles)
    fz_outline* annotationFiles = nullptr;
    // built on the first GetToc, under docLock; read without it once set (a
    // worker builds it for the UI thread, which then never waits for it)
    std::atomic<TocTree*> tocTree{nullptr};
    // the document's title, read on the first GetProperty(kPropTitle)
    // (written under docLock, read without it once titleRead is set)
    char* cachedTitle = nullptr;
    std::atomic<bool> titleRead{false};
    // pageCount labels, or null when the labels would be the page numbers
    StrVec* pageLabels = nullptr;
    // the trailer's Info with direct values, plus file-structure marks
    pdf_obj* pdfInfo = nullptr;
    // set by every annotation change, cleared by a successful save
    bool modifiedAnnotations = false;
    // counts annotations added to or removed from a page: a copy of a
    // page's list is good while this stays the same
    std::atomic<u32> annotationListsVersion{0};
    // grows whenever a page's contents may have changed (its recording is
    // dropped): a recording made across a change is not kept
    std::atomic<u32> pageContentsVersion{0};
    // the pages' contents recorded by view renders; used and changed only
    // with docLock held
    PageListCache* pageLists = nullptr;
    // a lookup's wait for pagesLock ran out and the lock was not free since
    std::atomic<bool> lookupWaitRanOut{false};
    // an encrypted document's key, read once it is opened (on the loading
    // thread): a copy for printing opens with it without taking the
    // document from a render that may hold it for ever
    u8 cryptKey[kDocumentKeySize] = {};
    bool hasCryptKey = false;

    EngineMupdf();
    ~EngineMupdf() override;

    // the calling thread's context for this engine, made on first use and
    // kept until the engine is destroyed; null without a base context
    fz_context* CtxForCurrentThread();

    // --- EngineBase
    EngineBase* Clone() override;
    RectF PageMediabox(int pageNo) override;
    RectF PageContentBox(int pageNo, RenderTarget target = RenderTarget::View) override;
    RenderedBitmap* RenderPage(RenderPageArgs& args) override;
    RectF Transform(const RectF& rect, int pageNo, float zoom, int rotation, bool inverse = false) override;
    ByteSlice GetFileData() override;
    bool SaveFileAs(const char* path) override;
    PageText ExtractPageText(int pageNo) override;
    bool HasClipOptimizations(int pageNo) override;
    char* GetProperty(DocumentProperty name) override;
    SmallArray<IPageElement*> GetElements(int pageNo) override;
    IPageElement* GetElementAtPos(int pageNo, PointF pt) override;
    bool BenchLoadPage(int pageNo) override;
    int PageAwaitingElements() override;
    void ReadPageElements(int pageNo) override;
    void AwaitPageElements(int pageNo, bool dropRecording);
    RenderedBitmap* GetImageForPageElement(IPageElement* image) override;
    IPageDestination* GetNamedDest(const char* name) override;
    IPageDestination* GetRemoteDest(const char* fragment) override;
    TocTree* GetToc() override;
    char* GetPageLabel(int pageNo) const override;
    int GetPageByLabel(const char* label) const override;

    // --- outline, labels, attachments and Info (EngineMupdfToc.cpp,
    // EngineMupdfLabels.cpp, EngineMupdfProps.cpp); docLock held
    // withAnnotationFiles: also the files of annotations, which reads
    // every page
    void LoadDocumentStructure(fz_context* fctx, bool withAnnotationFiles = true);
    void FreeDocumentStructure();
    // the outline and the files as GetToc gives them, made once
    void BuildTocTree(fz_context* fctx);

    // --- properties (EngineMupdfProps.cpp)
    // temporary text, one font per line, or null
    char* GetFontList();
    bool IsLinearized();

    // --- annotations (EngineMupdfAnnots.cpp)
    bool HasUnsavedAnnotations() const;
    // called by the annotation objects after each change, without docLock
    void OnAnnotationChange(Annotation* annot, AnnotationChange change);
    // every annotation of the document; loads every page
    void GetAnnotations(SmallArray<Annotation*>& out);
    // never waits for a busy engine: null then
    Annotation* GetAnnotationAtPos(int pageNo, PointF pt, Annotation* preferred);
    // a copy of the page's annotation list; never waits for the document and
    // only briefly for the page records (LookupPageInfo), not at all with
    // LookupWait::Never: false when they are busy, or the page is not loaded
    // and the document is busy
    bool TryCopyPageAnnotations(int pageNo, SmallArray<Annotation*>& out, LookupWait wait);
    // the page's annotation list and their comment elements, made when the
    // page loads; pagesLock held
    SmallArray<Annotation*>* PageAnnotationList(fz_context* fctx, FzPageInfo* pi);

    // --- opening (EngineMupdfOpen.cpp)
    bool Load(const char* path, PasswordUI* pwdUI);
    bool LoadFromStream(IStream* stream, const char* nameHint, PasswordUI* pwdUI);
    // Takes over stm and dir. With dir (a folder's archive, stm null) the
    // document is read from the folder's files: an unpacked EPUB.
    bool OpenDocument(fz_stream* stm, const char* nameHint, PasswordUI* pwdUI, fz_archive* dir = nullptr);
    bool FinishLoading();
    // the rest of FinishLoading's reading, in order: every page's box, the
    // page tree, the outline, the files of annotations
    void ReadRestOfDocument();
    // docLock held for these
    void OpenWithFirstPage(fz_context* fctx);
    double ReadPageTree(fz_context* fctx);
    RectF ReadPageBox(fz_context* fctx, int pageIdx);
    fz_outline* ReadOutline(fz_context* fctx);

    // --- page records and rendering (EngineMupdfRender.cpp)
    FzPageInfo* GetFzPageInfo(int pageNo, bool loadQuick, fz_cookie* cookie = nullptr);
    // never waits: null when a lock is busy
    FzPageInfo* TryGetFzPageInfo(int pageNo);
    // the page's record, made when it has none yet; pagesLock held
    FzPageInfo* PageRecord(int pageNo);
    // an estimated box replaced by the one of the loaded page; docLock held
    void TakeLoadedPageBox(fz_context* fctx, FzPageInfo* pi);

    // --- lookups of the UI thread (EngineMupdfLookup.cpp)
    // The page's record with pagesLock held (the caller leaves it), or null
    // when the page records stay busy or the page would need the busy
    // document to load. Never waits for docLock.
    FzPageInfo* LookupPageInfo(int pageNo, LookupWait wait = LookupWait::Briefly);
    // Takes pagesLock, waiting at most kLookupLockWaitMs (Briefly; after a
    // wait ran out, only tries until the lock was once found free), or only
    // when it is free (Never).
    bool EnterPagesLockForLookup(LookupWait wait = LookupWait::Briefly);
    // null also when the page records stay busy (EnterPagesLockForLookup)
    FzPageInfo* GetLoadedPageInfo(int pageNo);
    fz_matrix PageCtm(int pageNo, float zoom, int rotation);
    fz_matrix PageCtm(fz_page* page, float zoom, int rotation);
    RenderedBitmap* RenderPageImage(int pageNo, RectF rect, int imageIdx);

  private:
    // contents: the page's contents already recorded, or null to run them
    bool LoadPageFull(fz_context* fctx, FzPageInfo* pageInfo, fz_cookie* cookie, fz_display_list* contents = nullptr);
    // the part of LoadPageFull after the page's text was read; takes stext
    // (null when it could not be read). whole: stext holds all of the page's
    // contents (no abort cut it short), so its text is kept for
    // ExtractPageText.
    void LoadPageElements(fz_context* fctx, FzPageInfo* pageInfo, fz_stext_page* stext, bool whole);
    // pagesLock held: pageInfo keeps text as its first text, and the page
    // that kept one longest gives its own up beyond kMaxKeptFirstTexts
    void KeepFirstText(FzPageInfo* pageInfo, PageText text);
    bool AuthenticateWithUI(PasswordUI* pwdUI);
    bool TryPassword(fz_context* fctx, const char* pwd);
};

// Drops the MuPDF context this thread was given for engine (any engine,
// kept alive by the caller; one of another kind has none). For a thread that
// renders now and then and may end: each context holds MuPDF's error stack,
// tens of KB, kept until the engine closes, and a thread started again gets
// a new one.
void EngineMupdfDropThreadContext(EngineBase* engine);
// A PDF of more than this many pages opens with what its first page needs
// (the page count and the first page's box); the rest is read by
// EngineMupdfReadRestOfDocument. MuPDF would otherwise read every page
// object (its page tree) before the first page could be drawn.
constexpr int kPagesReadWhole = 64;
// Reads what an open left for later (EngineBase::restOfDocumentPending):
// the boxes, the outline. Not on the UI thread: this takes the document,
// a chunk of pages at a time so that renders go on in between. Nothing
// for an engine of another kind or one read whole.
void EngineMupdfReadRestOfDocument(EngineBase* engine);
// Long PDFs opened on this thread from now on leave the rest for later
// (on) or are read whole (off, the default: printing, the tools and
// copies of an engine need every box at once). The viewer's loads set it.
void EngineMupdfSetOpenRestLater(bool on);
// the contexts this thread holds for engine
int EngineMupdfThreadContextCountForTests(EngineBase* engine);

// 1-based page of a link target, -1 when none
int ResolveLinkPageNo(fz_context* ctx, fz_document* doc, const char* uri, float* x, float* y);
// Where a destination shows its page: the top-left of its point or
// rectangle in page units (a missing x or y is the page's left or top), its
// size when it names a rectangle (kInvalidCoord otherwise), and its zoom
// (0: the reader's zoom stays).
struct LinkPlace {
    RectF rect{0.f, 0.f, kInvalidCoord, kInvalidCoord};
    float zoom = 0.f;
};
LinkPlace PlaceOfLinkDest(const fz_link_dest& dest);
// A destination of a PDF in the page's own units (y up, before the page's
// rotation: a link from another document, a /FitR) put into the units the
// view places pages in. Throws like any MuPDF call.
void PdfDestToViewUnits(fz_context* ctx, pdf_document* pdfdoc, fz_link_dest* dest);
// the 1-based page of a link target and its place there; -1 when none
int ResolveLinkPlace(fz_context* ctx, fz_document* doc, const char* uri, LinkPlace* place);
// A place inside the document ("destinationMupdf": its rect and zoom are the
// target's place, resolved when it is made), a "file:" link
// ("launchFile") or a web address ("launchURL"); those two keep the link's
// rectangle.
IPageDestination* NewPageDestinationMupdf(fz_context* ctx, fz_document* doc, fz_link* link, fz_outline* outline);
// UTF-16 text (caller frees) with one rectangle per unit in *rectsOut (caller frees)
WCHAR* StextToPageText(fz_stext_page* text, Rect** rectsOut, int* lenOut);
// The page's structured text as the engine reads it everywhere (text, and
// images for the page's elements): from contents, the page's recorded
// contents, when given, else from the page. Throws like any MuPDF call;
// docLock held.
fz_stext_page* ReadPageText(fz_context* ctx, fz_page* page, fz_display_list* contents, fz_cookie* cookie);
// fills pageInfo->textLinkElements from addresses found in the page text
void DetectTextLinks(FzPageInfo* pageInfo, const WCHAR* text, const Rect* rects);

// address and its rectangle found in page text; a continued address has one
// entry per line, each with the whole address
struct TextLink {
    char* url; // owned
    RectF rect;
};
// the caller frees each url
SmallArray<TextLink> FindTextLinks(const WCHAR* text, const Rect* rects);

// ":N" object suffix: heap copy of path without it; *objNo = N or -1
char* SplitObjectNumberSuffix(const char* path, int* objNo);

// outline items, attachments and Info values: control characters become
// spaces, the text ends at the first U+FFFD, white space is normalised;
// temporary, "" for null or unconvertible text
char* CleanDocumentTextTemp(const char* s);

// --- embedded files (EngineMupdfEmbedded.cpp)

// An embedded file is read whole into memory before it is saved or opened,
// and a small stream can inflate to any size: larger files are refused.
constexpr i64 kMaxEmbeddedFileSize = 256 * 1024 * 1024;
// at most this many files of annotations are listed, found among at most
// this many annotations (each one read from the file when the document
// loads)
constexpr int kMaxAnnotationFiles = 1000;
constexpr int kMaxScannedAnnotations = 100000;
// kMaxEmbeddedFileSize; tests lower it
extern i64 gMaxEmbeddedFileSize;

enum class EmbeddedFileStatus {
    Ok,
    // no such file, or the document has no PDF
    Missing,
    TooLarge,
    // its data could not be decoded, or is not what the document declares
    Damaged,
};

// the bytes of an embedded file; data is a heap copy (the caller frees
// it), null for an empty file and unless status is Ok
struct EmbeddedFileData {
    ByteSlice data;
    EmbeddedFileStatus status = EmbeddedFileStatus::Missing;
};

// fz_outline list of the files of the EmbeddedFiles name tree, or null
fz_outline* PdfLoadAttachments(fz_context* ctx, pdf_document* doc, const char* filePath);
// fz_outline list, or null, of the files embedded in the file attachment
// annotations of the pages that the EmbeddedFiles name tree does not hold:
// title the file name, page.page the object number of its stream
fz_outline* PdfLoadAnnotationFiles(fz_context* ctx, pdf_document* doc, int pageCount);
// The same list made page by page, for a caller that walks the pages
// itself; under the engine's document lock. Start reads the name tree;
// Scan takes one more page object, in page order, and is false once the
// list or the scan is full (no page need follow); Finish makes the list in
// ctx and frees the scan, Cancel only frees it.
struct AnnotationFilesScan;
AnnotationFilesScan* StartAnnotationFilesScan(fz_context* ctx, pdf_document* doc);
bool ScanPageAnnotationFiles(fz_context* ctx, AnnotationFilesScan* scan, pdf_obj* page, int pageIdx);
fz_outline* FinishAnnotationFilesScan(fz_context* ctx, AnnotationFilesScan* scan);
void CancelAnnotationFilesScan(AnnotationFilesScan* scan);
// the n-th (1-based position) file of the EmbeddedFiles name tree
EmbeddedFileData PdfLoadAttachment(fz_context* ctx, pdf_document* doc, int n);
// the stream object streamNo read as an embedded file is (bounded, checked
// against what it declares); Missing when it is no stream
EmbeddedFileData PdfReadStreamObject(fz_context* ctx, pdf_document* doc, int streamNo);
// PdfLoadAttachment under the engine's document lock; engine must be a
// MuPDF engine
EmbeddedFileData EngineMupdfGetAttachment(EngineBase* engine, int n);
// a file of an annotation by the object number of its stream, one of
// those PdfLoadAnnotationFiles listed; under the engine's document lock
EmbeddedFileData EngineMupdfGetEmbeddedFile(EngineBase* engine, int streamNo);

// labels longer than this are cut: "St" and the letter style would
// otherwise make a label of any length
constexpr int kMaxPageLabelLen = 128;
// the label of every page, or null when there are none worth showing
StrVec* LoadPageLabels(fz_context* ctx, pdf_document* doc, int pageCount);

// annot is one of the engine's annotations (a deleted one is not); takes
// pagesLock
bool EngineMupdfHasAnnotation(EngineMupdf* engine, const Annotation* annot);

// rebuilds pi->commentElements from the page's annotations; docLock held
void BuildCommentElements(fz_context* ctx, FzPageInfo* pi);

// Saves the PDF with its annotation changes to path, or over its own file
// when path is empty. The new file is written beside the target and
// replaces it only when complete. On failure errorCallback gets the error
// text and the target is left as it was. Either way the document goes on
// describing the file it was read from, so any later save writes a whole
// file.
bool EngineMupdfSaveUpdated(EngineBase* engine, const char* path, const FnCallback<void(const char*)>& errorCallback);
// Writes doc to a new file beside target, which then replaces target; on
// failure target is left as it was and *err says why (temporary). MuPDF's
// record of doc is as it was afterwards. docLock held, for an engine's doc.
bool SavePdfReplacing(fz_context* ctx, pdf_document* doc, const char* target, char** err);
// names tried for a new file beside a target before giving up
constexpr int kFileBesideAttempts = 16;
// A new file beside target (so that replacing target stays on one volume)
// under a name no file had: a file that happens to have such a name is never
// written over, nor deleted after a failed save. The file is open for
// writing in *h, so that nobody can put another in its place. Its path
// (temporary), or null when none could be made (the last error says why).
char* CreateFileBesideTemp(const char* target, HANDLE* h);
// tests: when >= 0, writing a saved file fails after this many bytes
extern i64 gSaveFailAfterBytesForTesting;

// the whole stream from its start; throws like any MuPDF call, so call it
// inside fz_try
fz_buffer* ReadStreamFromStart(fz_context* ctx, fz_stream* stm);
// heap copy of the buffer's bytes followed by a zero byte; empty when out of
// memory
ByteSlice CopyBufferToHeap(fz_context* ctx, fz_buffer* buf);

RenderedBitmap* PixmapToRenderedBitmap(fz_context* ctx, fz_pixmap* pix);
fz_matrix ViewCtm(fz_rect box, float zoom, int rotation);

// Enters an engine lock (docLock, pagesLock); a wait of the UI thread for
// it is logged, naming the thread that holds it.
void EnterEngineLock(CRITICAL_SECTION* cs);
