// Which engine opens a file, and the entry points that open one.
#include "engines/EngineCreate.h"

#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "base/Archive.h"
#include "base/Clamp.h"
#include "base/ComStream.h"
#include "base/Dpi.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "engines/EngineCbx.h"
#include "engines/EngineImages.h"
#include "engines/EngineMupdf.h"
#include "engines/EnginePs.h"

// the name MuPDF picks its FictionBook reader by
static const char* kFb2NameHint = "foo.fb2";
// A zipped FictionBook larger than this is refused unread. Real books,
// pictures and all, stay well below; a zip bomb of zeros above it would
// take gigabytes and minutes of parsing on the loading thread.
constexpr i64 kMaxZippedBookSize = 64LL * 1024 * 1024;
// below this the system DPI is not believable
constexpr int kMinBelievableDpi = 70;

// Kinds offered to MuPDF. The list serves both IsSupportedFileType and the dispatch in
// CreateEngineForKind, so a kind added here is both reported as supported and opened, unless an
// earlier branch there claims it.
static const Kind gMupdfEngineKinds[] = {
    kindFilePDF, kindFileEpub, kindFileFb2, kindFileFb2z, kindFileHTML,
    kindFileSvg, kindFileXPS,  kindFileTxt, kindFilePalmDoc,
};

// Turns a requested quality into a definite one within the fast to high range. The "from settings"
// value is resolved on the main thread; on another thread it gives the standard quality, so a
// background loader that should follow the user's choice has to be handed an already resolved
// value.
int ResolveRenderQuality(int renderQuality) {
    if (renderQuality != kRenderQualityFromSettings) {
        return Clamp(renderQuality, kRenderQualityFast, kRenderQualityHigh);
    }
    // the UI thread is the only one that replaces the settings record
    if (!IsMainThread() || !gGlobalPrefs) {
        return kRenderQualityStandard;
    }
    return Clamp(gGlobalPrefs->RenderQuality, kRenderQualityFast, kRenderQualityHigh);
}

bool IsMupdfEngineSupportedFileType(Kind kind) {
    return kind && FindKindInArray(gMupdfEngineKinds, (int)dimof(gMupdfEngineKinds), kind) >= 0;
}

bool IsSupportedFileType(Kind kind) {
    if (!kind) {
        return false;
    }
    return IsMupdfEngineSupportedFileType(kind) || IsEngineImageSupportedFileType(kind) ||
           IsEngineCbxSupportedFileType(kind) || IsEnginePsSupportedFileType(kind);
}

// ".ps.gz" has no kind of its own: by its last extension it is unknown
static Kind KindFromName(const char* path) {
    Kind kind = GuessFileTypeFromName(path);
    if (!kind && str::EndsWithI(path, ".ps.gz")) {
        kind = kindFilePS;
    }
    return kind;
}

// The first matching branch wins, so a kind that two engines accept goes to the one tested
// earlier. Null stands both for a kind without an engine and for an engine that failed to open the
// file; CreateEngineFromFile treats the two alike. Of these engines, MuPDF is the one given the
// password UI.
static EngineBase* CreateEngineForKind(Kind kind, const char* path, PasswordUI* pwdUI) {
    if (!kind) {
        return nullptr;
    }
    int dpi = DpiGetRounded(nullptr);
    if (kind == kindFilePDF) {
        return CreateEngineMupdfFromFile(path, kind, dpi, pwdUI);
    }
    if (IsEngineImageSupportedFileType(kind)) {
        return CreateEngineImageFromFile(path);
    }
    if (kind == kindDirectory) {
        return CreateEngineImageDirFromDir(path);
    }
    if (IsEngineCbxSupportedFileType(kind)) {
        return CreateEngineCbxFromFile(path);
    }
    if (kind == kindFilePS) {
        return CreateEnginePsFromFile(path);
    }
    if (IsMupdfEngineSupportedFileType(kind)) {
        return CreateEngineMupdfFromFile(path, kind, dpi, pwdUI);
    }
    return nullptr;
}

// Trusts the caller's kind: unlike CreateEngineFromFile, it makes no second attempt based on the
// content.
EngineBase* CreateEngineFromKind(Kind kind, const char* path, PasswordUI* pwdUI, int renderQuality) {
    EngineBase* engine = CreateEngineForKind(kind, path, pwdUI);
    if (engine) {
        engine->renderQuality = ResolveRenderQuality(renderQuality);
    }
    return engine;
}

// Tries the kind from the name, then the one from the content. A PDF saved as "book.cbz" first
// goes to the comic engine, which finds no archive and returns null; the content then says PDF and
// MuPDF opens it.
EngineBase* CreateEngineFromFile(const char* path, PasswordUI* pwdUI, int renderQuality) {
    ReportIf(!path);
    if (!path) {
        return nullptr;
    }
    Kind kind = KindFromName(path);
    EngineBase* engine = CreateEngineForKind(kind, path, pwdUI);
    if (!engine) {
        // a file is offered to the engine of its content only when the
        // engine of its name cannot open it
        Kind kind2 = GuessFileTypeFromFile(path);
        // The same kind would pick the same engine and fail again, perhaps asking for a password
        // twice. This also covers a file that neither name nor content identifies, where both are
        // null.
        if (kind2 == kind) {
            return nullptr;
        }
        engine = CreateEngineForKind(kind2, path, pwdUI);
        if (!engine) {
            return nullptr;
        }
    }
    engine->renderQuality = ResolveRenderQuality(renderQuality);
    return engine;
}

// an archive holding exactly one FictionBook file
static EngineBase* CreateEngineFromFb2z(const char* path, int dpi, PasswordUI* pwdUI) {
    MultiFormatArchive* archive = OpenZipArchive(path, true);
    if (!archive) {
        return nullptr;
    }
    EngineMupdf* engine = nullptr;
    const auto& entries = archive->GetFileInfos();
    // The size is checked before unpacking, so a refused book costs no memory for its contents.
    // The limit is 67108864 bytes, and a book of exactly that size is still accepted.
    if (entries.Size() == 1 && entries[0]->fileSizeUncompressed > kMaxZippedBookSize) {
        logf("CreateEngineFromFb2z: a book of %lld bytes is too large\n", (long long)entries[0]->fileSizeUncompressed);
    } else if (entries.Size() == 1) {
        ByteSlice data = archive->GetFileDataById(0);
        IStream* stream = CreateStreamFromData(data);
        free(data.d);
        if (stream) {
            engine = new EngineMupdf();
            engine->displayDPI = dpi;
            if (engine->LoadFromStream(stream, kFb2NameHint, pwdUI)) {
                // The engine was loaded from a stream and knows no file, so the path of the zip is
                // set by hand.
                engine->SetFilePath(path);
            } else {
                engine->Release();
                engine = nullptr;
            }
            // Drops the reference from creating the stream, whether or not loading worked.
            stream->Release();
        }
    }
    delete archive;
    return engine;
}

// The DPI is corrected before any engine is made, so the zipped FictionBook path gets the
// corrected value as well: 0 or 69 becomes 96, while 70 is kept.
EngineBase* CreateEngineMupdfFromFile(const char* path, Kind kind, int dpi, PasswordUI* pwdUI) {
    if (str::IsEmpty(path)) {
        return nullptr;
    }
    if (dpi < kMinBelievableDpi) {
        dpi = 96;
    }
    if (kind == kindFileFb2z) {
        return CreateEngineFromFb2z(path, dpi, pwdUI);
    }
    auto engine = new EngineMupdf();
    engine->displayDPI = dpi;
    if (!engine->Load(path, pwdUI)) {
        engine->Release();
        return nullptr;
    }
    // a PDF named "X.PDF" or "x.pdf:12" still reports ".pdf"
    const char* ext = GetExtForKind(kind);
    if (ext) {
        str::ReplaceWithCopy(&engine->defaultExt, ext);
    }
    return engine;
}

// The stream has no name or kind, so the hint is passed on to the loader. displayDPI is left at
// the engine's default, unlike in the file version. The caller keeps its own reference to the
// stream.
EngineBase* CreateEngineMupdfFromStream(IStream* stream, const char* nameHint, PasswordUI* pwdUI) {
    if (!stream) {
        return nullptr;
    }
    auto engine = new EngineMupdf();
    if (!engine->LoadFromStream(stream, nameHint, pwdUI)) {
        engine->Release();
        return nullptr;
    }
    return engine;
}

EngineBase* CreateEngineMupdfFromData(const ByteSlice& data, const char* nameHint, PasswordUI* pwdUI) {
    IStream* stream = CreateStreamFromData(data);
    if (!stream) {
        return nullptr;
    }
    EngineBase* engine = CreateEngineMupdfFromStream(stream, nameHint, pwdUI);
    // The local reference goes away on success and on failure alike; an engine that still reads
    // from the stream depends on its own.
    stream->Release();
    return engine;
}

// The kind field is what makes the cast valid, so an engine of another class must not carry
// kindEngineMupdf. Null is accepted and returned, which lets the annotation functions below take
// any engine, or none, without checks of their own.
EngineMupdf* AsEngineMupdf(EngineBase* engine) {
    if (!engine || engine->kind != kindEngineMupdf) {
        return nullptr;
    }
    return (EngineMupdf*)engine;
}

// Being a MuPDF engine is not enough: an EPUB is opened by one too, but annotations need a PDF
// document behind it. Without permission for disk access the answer is false even for a PDF.
bool EngineSupportsAnnotations(EngineBase* engine) {
    if (!engine || !HasPermission(Perm::DiskAccess)) {
        return false;
    }
    EngineMupdf* e = AsEngineMupdf(engine);
    return e && e->pdfdoc != nullptr;
}

bool EngineHasUnsavedAnnotations(EngineBase* engine) {
    EngineMupdf* e = AsEngineMupdf(engine);
    return e && e->HasUnsavedAnnotations();
}

Annotation* EngineGetAnnotationAtPos(EngineBase* engine, int pageNo, PointF pt, Annotation* preferred) {
    EngineMupdf* e = AsEngineMupdf(engine);
    return e ? e->GetAnnotationAtPos(pageNo, pt, preferred) : nullptr;
}

// False can mean that the engine is not MuPDF or that the copy was not made, so a caller that
// retries should first know which engine it has.
bool EngineTryCopyPageAnnotations(EngineBase* engine, int pageNo, SmallArray<Annotation*>& out, LookupWait wait) {
    EngineMupdf* e = AsEngineMupdf(engine);
    return e && e->TryCopyPageAnnotations(pageNo, out, wait);
}

// The counter is read atomically, so this call takes no lock. Other engines report a constant 0,
// which a caller comparing versions sees as no change.
u32 EngineAnnotationListsVersion(EngineBase* engine) {
    EngineMupdf* e = AsEngineMupdf(engine);
    return e ? e->annotationListsVersion.load() : 0;
}

// True says that the engine was asked, even if the page list turns out empty; false says that it
// is no MuPDF engine and annotations was left untouched.
bool EngineGetAnnotations(EngineBase* engine, SmallArray<Annotation*>& annotations) {
    EngineMupdf* e = AsEngineMupdf(engine);
    if (!e) {
        return false;
    }
    e->GetAnnotations(annotations);
    return true;
}

EngineBase* CreateEngineDjVuFromStream(IStream*) {
    return nullptr;
}

EngineBase* CreateEngineEpubFromStream(IStream*) {
    return nullptr;
}

EngineBase* CreateEngineFb2FromStream(IStream*) {
    return nullptr;
}

EngineBase* CreateEngineMobiFromStream(IStream*) {
    return nullptr;
}
