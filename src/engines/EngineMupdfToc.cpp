// EngineMupdf: the outline tree (with the embedded files after it) and
// named destinations.
#include "engines/EngineMupdf.h"

#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"

// A hostile outline may be deep or long; MuPDF breaks its cycles but not
// its size. Items past these bounds are left out.
constexpr int kMaxTocDepth = 64;
constexpr int kMaxTocItems = 100000;

char* CleanDocumentTextTemp(const char* s) {
    WCHAR* ws = s ? ToWStrTemp(s) : nullptr;
    if (!ws) {
        return (char*)"";
    }
    for (WCHAR* c = ws; *c; c++) {
        if (*c == 0xFFFD) {
            *c = 0;
            break;
        }
        if (*c < 0x20) {
            *c = ' ';
        }
    }
    str::NormalizeWhitespaceInPlace(ws);
    char* res = ToUtf8Temp(ws);
    return res ? res : (char*)"";
}

namespace {

// what a list of outline items holds
enum class TocSource {
    Outline,
    // files of the EmbeddedFiles tree: page.page is the file's position
    Attachments,
    // files of annotations: page.page is the object number of the stream
    AnnotationFiles,
};

struct TocBuilder {
    fz_context* ctx;
    EngineMupdf* engine;
    TocSource source;
    int counter = 0;
};

// the file path and the position stay apart: a ":N" suffix on a path
// means an object number when a document is opened
IPageDestination* NewAttachmentDestination(const char* filePath, fz_outline* item) {
    auto dest = new PageDestination();
    dest->kind = kindDestinationLaunchAttachment;
    dest->pageNo = item->page.page;
    dest->value = str::Dup(filePath);
    dest->name = str::Dup(item->title);
    return dest;
}

// the file's stream is named as the document's path and ":N", which opens
// it as a document of its own and reads its bytes
IPageDestination* NewEmbeddedFileDestination(const char* filePath, fz_outline* item) {
    auto dest = new PageDestination();
    dest->kind = kindDestinationLaunchEmbedded;
    dest->pageNo = -1;
    dest->value = str::Format("%s:%d", filePath ? filePath : "", item->page.page);
    dest->name = str::Dup(item->title);
    return dest;
}

TocItem* NewTocItem(TocBuilder& b, TocItem* parent, fz_outline* item) {
    const char* title = CleanDocumentTextTemp(item->title);
    // a file is no place in the document: its row leads to no page
    int pageNo = 0;
    IPageDestination* dest = nullptr;
    switch (b.source) {
        case TocSource::Outline:
            pageNo = ResolveLinkPageNo(b.ctx, b.engine->_doc, item->uri, nullptr, nullptr);
            dest = NewPageDestinationMupdf(b.ctx, b.engine->_doc, nullptr, item);
            break;
        case TocSource::Attachments:
            dest = NewAttachmentDestination(b.engine->FilePath(), item);
            break;
        case TocSource::AnnotationFiles:
            dest = NewEmbeddedFileDestination(b.engine->FilePath(), item);
            break;
    }
    auto res = new TocItem(parent, title, pageNo);
    res->dest = dest;
    res->isOpenDefault = item->is_open;
    res->id = ++b.counter;
    res->fontFlags = 0;
    ReportIf(b.source == TocSource::Outline && !res->PageNumbersMatch());
    return res;
}

// recursive over children only, bounded by kMaxTocDepth
TocItem* BuildTocItems(TocBuilder& b, TocItem* parent, fz_outline* first, int depth) {
    TocItem* head = nullptr;
    TocItem* last = nullptr;
    for (fz_outline* item = first; item && b.counter < kMaxTocItems; item = item->next) {
        TocItem* ti = NewTocItem(b, parent, item);
        if (item->down && depth < kMaxTocDepth) {
            ti->child = BuildTocItems(b, ti, item->down, depth + 1);
        }
        if (!head) {
            head = ti;
        } else {
            last->next = ti;
        }
        last = ti;
    }
    return head;
}

} // namespace

TocTree* EngineMupdf::GetToc() {
    if (tocTree) {
        return tocTree;
    }
    // not built from a part of the items: the outline comes with the rest
    if (restOfDocumentPending || (!outline && !attachments && !annotationFiles)) {
        return nullptr;
    }
    fz_context* fctx = CtxForCurrentThread();
    if (!fctx) {
        return nullptr;
    }
    EnterEngineLock(docLock);
    BuildTocTree(fctx);
    LeaveCriticalSection(docLock);
    return tocTree;
}

void EngineMupdf::BuildTocTree(fz_context* fctx) {
    if (tocTree) {
        // built by another thread while this one waited for the document
        return;
    }
    TocBuilder b{fctx, this, TocSource::Outline};
    TocItem* items = BuildTocItems(b, nullptr, outline, 1);
    // the files come after the outline, those of the name tree first
    fz_outline* fileLists[] = {attachments, annotationFiles};
    TocSource fileSources[] = {TocSource::Attachments, TocSource::AnnotationFiles};
    for (int i = 0; i < (int)dimof(fileLists); i++) {
        b.source = fileSources[i];
        TocItem* files = BuildTocItems(b, nullptr, fileLists[i], 1);
        if (items && files) {
            items->AddSiblingAtEnd(files);
        } else if (files) {
            items = files;
        }
    }
    if (items) {
        auto root = new TocItem(nullptr, nullptr, 0);
        root->color = kTocColorNone;
        root->child = items;
        SetTocTreeParents(root);
        tocTree = new TocTree(root);
    }
}

IPageDestination* EngineMupdf::GetNamedDest(const char* name) {
    fz_context* fctx = CtxForCurrentThread();
    if (!pdfdoc || !fctx || !name) {
        return nullptr;
    }
    LinkPlace place;
    EnterEngineLock(docLock);
    int pageNo = ResolveLinkPlace(fctx, _doc, str::FormatTemp("#nameddest=%s", name), &place);
    LeaveCriticalSection(docLock);
    if (pageNo < 1) {
        return nullptr;
    }
    // the place without its zoom: a name asked for keeps the reader's zoom
    return NewScrollToDestination(pageNo, place.rect, 0.f, nullptr);
}

IPageDestination* EngineMupdf::GetRemoteDest(const char* fragment) {
    fz_context* fctx = CtxForCurrentThread();
    if (!pdfdoc || !fctx || str::IsEmpty(fragment)) {
        return nullptr;
    }
    const char* uri = str::FormatTemp("#%s", fragment);
    fz_link_dest dest = fz_make_link_dest_none();
    int pageNo = -1;
    fz_var(pageNo);
    fz_var(dest);
    EnterEngineLock(docLock);
    fz_try(fctx) {
        dest = fz_resolve_link_dest(fctx, _doc, uri);
        pageNo = fz_page_number_from_location(fctx, _doc, dest.loc);
        if (pageNo >= 0) {
            // a link from another document cannot know this one's pages
            PdfDestToViewUnits(fctx, pdfdoc, &dest);
        }
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        logf("EngineMupdf::GetRemoteDest: '%s' names no place\n", fragment);
        pageNo = -1;
    }
    LeaveCriticalSection(docLock);
    if (pageNo < 0) {
        return nullptr;
    }
    LinkPlace place = PlaceOfLinkDest(dest);
    return NewScrollToDestination(pageNo + 1, place.rect, place.zoom, nullptr);
}
