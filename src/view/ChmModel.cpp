// The CHM controller: numbering the pages from the table of contents, the
// outline, named destinations, zoom, and the browser host's callbacks.
#include "core/SettingsStructs.h"
#include "base/Log.h"
#include "base/ScopedCritSec.h"
#include "base/StrIntHashMap.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/Url.h"
#include "view/ChmBrowserHost.h"
#include "view/ChmFile.h"
#include "view/ChmModel.h"
#include "view/ChmThumbnailTask.h"
#include "view/ViewSettings.h"

// the hash map that numbers the pages starts with this many buckets
constexpr size_t kPageMapBuckets = 16384;

// a destination without a position on its page
static const RectF kNoPosition(kInvalidCoord, kInvalidCoord, kInvalidCoord, kInvalidCoord);

// What a navigation inside the browser may do: the document's own pages
// (addressed by path), a blank page and the web load in place; file and
// script URLs would reach outside the document with the browser's rights.
enum class InPlaceNavigation { Allow, Refuse, HandOver };

// A relative URL or null counts as a page of the document. The order of the tests matters: the
// schemes named below are looked at only for absolute URLs, and what matches no test is handed
// over instead of loaded.
static InPlaceNavigation ClassifyInPlaceNavigation(const char* url) {
    if (!url || !url::IsAbsolute(url)) {
        return InPlaceNavigation::Allow; // a page of this document
    }
    if (str::EqI(url, "about:blank") || str::StartsWithI(url, "http://") || str::StartsWithI(url, "https://")) {
        return InPlaceNavigation::Allow;
    }
    // The comparison ignores case, so "FILE:" is refused as well as "file:".
    static const char* refused[] = {"file:", "javascript:", "vbscript:", "its:"};
    for (const char* scheme : refused) {
        if (str::StartsWithI(url, scheme)) {
            return InPlaceNavigation::Refuse;
        }
    }
    return InPlaceNavigation::HandOver;
}

// The browser calls the model through this object, which lives as long as the
// host: the host is destroyed before it.
class ChmHtmlWindowCallback : public HtmlWindowCallback {
  public:
    ChmModel* model;
    explicit ChmHtmlWindowCallback(ChmModel* model) : model(model) {
    }
    bool OnBeforeNavigate(const char* url, bool newWindow) override {
        return model->OnBeforeNavigate(url, newWindow);
    }
    void OnDocumentComplete(const char* url) override {
        model->OnDocumentComplete(url);
    }
    ByteSlice GetDataForUrl(const char* url) override {
        return model->GetDataForUrl(url);
    }
    void OnLButtonDown() override {
        model->OnLButtonDown();
    }
    void DownloadData(const char* url, const ByteSlice& data) override {
        model->DownloadData(url, data);
    }
};

// --- loading

namespace {

// numbers the pages while the table of contents is read
class ChmTocBuilder : public ChmTocVisitor {
  public:
    ChmModel* model;
    StrIntHashMap urlsToPages{kPageMapBuckets};

    // Needs the home page in pages already: it takes number 1 here, so a contents entry that
    // points at it gets 1 and not a second number.
    explicit ChmTocBuilder(ChmModel* model) : model(model) {
        bool inserted = urlsToPages.Insert(model->pages.At(0), 1);
        ReportIf(!inserted);
    }

    // Gives a URL the number of its first appearance. With home page index.htm, entries for a.htm,
    // index.htm and a.htm get 2, 1 and 2. Null and external URLs get 0 and add no page.
    int PageNoFor(const char* url) {
        if (!url || IsExternalUrl(url)) {
            return 0;
        }
        char* plain = url::GetFullPathTemp(url);
        int pageNo = 0;
        if (urlsToPages.Get(plain, &pageNo)) {
            return pageNo;
        }
        // Page numbers are 1-based, so the entry about to be appended gets the present size plus
        // one. The map and the list must grow together, or numbers would no longer match positions
        // in pages.
        pageNo = model->pages.Size() + 1;
        model->pages.Append(plain);
        urlsToPages.Insert(plain, pageNo);
        ReportIfCond(pageNo != model->pages.Size(), "pageNo != pages->Size()", true);
        return pageNo;
    }

    void Visit(const char* title, const char* url, int level) override {
        ChmTocTraceItem item;
        // Title and URL are copied because the parser passes temporary strings, while the trace is
        // read much later by GetToc.
        item.title = str::Dup(&model->pool, title);
        item.url = url ? str::Dup(&model->pool, url) : nullptr;
        item.level = level;
        item.pageNo = PageNoFor(url);
        model->tocTrace.Append(item);
    }
};

} // namespace

ChmModel::ChmModel(ControllerCallback* cb) : DocController(cb) {
    InitializeCriticalSection(&docAccess);
}

ChmModel* ChmModel::Create(const char* path, ControllerCallback* cb) {
    auto* model = new ChmModel(cb);
    // The destructor copes with a model that failed halfway, when doc is still null and no host
    // exists.
    if (!model->Load(path)) {
        delete model;
        return nullptr;
    }
    return model;
}

bool ChmModel::Load(const char* path) {
    fileName = str::Dup(path);
    doc = CreateChmFile(path);
    if (!doc) {
        return false;
    }
    const char* home = doc->GetHomePath();
    // Must come before the builder is made, since its constructor reads entry 0.
    pages.Append(url::GetFullPathTemp(ChmPathToUtf8Temp(home)));
    ChmTocBuilder builder(this);
    // The result is not checked: a file without a readable table of contents still opens, with the
    // home page as its one page.
    doc->ParseToc(&builder);
    return !ReportIf(pages.Size() == 0);
}

// The host goes first and outside docAccess: it waits for the browser's data
// requests, which hold the host table's lock and then take docAccess.
ChmModel::~ChmModel() {
    DestroyHtmlWindow();
    {
        ScopedCritSec lock(&docAccess);
        delete doc;
        doc = nullptr;
        delete tocTree;
        tocTree = nullptr;
        // Only the data buffers are freed one by one; the URL strings of the entries belong to the
        // pool.
        for (ChmCachedData& e : urlDataCache) {
            free(e.data);
        }
        urlDataCache.Reset();
    }
    DeleteCriticalSection(&docAccess);
    str::Free(fileName);
}

// --- the browser host

bool ChmModel::CreateHtmlWindow(HWND parent) {
    if (ReportIf(htmlWindow || htmlWindowCb)) {
        return false;
    }
    // The callback object has to exist first, because the host is given it on creation. If no host
    // comes back it is deleted again, so that a later call passes the check above.
    htmlWindowCb = new ChmHtmlWindowCallback(this);
    htmlWindow = NewChmBrowserHost(parent, htmlWindowCb);
    if (!htmlWindow) {
        delete htmlWindowCb;
        htmlWindowCb = nullptr;
        return false;
    }
    return true;
}

void ChmModel::DestroyHtmlWindow() {
    // The host calls through the callback object, so it is deleted first. Clearing both pointers
    // makes a second call harmless and lets CreateHtmlWindow run again.
    delete htmlWindow;
    htmlWindow = nullptr;
    delete htmlWindowCb;
    htmlWindowCb = nullptr;
}

void ChmModel::ShowHtmlWindow(bool show) {
    if (htmlWindow) {
        htmlWindow->SetVisible(show);
    }
}

void ChmModel::Print(bool showUI) {
    if (htmlWindow) {
        htmlWindow->PrintCurrentPage(showUI);
    }
}

void ChmModel::FindInCurrentPage() {
    if (htmlWindow) {
        htmlWindow->FindInCurrentPage();
    }
}

void ChmModel::SelectAll() {
    if (htmlWindow) {
        htmlWindow->SelectAll();
    }
}

void ChmModel::CopySelection() {
    if (htmlWindow) {
        htmlWindow->CopySelection();
    }
}

// a message the browser sends back to its owner would come here again
static bool gPassingUIMsg = false;

// The flag is shared by all models: while one host handles a message, a nested call on another
// model returns 0 too.
LRESULT ChmModel::PassUIMsg(UINT msg, WPARAM wp, LPARAM lp) {
    if (!htmlWindow || gPassingUIMsg) {
        return 0;
    }
    gPassingUIMsg = true;
    LRESULT res = htmlWindow->SendMsg(msg, wp, lp);
    gPassingUIMsg = false;
    return res;
}

// --- pages and destinations

int ChmModel::PageNoOfUrl(const char* url) {
    if (!url) {
        return 0;
    }
    // Uses the same reduction as the builder, so URLs compare in the form in which pages were
    // stored. The builder's map is gone after loading, hence the search through the list; index 0
    // becomes page 1, and a miss becomes 0.
    char* plain = url::GetFullPathTemp(url);
    int idx = pages.Find(StrSpan(plain));
    return idx < 0 ? 0 : idx + 1;
}

// The caller owns the result and deletes it. A document page becomes a scroll-to destination, the
// only kind HandleLink follows.
IPageDestination* ChmModel::NewDestination(const char* url, int pageNo) {
    IPageDestination* dest = nullptr;
    if (IsExternalUrl(url)) {
        dest = new PageDestinationURL(url);
    } else {
        auto* d = new PageDestination();
        d->kind = kindDestinationScrollTo;
        d->name = str::Dup(url);
        dest = d;
    }
    dest->pageNo = pageNo;
    dest->rect = kNoPosition;
    ReportIf(!dest->kind);
    return dest;
}

bool ChmModel::DisplayPage(const char* url) {
    if (!url) {
        return false;
    }
    if (IsExternalUrl(url)) {
        // The destination is deleted as soon as GotoLink returns, so the callback must not keep
        // the pointer. The current page number is left alone.
        IPageDestination* dest = NewDestination(url, 0);
        cb->GotoLink(dest);
        delete dest;
        return true;
    }
    if (!htmlWindow) {
        // nothing shows the page, so the current page stays
        return false;
    }
    int pageNo = PageNoOfUrl(url);
    // A URL outside the list is still shown below, but the current page number stays and the
    // result is false.
    if (pageNo > 0) {
        currentPageNo = pageNo;
    }
    const char* path = url;
    // The browser gets a path without these prefixes: "..\/a.htm" and "/a.htm" both become
    // "a.htm".
    if (str::StartsWith(path, "..\\")) {
        path += 3;
    }
    if (*path == '/') {
        path++;
    }
    htmlWindow->NavigateToDataUrl(path);
    return pageNo > 0;
}

const char* ChmModel::FilePath() {
    return fileName;
}

const char* ChmModel::DefaultFileExt() {
    return ".chm";
}

int ChmModel::PageCount() {
    return pages.Size();
}

char* ChmModel::GetProperty(DocumentProperty prop) {
    return doc->GetProperty(prop);
}

int ChmModel::CurrentPageNo() {
    return currentPageNo;
}

void ChmModel::GoToPage(int pageNo, bool) {
    // the browser keeps the history: there is no navigation point to add
    if (ReportIf(!ValidPageNo(pageNo))) {
        return;
    }
    DisplayPage(pages.At(pageNo - 1));
}

bool ChmModel::CanNavigate(int dir) {
    if (!htmlWindow) {
        return false;
    }
    return dir < 0 ? htmlWindow->CanGoBack() : htmlWindow->CanGoForward();
}

// Goes at most |dir| steps and stops early where the history ends: -3 with two earlier pages goes
// back twice. CanNavigate is also what keeps the loops from using a null host, and 0 does nothing.
void ChmModel::Navigate(int dir) {
    for (; dir < 0 && CanNavigate(dir); dir++) {
        htmlWindow->GoBack();
    }
    for (; dir > 0 && CanNavigate(dir); dir--) {
        htmlWindow->GoForward();
    }
}

void ChmModel::SetDisplayMode(DisplayMode, bool) {
}

DisplayMode ChmModel::GetDisplayMode() {
    return DisplayMode::SinglePage;
}

void ChmModel::SetPresentationMode(bool) {
}

void ChmModel::SetViewPortSize(Size) {
}

// Destinations made by this model carry no position, so nothing here should ask for scrolling; a
// call is reported.
void ChmModel::ScrollTo(int, RectF, float) {
    ReportIf(true);
}

// --- zoom

void ChmModel::SetZoomVirtual(float zoom, Point*) {
    // Positive values are clamped to the allowed range; zero and negative ones have no meaning for
    // the browser host here and become 100.
    if (zoom > 0) {
        zoom = std::clamp(zoom, kZoomMin, kZoomMax);
    }
    if (zoom <= 0 || !IsValidZoom(zoom)) {
        zoom = 100;
    }
    if (htmlWindow) {
        htmlWindow->SetZoomPercent(zoom);
    }
    // Kept even without a host, so that a zoom set early takes effect once the first listed page
    // has loaded.
    initZoom = zoom;
}

float ChmModel::GetZoomVirtual(bool) {
    if (!htmlWindow) {
        return 100;
    }
    return (float)(int)htmlWindow->GetZoomPercent();
}

// Returns the next zoom from the current one in the direction of towardsLevel, either by a
// percentage from the settings or along a list of levels.
float ChmModel::GetNextZoomStep(float towardsLevel) {
    float current = GetZoomVirtual(false);
    GlobalPrefs* prefs = ViewSettings();
    if (prefs->ZoomIncrement > 1) {
        float factor = 1 + prefs->ZoomIncrement / 100;
        // The step never passes towardsLevel at this point. With a factor of 1.1, 100 goes to 110
        // towards 400, and to about 90.9 towards 50.
        float next = towardsLevel > current ? std::min(towardsLevel, current * factor)
                                            : std::max(towardsLevel, current / factor);
        // Zoom is read back in whole percents, so a smaller step would be lost: 8 times 1.1 is
        // 8.8, which reads as 8 again. Adding one gives 9.8, and zooming in moves on.
        if ((int)next == (int)current) {
            next += 1;
        }
        return next;
    }
    const float* levels = kDefaultZoomLevels;
    size_t nLevels = dimof(kDefaultZoomLevels);
    if (prefs->ZoomLevels && prefs->ZoomLevels->Size() > 0) {
        levels = prefs->ZoomLevels->begin();
        nLevels = prefs->ZoomLevels->Size();
    }
    // the browser zooms in whole percents
    int c = (int)current;
    if (towardsLevel > c) {
        // Relies on the levels being in rising order. Both sides are compared as whole percents:
        // at 12, a level of 12.5 counts as 12 and is passed over, otherwise the zoom would stick
        // there.
        for (size_t i = 0; i < nLevels; i++) {
            if ((int)levels[i] > c) {
                return (float)(int)levels[i];
            }
        }
    } else if (towardsLevel < c) {
        for (size_t i = nLevels; i > 0; i--) {
            if ((int)levels[i - 1] < c) {
                return (float)(int)levels[i - 1];
            }
        }
    }
    // Reached when no level lies beyond the current zoom in that direction, or when the target
    // equals it.
    return (float)(int)towardsLevel;
}

// --- outline, named destinations, state

TocTree* ChmModel::GetToc() {
    // The tree is built once and then reused; without entries the result is null.
    if (tocTree || tocTrace.Size() == 0) {
        return tocTree;
    }
    auto* root = new TocItem(nullptr, nullptr, 0);
    // the latest item of each open level, so that appending stays cheap
    SmallArray<TocItem*> levels;
    int id = 0;
    for (ChmTocTraceItem& ti : tocTrace) {
        ReportIf(ti.level < 1);
        auto* item = new TocItem(nullptr, ti.title, ti.pageNo);
        item->id = ++id;
        item->dest = NewDestination(ti.url, ti.pageNo);
        // The size of levels is the depth of the previous entry in the tree, which can be less
        // than its stated level. The first entry goes under the root whatever its level. For
        // levels 1, 3, 2 the second entry becomes a child of the first at depth 2, and the third
        // its sibling.
        if (levels.Size() == 0) {
            root->child = item;
        } else if (ti.level > levels.Isize()) {
            // the first child of the entry before it
            (*levels.Last())->child = item;
        } else {
            // Closes the deeper levels. The lower bound of 1 keeps one entry, so Last() is valid
            // even for a level below 1.
            while (levels.Isize() > std::max(ti.level, 1)) {
                levels.Pop();
            }
            (*levels.Last())->next = item;
            // The new item takes the place of its elder sibling as the latest of this level.
            levels.Pop();
        }
        levels.Append(item);
    }
    // The loop sets only child and next links, so the parents are filled in afterwards in one
    // pass.
    SetTocTreeParents(root);
    tocTree = new TocTree(root);
    return tocTree;
}

// Tries three meanings in turn: a page of the list, any other item stored in the file, then a
// numeric topic ID. The caller owns the result; null means none of them fits.
IPageDestination* ChmModel::GetNamedDest(const char* name) {
    if (!name) {
        return nullptr;
    }
    char* plain = url::GetFullPathTemp(name);
    int pageNo = PageNoOfUrl(plain);
    if (pageNo > 0) {
        return NewDestination(plain, pageNo);
    }
    if (doc->HasData(plain)) {
        // The item exists but has no number of its own, so page 1 stands in; the URL in the
        // destination still names the real target.
        return NewDestination(plain, 1);
    }
    // An empty name is no number, and one character other than a digit, as in "12a", rules the ID
    // lookup out.
    bool isNumber = *name != 0;
    for (const char* s = name; *s; s++) {
        isNumber = isNumber && str::IsDigit(*s);
    }
    if (!isNumber) {
        return nullptr;
    }
    char* topicPath = doc->ResolveTopicID((uint32_t)strtoul(name, nullptr, 10));
    IPageDestination* dest = nullptr;
    if (topicPath && doc->HasData(topicPath)) {
        pageNo = PageNoOfUrl(topicPath);
        dest = NewDestination(topicPath, pageNo > 0 ? pageNo : 1);
    }
    str::Free(topicPath);
    return dest;
}

void ChmModel::GetDisplayState(FileState* fs) {
    // A stored path that differs only in case is kept as it is.
    if (!fs->FilePath || !str::EqI(fs->FilePath, fileName)) {
        fs->SetFilePath(fileName);
    }
    fs->UseDefaultState = !ViewSettings()->RememberStatePerDocument;
    str::ReplaceWithCopy(&fs->DisplayMode, DisplayModeToString(DisplayMode::SinglePage));
    ZoomToString(&fs->Zoom, GetZoomVirtual(false), fs);
    fs->PageNo = currentPageNo;
    fs->ScrollPos = SettingsPointF{0, 0};
}

void ChmModel::CreateThumbnail(Size size, OnBitmapRendered* onRendered) {
    // The task opens the file for itself, so it doesn't depend on this model staying alive.
    StartChmThumbnailTask(fileName, size, onRendered);
}

// Only in-document pages are followed here; every other kind goes to the
// window's link handler, which decides what may be launched.
bool ChmModel::HandleLink(IPageDestination* dest, ILinkHandler*) {
    if (!dest || dest->GetKind() != kindDestinationScrollTo) {
        logf("ChmModel::HandleLink: unsupported kind '%s'\n", dest && dest->GetKind() ? dest->GetKind() : "(null)");
        return false;
    }
    if (!DisplayPage(dest->GetName())) {
        GoToPage(dest->pageNo, false);
    }
    return true;
}

ChmModel* ChmModel::AsChm() {
    return this;
}

// --- browser callbacks

void ChmModel::OnDocumentComplete(const char* url) {
    if (!url || IsBlankUrl(url)) {
        return;
    }
    if (*url == '/') {
        url++;
    }
    // Navigate doesn't touch the current page number; going back or forward updates it here, when
    // the page reports completion. A page outside the list changes neither number nor zoom and
    // notifies nobody.
    int pageNo = PageNoOfUrl(url);
    if (pageNo == 0) {
        return;
    }
    currentPageNo = pageNo;
    if (IsValidZoom(initZoom)) {
        SetZoomVirtual(initZoom, nullptr);
        // Must follow SetZoomVirtual, which stores the zoom in initZoom again. Clearing it means
        // that later pages don't reset the zoom until a new one is set.
        initZoom = kInvalidZoom;
    }
    cb->PageNoChanged(this, pageNo);
}

// True lets the browser navigate by itself. Anything meant for a new window, and any scheme not
// loaded in place, is stopped with false and passed to GotoLink unless it is refused.
bool ChmModel::OnBeforeNavigate(const char* url, bool newWindow) {
    cb->FocusFrame(false);
    InPlaceNavigation kind = ClassifyInPlaceNavigation(url);
    if (!newWindow && kind == InPlaceNavigation::Allow) {
        return true;
    }
    if (!url) {
        return false;
    }
    if (kind == InPlaceNavigation::Refuse) {
        logf("ChmModel::OnBeforeNavigate: refused '%s'\n", url);
        return false;
    }
    // a page of this document, or a link the window's link handler
    // launches or not
    IPageDestination* dest = nullptr;
    if (url::IsAbsolute(url)) {
        dest = new PageDestinationURL(url);
        dest->rect = kNoPosition;
    } else {
        int pageNo = PageNoOfUrl(url);
        // An unlisted page gets number 1, as in GetNamedDest, while its URL is kept.
        dest = NewDestination(url, pageNo > 0 ? pageNo : 1);
    }
    cb->GotoLink(dest);
    delete dest;
    return false;
}

void ChmModel::OnLButtonDown() {
    cb->FocusFrame(true);
}

void ChmModel::DownloadData(const char* url, const ByteSlice& data) {
    cb->SaveDownload(url, data);
}

// The returned slice points into the cache: the caller must not free it, and it stays valid until
// the model is destroyed. An empty slice means there is no data.
ByteSlice ChmModel::GetDataForUrl(const char* url) {
    ScopedCritSec lock(&docAccess);
    // The destructor clears doc under the same lock, so a request that gets the lock afterwards
    // finds null.
    if (!url || !doc) {
        return {};
    }
    char* plain = url::GetFullPathTemp(url);
    for (ChmCachedData& e : urlDataCache) {
        if (str::Eq(e.url, plain)) {
            return ByteSlice(e.data, e.size);
        }
    }
    ByteSlice data = doc->GetData(plain);
    // Misses are not cached; the same URL is looked up in the file again next time.
    if (!data.d) {
        return {};
    }
    // The entry takes over the buffer, which the destructor releases with free.
    ChmCachedData entry;
    entry.url = str::Dup(&pool, plain);
    entry.data = data.d;
    entry.size = data.size;
    urlDataCache.Append(entry);
    return data;
}
