// EngineMupdf: the outline tree (with the embedded files after it), named
// destinations and the embedded files themselves.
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

struct TocBuilder {
    fz_context* ctx;
    EngineMupdf* engine;
    bool isAttachment;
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

TocItem* NewTocItem(TocBuilder& b, TocItem* parent, fz_outline* item) {
    const char* title = CleanDocumentTextTemp(item->title);
    int pageNo = b.isAttachment ? item->page.page : ResolveLinkPageNo(b.ctx, b.engine->_doc, item->uri, nullptr, nullptr);
    IPageDestination* dest = nullptr;
    if (b.isAttachment) {
        dest = NewAttachmentDestination(b.engine->FilePath(), item);
    } else {
        dest = NewPageDestinationMupdf(b.ctx, b.engine->_doc, nullptr, item);
    }
    auto res = new TocItem(parent, title, pageNo);
    res->dest = dest;
    res->isOpenDefault = item->is_open;
    res->id = ++b.counter;
    res->fontFlags = 0;
    ReportIf(!b.isAttachment && !res->PageNumbersMatch());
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
    if (!outline && !attachments) {
        return nullptr;
    }
    fz_context* fctx = CtxForCurrentThread();
    if (!fctx) {
        return nullptr;
    }
    EnterCriticalSection(docLock);
    TocBuilder b{fctx, this, false};
    TocItem* items = BuildTocItems(b, nullptr, outline, 1);
    b.isAttachment = true;
    TocItem* att = BuildTocItems(b, nullptr, attachments, 1);
    if (items && att) {
        items->AddSiblingAtEnd(att);
    } else if (att) {
        items = att;
    }
    if (items) {
        auto root = new TocItem(nullptr, nullptr, 0);
        root->color = kTocColorNone;
        root->child = items;
        SetTocTreeParents(root);
        tocTree = new TocTree(root);
    }
    LeaveCriticalSection(docLock);
    return tocTree;
}

IPageDestination* EngineMupdf::GetNamedDest(const char* name) {
    fz_context* fctx = CtxForCurrentThread();
    if (!pdfdoc || !fctx || !name) {
        return nullptr;
    }
    float x = 0, y = 0;
    EnterCriticalSection(docLock);
    int pageNo = ResolveLinkPageNo(fctx, _doc, str::FormatTemp("#nameddest=%s", name), &x, &y);
    LeaveCriticalSection(docLock);
    if (pageNo < 1) {
        return nullptr;
    }
    return NewScrollToDestination(pageNo, RectF(x, y, 0, 0), 0.f, nullptr);
}

fz_outline* PdfLoadAttachments(fz_context* ctx, pdf_document* doc, const char* filePath) {
    fz_outline* first = nullptr;
    fz_outline* last = nullptr;
    pdf_obj* tree = nullptr;
    fz_var(first);
    fz_var(last);
    fz_var(tree);
    fz_try(ctx) {
        tree = pdf_load_name_tree(ctx, doc, PDF_NAME(EmbeddedFiles));
        int n = pdf_dict_len(ctx, tree);
        for (int i = 0; i < n; i++) {
            pdf_filespec_params params{};
            pdf_get_filespec_params(ctx, pdf_dict_get_val(ctx, tree, i), &params);
            if (str::IsEmpty(params.filename) || params.size < 0) {
                continue;
            }
            fz_outline* item = fz_new_outline(ctx);
            item->title = fz_strdup(ctx, params.filename);
            item->uri = fz_strdup(ctx, params.filename);
            item->page.page = i + 1;
            if (last) {
                last->next = item;
            } else {
                first = item;
            }
            last = item;
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, tree);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        logf("PdfLoadAttachments() failed for '%s'\n", filePath ? filePath : "");
    }
    return first;
}

ByteSlice PdfLoadAttachment(fz_context* ctx, pdf_document* doc, int n) {
    ByteSlice res;
    pdf_obj* tree = nullptr;
    fz_buffer* buf = nullptr;
    fz_var(tree);
    fz_var(buf);
    fz_try(ctx) {
        tree = pdf_load_name_tree(ctx, doc, PDF_NAME(EmbeddedFiles));
        if (n >= 1 && n <= pdf_dict_len(ctx, tree)) {
            buf = pdf_load_embedded_file_contents(ctx, pdf_dict_get_val(ctx, tree, n - 1));
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, tree);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        logf("PdfLoadAttachment() failed\n");
        fz_drop_buffer(ctx, buf);
        buf = nullptr;
    }
    if (buf) {
        res = CopyBufferToHeap(ctx, buf);
        fz_drop_buffer(ctx, buf);
    }
    return res;
}

ByteSlice EngineMupdfGetAttachment(EngineBase* engine, int n) {
    if (ReportIf(!engine || engine->kind != kindEngineMupdf)) {
        return {};
    }
    auto e = (EngineMupdf*)engine;
    fz_context* fctx = e->CtxForCurrentThread();
    if (!e->pdfdoc || !fctx) {
        return {};
    }
    EnterCriticalSection(e->docLock);
    ByteSlice res = PdfLoadAttachment(fctx, e->pdfdoc, n);
    LeaveCriticalSection(e->docLock);
    return res;
}
