// EngineMupdf: contexts, locks, lifecycle and Clone.
#include "engines/EngineMupdf.h"

#include "base/Atomic.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/RenderedBitmap.h"
#include "base/ScopedCritSec.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/ThreadPark.h"
#include "engines/DocumentKey.h"
#include "engines/MupdfAllocator.h"
#include "engines/PageListCache.h"
#include "engines/SystemFonts.h"

const char* gMupdfContextVersion = FZ_VERSION;

const char* MupdfVersion() {
    return FZ_VERSION;
}

namespace {

struct PerThreadContext {
    EngineMupdf* engine;
    fz_context* ctx;
    DWORD threadId;
};

// Every engine's contexts of other threads. Made on first use and kept for
// the process's life: engines are made and deleted on several threads (the
// UI, loading, render and release threads), and a list made with the first
// live engine and freed with the last could be freed under a new one.
struct PerThreadContexts {
    // guards list; taken alone, never with an engine lock held while MuPDF
    // clones or drops a context
    CRITICAL_SECTION lock;
    SmallArray<PerThreadContext> list;
    PerThreadContexts() {
        InitializeCriticalSection(&lock);
        RegisterParkBlockingLock(&lock);
    }
};

PerThreadContexts& ThreadContexts() {
    static PerThreadContexts contexts;
    return contexts;
}

int gLiveEngines = 0;
int gLoggedMissingSystemFont = 0;

void FzLock(void* user, int lock) {
    auto engine = (EngineMupdf*)user;
    EnterCriticalSection(&engine->fzLocks[lock]);
}

void FzUnlock(void* user, int lock) {
    auto engine = (EngineMupdf*)user;
    LeaveCriticalSection(&engine->fzLocks[lock]);
}

// MuPDF warns about every missing system font; the first says enough.
void FzLogMessage(void*, const char* msg) {
    if (str::Contains(msg, "generic error: couldn't find system font")) {
        if (AtomicIntExchange(&gLoggedMissingSystemFont, 1) != 0) {
            return;
        }
    }
    if (str::EndsWith(msg, "\n")) {
        logf("%s", msg);
    } else {
        logf("%s\n", msg);
    }
}

// Gives Clone's new engine the document key of this one, so the copy opens
// without asking the user again.
class PasswordUIFromKey : public PasswordUI {
  public:
    const u8* key;
    explicit PasswordUIFromKey(const u8* key) : key(key) {
    }
    char* GetPassword(const char*, const u8*, u8* decryptionKeyOut, bool* saveKeyOut) override {
        if (decryptionKeyOut) {
            memcpy(decryptionKeyOut, key, kDocumentKeySize);
        }
        *saveKeyOut = decryptionKeyOut != nullptr;
        return nullptr;
    }
};

void DeleteElements(SmallArray<IPageElement*>& els) {
    for (IPageElement* el : els) {
        delete el;
    }
    els.Reset();
}

} // namespace

EngineMupdf::EngineMupdf() {
    AtomicIntInc(&gLiveEngines);
    ThreadContexts();
    kind = kindEngineMupdf;
    defaultExt = str::Dup(".pdf");
    fileDPI = 72.f;
    for (CRITICAL_SECTION& cs : fzLocks) {
        InitializeCriticalSection(&cs);
    }
    InitializeCriticalSection(&pagesLock);
    InitializeCriticalSection(&boxLock);
    docLock = &fzLocks[0];
    pageLists = new PageListCache();
    fzLocksContext.user = this;
    fzLocksContext.lock = FzLock;
    fzLocksContext.unlock = FzUnlock;

    ctx = fz_new_context_imp(mupdfalloc::Context(), &fzLocksContext, kMupdfStoreSize, gMupdfContextVersion);
    if (!ctx) {
        // every load fails cleanly on a missing context
        logf("EngineMupdf: fz_new_context failed\n");
        return;
    }
    fz_set_warning_callback(ctx, FzLogMessage, nullptr);
    fz_set_error_callback(ctx, FzLogMessage, nullptr);
    InstallSystemFontCallbacks(ctx);
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
}

fz_context* EngineMupdf::CtxForCurrentThread() {
    if (!ctx) {
        return nullptr;
    }
    DWORD threadId = GetCurrentThreadId();
    PerThreadContexts& all = ThreadContexts();
    {
        ScopedCritSec lock(&all.lock);
        for (PerThreadContext& e : all.list) {
            if (e.engine == this && e.threadId == threadId) {
                return e.ctx;
            }
        }
    }
    fz_context* threadCtx = fz_clone_context(ctx);
    if (!threadCtx) {
        logf("EngineMupdf::CtxForCurrentThread: fz_clone_context failed\n");
        return nullptr;
    }
    ScopedCritSec lock(&all.lock);
    all.list.Append({this, threadCtx, threadId});
    return threadCtx;
}

void EngineMupdfDropThreadContext(EngineBase* engine) {
    if (!engine || engine->kind != kindEngineMupdf) {
        return;
    }
    auto* e = (EngineMupdf*)engine;
    fz_context* dropped = nullptr;
    DWORD threadId = GetCurrentThreadId();
    PerThreadContexts& all = ThreadContexts();
    {
        ScopedCritSec lock(&all.lock);
        for (int i = all.list.Isize() - 1; i >= 0; i--) {
            PerThreadContext* c = all.list.at(i);
            if (c->engine == e && c->threadId == threadId) {
                dropped = c->ctx;
                all.list.RemoveAtFast((size_t)i);
                break;
            }
        }
    }
    if (dropped) {
        fz_drop_context(dropped);
    }
}

int EngineMupdfThreadContextCountForTests(EngineBase* engine) {
    auto* e = (EngineMupdf*)engine;
    DWORD threadId = GetCurrentThreadId();
    int n = 0;
    PerThreadContexts& all = ThreadContexts();
    ScopedCritSec lock(&all.lock);
    for (PerThreadContext& c : all.list) {
        n += c.engine == e && c.threadId == threadId ? 1 : 0;
    }
    return n;
}

EngineMupdf::~EngineMupdf() {
    EnterCriticalSection(&pagesLock);

    SmallArray<fz_context*> threadContexts;
    PerThreadContexts& all = ThreadContexts();
    EnterCriticalSection(&all.lock);
    for (int i = all.list.Isize() - 1; i >= 0; i--) {
        if (all.list.at(i)->engine == this) {
            threadContexts.Append(all.list.at(i)->ctx);
            all.list.RemoveAtFast((size_t)i);
        }
    }
    LeaveCriticalSection(&all.lock);
    for (fz_context* c : threadContexts) {
        fz_drop_context(c);
    }

    for (FzPageInfo* pi : pages) {
        if (!pi) {
            continue;
        }
        pi->firstText.Free();
        DeleteElements(pi->linkElements);
        DeleteElements(pi->commentElements);
        DeleteElements(pi->textLinkElements);
        for (FzImageInfo& img : pi->images) {
            delete img.element;
        }
        if (ctx) {
            fz_drop_link(ctx, pi->links);
            fz_drop_page(ctx, pi->page);
        }
        delete pi;
    }
    if (ctx) {
        pageLists->Clear(ctx);
        FreeDocumentStructure();
        fz_drop_outline(ctx, outline);
        fz_drop_document(ctx, _doc);
        fz_purge_glyph_cache(ctx);
        fz_drop_context(ctx);
    }

    delete pageLists;
    for (CRITICAL_SECTION& cs : fzLocks) {
        DeleteCriticalSection(&cs);
    }
    SecureZeroMemory(cryptKey, sizeof(cryptKey));
    LeaveCriticalSection(&pagesLock);
    DeleteCriticalSection(&pagesLock);
    DeleteCriticalSection(&boxLock);

    int n = AtomicIntDec(&gLiveEngines);
    ReportIf(n < 0);
    if (n == 0) {
        // no render is left to reuse the kept pixmap blocks and bitmaps
        mupdfalloc::Trim();
        FreePagedBitmapPool();
    }
}

// The copy opens the file again with a document of its own, with the key
// read when this one was opened: it never waits for, nor keeps waiting, a
// render of this document (the print command makes copies on the UI
// thread).
EngineBase* EngineMupdf::Clone() {
    if (!FilePath()) {
        return nullptr;
    }
    u8 key[kDocumentKeySize];
    bool hasKey = hasCryptKey;
    memcpy(key, cryptKey, sizeof(key));
    PasswordUIFromKey keyUI(key);
    auto clone = new EngineMupdf();
    if (!clone->Load(FilePath(), hasKey ? &keyUI : nullptr)) {
        clone->Release();
        return nullptr;
    }
    clone->renderQuality = renderQuality;
    if (!decryptionKey && hasKey) {
        // the user did not ask to remember the key: the copy must not offer it
        str::FreePtr(&clone->decryptionKey);
    }
    SecureZeroMemory(key, sizeof(key));
    return clone;
}
