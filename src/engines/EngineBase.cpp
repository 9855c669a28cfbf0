/*
 * Supplies the answers an engine gives where it does not override them, and the destination and
 * element types that engines hand to the view. Those types copy the strings their constructors are
 * given and free them in their destructors, so text obtained from one lives no longer than the
 * object. An engine starts with one reference; AddRef adds one, and the Release that brings the
 * count to zero deletes it.
 */
#include "engines/EngineBase.h"

#include "base/Atomic.h"
#include "base/Log.h"
#include "base/StrUtil.h"

// The pointer, not the spelling, is the identity. Other code must use these variables, since
// another literal with the same letters may have a different address.
Kind kindEngineMupdf = "enginePdf";
Kind kindEngineImage = "engineImage";
Kind kindEngineImageDir = "engineImageDir";
Kind kindEngineComicBooks = "engineComicBooks";
Kind kindEnginePostScript = "enginePostScript";
Kind kindEngineChm = "engineChm";
Kind kindEngineTxt = "engineTxt";
Kind kindEnginePdb = "enginePdb";
Kind kindEngineMobi = "engineMobi";
Kind kindEngineEpub = "engineEpub";
Kind kindEngineDjVu = "engineDjVu";

Kind kindDestinationScrollTo = "scrollTo";
Kind kindDestinationLaunchURL = "launchURL";
Kind kindDestinationLaunchFile = "launchFile";
Kind kindDestinationLaunchEmbedded = "launchEmbedded";
Kind kindDestinationLaunchAttachment = "launchAttachment";
Kind kindDestinationMupdf = "destinationMupdf";
Kind kindDestinationDjVu = "destinationDjVu";
Kind kindDestinationNone = "none";

Kind kindPageElementDest = "dest";
Kind kindPageElementComment = "comment";
Kind kindPageElementImage = "image";

DocumentProperty kPropTitle = "title";
DocumentProperty kPropAuthor = "author";
DocumentProperty kPropCopyright = "copyright";
DocumentProperty kPropSubject = "subject";
DocumentProperty kPropCreationDate = "creationDate";
DocumentProperty kPropModificationDate = "modDate";
DocumentProperty kPropCreatorApp = "creatorApp";
DocumentProperty kPropUnsupportedFeatures = "unsupportedFeatures";
DocumentProperty kPropFontList = "fontList";
DocumentProperty kPropPdfVersion = "pdfVersion";
DocumentProperty kPropPdfProducer = "pdfProducer";
DocumentProperty kPropPdfFileStructure = "pdfFileStructure";

// A further property also needs a larger size here and in the header, with the null kept last for
// loops that stop at it.
DocumentProperty gAllDocumentProperties[13] = {
    kPropTitle,       kPropAuthor,     kPropCopyright,           kPropSubject,
    kPropCreationDate, kPropModificationDate, kPropCreatorApp, kPropUnsupportedFeatures,
    kPropFontList,    kPropPdfVersion, kPropPdfProducer,        kPropPdfFileStructure,
    nullptr,
};

const PropertyKeyPair gMetadataPropertyKeys[8] = {
    {kPropTitle, "info:Title"},
    {kPropAuthor, "info:Author"},
    {kPropSubject, "info:Subject"},
    {kPropPdfProducer, "info:Producer"},
    {kPropCreatorApp, "info:Creator"},
    {kPropCreationDate, "info:CreationDate"},
    {kPropModificationDate, "info:ModDate"},
    {nullptr, nullptr},
};

// The subject comes from dc:description. dc:creator is the author here and has nothing to do with
// kPropCreatorApp.
const PropertyKeyPair gEpubPropertyNames[7] = {
    {kPropTitle, "dc:title"},
    {kPropAuthor, "dc:creator"},
    {kPropCreationDate, "dc:date"},
    {kPropModificationDate, "dcterms:modified"},
    {kPropSubject, "dc:description"},
    {kPropCopyright, "dc:rights"},
    {nullptr, nullptr},
};

// pageRect and cookie_out are kept as pointers, so what they point to must outlive the render. The
// two flags without a parameter keep their defaults until the caller sets them.
RenderPageArgs::RenderPageArgs(int pageNo, float zoom, int rotation, RectF* pageRect, RenderTarget target,
                               AbortCookie** cookie_out)
    : pageNo(pageNo), zoom(zoom), rotation(rotation), pageRect(pageRect), target(target), cookie_out(cookie_out) {
}

// Clears the fields so that later use finds empty text instead of freed memory. The struct has no
// destructor, and a plain copy shares both arrays, so only one of the copies may be freed.
void PageText::Free() {
    str::Free(text);
    free(coords);
    text = nullptr;
    coords = nullptr;
    len = 0;
}

RectF IPageDestination::GetRect() {
    return rect;
}

float IPageDestination::GetZoom() {
    return zoom;
}

char* IPageDestination::GetValue() {
    return nullptr;
}

char* IPageDestination::GetName() {
    return nullptr;
}

Kind IPageDestination::GetKind() const {
    return kind;
}

PageDestination::~PageDestination() {
    str::Free(value);
    str::Free(name);
}

char* PageDestination::GetValue() {
    return value;
}

char* PageDestination::GetName() {
    return name;
}

PageDestinationURL::PageDestinationURL(const char* u) {
    kind = kindDestinationLaunchURL;
    url = str::Dup(u);
}

PageDestinationURL::~PageDestinationURL() {
    str::Free(url);
}

char* PageDestinationURL::GetValue() {
    return url;
}

PageDestinationFile::PageDestinationFile(const char* p, const char* d) {
    kind = kindDestinationLaunchFile;
    path = str::Dup(p);
    destName = str::Dup(d);
}

PageDestinationFile::~PageDestinationFile() {
    str::Free(path);
    str::Free(destName);
}

char* PageDestinationFile::GetValue() {
    return path;
}

char* PageDestinationFile::GetName() {
    return destName;
}

// With a value the page, rectangle and zoom are dropped: the URL destination keeps its default
// pageNo of -1. The caller owns the new object in both cases.
IPageDestination* NewScrollToDestination(int pageNo, RectF rect, float zoom, const char* value) {
    if (value) {
        return new PageDestinationURL(value);
    }
    auto res = new PageDestination();
    res->kind = kindDestinationScrollTo;
    res->pageNo = pageNo;
    res->rect = rect;
    res->zoom = zoom;
    return res;
}

// Compares addresses, so k has to come from one of the kind variables.
bool IPageElement::Is(Kind k) const {
    return kind == k;
}

Kind IPageElement::GetKind() const {
    return kind;
}

PageElementDestination::PageElementDestination(IPageDestination* d) : dest(d) {
    kind = kindPageElementDest;
}

PageElementDestination::~PageElementDestination() {
    delete dest;
}

// The text belongs to the destination and goes with it when this element is deleted.
char* PageElementDestination::GetValue() {
    return dest ? dest->GetValue() : nullptr;
}

IPageDestination* PageElementDestination::AsLink() {
    return dest;
}

PageElementComment::PageElementComment(const char* c) {
    kind = kindPageElementComment;
    comment = str::Dup(c);
}

PageElementComment::~PageElementComment() {
    str::Free(comment);
}

char* PageElementComment::GetValue() {
    return comment;
}

IPageDestination* PageElementComment::AsLink() {
    return nullptr;
}

PageElementImage::PageElementImage() {
    kind = kindPageElementImage;
}

char* PageElementImage::GetValue() {
    return nullptr;
}

IPageDestination* PageElementImage::AsLink() {
    return nullptr;
}

// Other schemes, such as "file:" or "ftp:", do not count as external.
bool IsExternalUrl(const char* url) {
    return str::StartsWithI(url, "http://") || str::StartsWithI(url, "https://") || str::StartsWithI(url, "mailto:");
}

bool IsExternalUrl(const WCHAR* url) {
    return str::StartsWithI(url, L"http://") || str::StartsWithI(url, L"https://") ||
           str::StartsWithI(url, L"mailto:");
}

// --- EngineBase

EngineBase::~EngineBase() {
    // These three are freed here, so an engine must store heap copies in them, not literals or
    // borrowed text.
    str::Free(defaultExt);
    str::Free(decryptionKey);
    str::Free(filePath);
}

// An engine that does not measure its content reports the whole page, whatever the target.
RectF EngineBase::PageContentBox(int pageNo, RenderTarget) {
    return PageMediabox(pageNo);
}

void EngineBase::ReservedNoOp() {
}

// engines that read a page's elements with its render leave none waiting
int EngineBase::PageAwaitingElements() {
    return 0;
}

void EngineBase::ReadPageElements(int) {
}

bool EngineBase::AllowsPrinting() const {
    return allowsPrinting;
}

IPageDestination* EngineBase::GetNamedDest(const char*) {
    return nullptr;
}

IPageDestination* EngineBase::GetRemoteDest(const char*) {
    return nullptr;
}

TocTree* EngineBase::GetToc() {
    return nullptr;
}

// The label is the page number in temporary memory, so a caller that keeps it must copy it.
char* EngineBase::GetPageLabel(int pageNo) const {
    return str::FormatTemp("%d", pageNo);
}

// Reverses the default label: "12" gives 12. Text that does not begin with a number gives 0, as
// null does, and the result is not compared with the page count.
int EngineBase::GetPageByLabel(const char* label) const {
    return label ? atoi(label) : 0;
}

// The literal passed to ReportIf is a non-null pointer and so counts as true: the condition holds
// on every call.
RenderedBitmap* EngineBase::GetImageForPageElement(IPageElement*) {
    // only engines that make "image" elements are asked
    ReportIf("GetImageForPageElement: no image elements");
    return nullptr;
}

bool EngineBase::HandleLink(IPageDestination*, ILinkHandler*) {
    return false;
}

void EngineBase::AddRef() {
    AtomicRefCountAdd(&refCount);
}

bool EngineBase::Release() {
    // Decides by the value the decrement returned. Reading refCount again could see another
    // thread's change, and two threads might then both delete or neither.
    if (AtomicRefCountDec(&refCount) != 0) {
        return false;
    }
    // Needs an engine created with new; after a true result the caller must not touch it again.
    delete this;
    return true;
}

int EngineBase::PageCount() const {
    // pageCount is -1 until the engine sets it, so a negative value means the count was asked for
    // too early.
    ReportIf(pageCount < 0);
    return pageCount;
}

bool EngineBase::IsImageCollection() const {
    return isImageCollection;
}

bool EngineBase::AllowsCopyingText() const {
    return allowsCopyingText;
}

float EngineBase::GetFileDPI() const {
    return fileDPI;
}

bool EngineBase::HasPageLabels() const {
    return hasPageLabels;
}

bool EngineBase::IsPasswordProtected() const {
    return isPasswordProtected;
}

char* EngineBase::GetDecryptionKey() const {
    return decryptionKey ? str::Dup(decryptionKey) : nullptr;
}

const char* EngineBase::FilePath() const {
    return filePath;
}

void EngineBase::SetFilePath(const char* path) {
    // A pointer obtained earlier from FilePath may no longer be valid after this.
    str::ReplaceWithCopy(&filePath, path);
}

// Asks for the outline itself, so it costs whatever the engine's GetToc costs.
bool EngineBase::HasToc() {
    return GetToc() != nullptr;
}

// Sends the point through the engine's Transform as a rectangle without width or height. All its
// corners coincide, so the top left is still the point after a rotation.
PointF EngineBase::TransformPoint(PointF pt, int pageNo, float zoom, int rotation, bool inverse) {
    RectF r = Transform(RectF(pt.x, pt.y, 0, 0), pageNo, zoom, rotation, inverse);
    return r.TL();
}

// Gives up the caller's reference and clears its pointer, so a second call does nothing. The
// engine lives on while others hold references. The engine pointer may be null, but not the
// address passed in.
void SafeEngineRelease(EngineBase** engine) {
    if (*engine) {
        (*engine)->Release();
        *engine = nullptr;
    }
}
