// EngineMupdf: opening documents from files, streams and memory, passwords
// and remembered keys, plain text, page boxes.
#include "engines/EngineMupdf.h"

#include <objidl.h>

#include <algorithm>

#include "core/GlobalPrefs.h"
#include "base/DynamicFunctions.h"
#include "base/File.h"
#include "base/FileKinds.h"
#include "base/Log.h"
#include "base/Timing.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "engines/DocumentKey.h"
#include "engines/EbookText.h"
#include "engines/EpubSpine.h"
#include "engines/Fb2Titles.h"
#include "engines/MupdfFileStream.h"
#include "engines/PalmDoc.h"
#include "engines/PdfPageTreeWalk.h"

// the read buffer of a stream over an IStream
constexpr int kIStreamBufSize = 4096;
// MuPDF streams address at most this many bytes
constexpr u64 kMaxIStreamPos = 0x80000000;
// bounds of the reader's font size and page size settings
constexpr float kMinReflowFontSize = 6.f;
constexpr float kMaxReflowFontSize = 30.f;
constexpr float kMinReflowPageSize = 100.f;
// the media box of pages that have none
static const fz_rect kDefaultPageBox = {0, 0, 612, 792};
// Unicode normalisation form KC (NormalizationKC)
constexpr int kNormalizationKC = 5;

static const char* kTextHtmlStart =
    "<html>\n    <head>\n<style>\n    body {\n        color: 0xff0000;\n    }\n    pre {\n        white-space: "
    "pre-wrap;\n    }\n</style>\n    </head>\n<body>\n    <pre>";
static const char* kTextHtmlEnd = "</pre>\n</body>\n</html>";

// MuPDF's HTML reader resolves character references twice (its HTML5
// parser, then once more as it takes the parsed text and attribute values
// over), so every "&" of a page made for it is escaped once more.
//
// Escapes markup characters so that MuPDF shows them literally: "a &lt; b"
// in a text file must not show as "a < b".
static char* TextToHtml(const char* text) {
    char* s = str::ReplaceTemp(text, "&", "&amp;amp;");
    s = s ? str::ReplaceTemp(s, ">", "&gt;") : nullptr;
    s = s ? str::ReplaceTemp(s, "<", "&lt;") : nullptr;
    if (!s) {
        return nullptr;
    }
    return str::Join(kTextHtmlStart, s, kTextHtmlEnd);
}

static char* TextFileToHtml(const char* path) {
    ByteSlice text = file::ReadFile(path);
    // MuPDF reads the page as UTF-8: text written as UTF-16 (its zero bytes
    // would end it) or in the system's code page is turned into UTF-8 first
    const char* utf8 = TextFileBytesToUtf8(path, (const char*)text.d, text.size);
    char* html = utf8 ? TextToHtml(utf8) : nullptr;
    free(text.d);
    return html;
}

// PalmDoc, TealDoc and Plucker databases become HTML that MuPDF lays out.
static char* PalmDocToHtml(const char* path) {
    PalmDoc* doc = PalmDoc::CreateFromFile(path);
    if (!doc) {
        return nullptr;
    }
    // the HTML escapes the book's text once: a "&lt;" written in the book
    // would show as "<" after MuPDF's second pass
    ByteSlice html = doc->GetHtmlData();
    char* copy = str::Dup((const char*)html.d, html.size);
    delete doc;
    char* res = copy ? str::Replace(nullptr, copy, "&", "&amp;") : nullptr;
    str::Free(copy);
    return res;
}

char* SplitObjectNumberSuffix(const char* path, int* objNo) {
    *objNo = -1;
    const char* colon = str::FindCharLast(path, ':');
    // "C:\..." has its colon at 1: not a suffix
    if (!colon || colon - path < 2 || !str::IsDigit(colon[1])) {
        return str::Dup(path);
    }
    const char* s = colon + 1;
    int n = 0;
    while (str::IsDigit(*s) && n < 100000000) {
        n = n * 10 + (*s - '0');
        s++;
    }
    if (ReportIf(*s != 0)) {
        return str::Dup(path);
    }
    *objNo = n;
    return str::Dup(path, (size_t)(colon - path));
}

// A stream over a new buffer of n bytes that fill writes (true when it
// wrote them all); null when it did not or MuPDF failed.
template <typename Fill>
static fz_stream* OpenFilledBufferStream(fz_context* ctx, size_t n, const Fill& fill) {
    fz_buffer* buf = nullptr;
    fz_stream* stm = nullptr;
    fz_var(buf);
    fz_var(stm);
    fz_try(ctx) {
        buf = fz_new_buffer(ctx, n);
        if (fill(buf->data)) {
            buf->len = n;
            stm = fz_open_buffer(ctx, buf);
        }
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        stm = nullptr;
    }
    return stm;
}

// a stream over a copy of the bytes
static fz_stream* OpenMemoryStream(fz_context* ctx, const u8* data, size_t n) {
    return OpenFilledBufferStream(ctx, n, [data, n](u8* dst) {
        memcpy(dst, data, n);
        return true;
    });
}

// A stream over the whole file, read straight into the buffer the stream
// reads from: no second copy of a file of many MB. Null when the file
// cannot be read whole (it changed size, say).
static fz_stream* OpenWholeFileStream(fz_context* ctx, const char* path, i64 size) {
    return OpenFilledBufferStream(
        ctx, (size_t)size, [path, size](u8* dst) { return file::ReadN(path, dst, (size_t)size) == (int)size; });
}

// Small files are read whole (the file is not kept open), large ones
// streamed from disk.
static fz_stream* OpenFileStream(fz_context* ctx, const char* path) {
    i64 size = file::GetSize(path);
    if (size > 0 && size <= kMaxFileSizeReadWhole) {
        fz_stream* stm = OpenWholeFileStream(ctx, path, size);
        if (stm) {
            return stm;
        }
    }
    return OpenSharedFileStream(ctx, path);
}

// Opens PDFs that carry other bytes before their "%PDF-" header.
static fz_stream* OpenStreamAtPdfHeader(fz_context* ctx, const char* path) {
    u8 start[kPdfHeaderSearchLen];
    if (file::ReadN(path, start, sizeof(start)) < kPdfHeaderSearchLen) {
        return nullptr;
    }
    int off = str::IndexOfInBytes(start, kPdfHeaderSearchLen, "%PDF-");
    if (off <= 0) {
        return nullptr;
    }
    ByteSlice d = file::ReadFile(path);
    fz_stream* stm = nullptr;
    if (d.size > (size_t)off) {
        stm = OpenMemoryStream(ctx, d.d + off, d.size - (size_t)off);
    }
    free(d.d);
    return stm;
}

fz_buffer* ReadStreamFromStart(fz_context* ctx, fz_stream* stm) {
    fz_seek(ctx, stm, 0, SEEK_END);
    i64 fileLen = fz_tell(ctx, stm);
    fz_seek(ctx, stm, 0, SEEK_SET);
    fz_buffer* buf = fz_read_all(ctx, stm, (size_t)fileLen);
    ReportIf((size_t)fileLen != fz_buffer_storage(ctx, buf, nullptr));
    return buf;
}

ByteSlice CopyBufferToHeap(fz_context* ctx, fz_buffer* buf) {
    u8* data = nullptr;
    size_t size = fz_buffer_storage(ctx, buf, &data);
    u8* copy = (u8*)malloc(size + 1);
    if (!copy) {
        return {};
    }
    memcpy(copy, data, size);
    copy[size] = 0;
    return {copy, size};
}

// MD5 of the whole stream; all zero when it cannot be read.
static void ComputeStreamDigest(fz_context* ctx, fz_stream* stm, u8* digest) {
    memset(digest, 0, kFileDigestSize);
    fz_buffer* buf = nullptr;
    fz_var(buf);
    fz_try(ctx) {
        buf = ReadStreamFromStart(ctx, stm);
        unsigned char* data = nullptr;
        size_t size = fz_buffer_storage(ctx, buf, &data);
        fz_md5 md5;
        fz_md5_init(&md5);
        fz_md5_update(&md5, data, size);
        fz_md5_final(&md5, digest);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        fz_warn(ctx, "couldn't read stream data, using a nullptr fingerprint instead");
        memset(digest, 0, kFileDigestSize);
    }
}

bool EngineMupdf::Load(const char* path, PasswordUI* pwdUI) {
    fz_context* fctx = CtxForCurrentThread();
    ReportIf(FilePath() || _doc || !fctx);
    if (!fctx) {
        logf("EngineMupdf::Load: no MuPDF context for '%s'\n", path);
        return false;
    }
    SetFilePath(path);
    const char* ext = str::FindCharLast(path, '.');
    if (ext && !str::FindChar(ext, '\\') && !str::FindChar(ext, '/')) {
        str::ReplaceWithCopy(&defaultExt, ext);
    }

    Kind kind = GuessFileTypeFromName(path);
    if (kind == kindDirectory) {
        // an unpacked EPUB: MuPDF reads its files from the folder, which no
        // stream can stand for
        fz_archive* dir = nullptr;
        fz_var(dir);
        fz_try(fctx) {
            dir = fz_open_directory(fctx, path);
        }
        fz_catch(fctx) {
            fz_report_error(fctx);
            logf("EngineMupdf::Load: cannot read the folder '%s'\n", path);
            return false;
        }
        return OpenDocument(nullptr, path, pwdUI, dir) && FinishLoading();
    }
    if (kind == kindFileTxt || str::EndsWithI(path, ".pdb")) {
        char* html = kind == kindFileTxt ? TextFileToHtml(path) : PalmDocToHtml(path);
        if (!html) {
            logf("EngineMupdf::Load: cannot convert '%s' to HTML\n", path);
            return false;
        }
        // MuPDF picks its HTML reader by the name
        fz_stream* stm = OpenMemoryStream(fctx, (const u8*)html, str::Len(html));
        str::Free(html);
        if (!stm || !OpenDocument(stm, str::JoinTemp(path, ".html", nullptr), pwdUI)) {
            return false;
        }
        return FinishLoading();
    }

    if (kind == kindFileEpub) {
        // a spine that repeats a page or lists too many is cut to size
        // first: MuPDF would lay out every listing
        ByteSlice bounded = EpubWithBoundedSpine(path);
        if (bounded.d) {
            fz_stream* stm = OpenMemoryStream(fctx, bounded.d, bounded.size);
            free(bounded.d);
            return stm && OpenDocument(stm, FilePath(), pwdUI) && FinishLoading();
        }
    }

    int objNo = -1;
    char* plainPath = SplitObjectNumberSuffix(path, &objNo);
    i64 start = TimeStampNow();
    fz_stream* stm = OpenFileStream(fctx, plainPath);
    double readMs = ElapsedMs(start);
    start = TimeStampNow();
    bool ok = stm && OpenDocument(stm, FilePath(), pwdUI);
    logf("EngineMupdf::Load: file read %.2f ms, document opened %.2f ms\n", readMs, ElapsedMs(start));
    if (!ok) {
        str::Free(plainPath);
        logf("EngineMupdf::Load: cannot open '%s'\n", path);
        return false;
    }
    if (objNo < 0) {
        if (FinishLoading()) {
            str::Free(plainPath);
            return true;
        }
        fz_drop_document(fctx, _doc);
        _doc = nullptr;
        pdfdoc = nullptr;
        stm = OpenStreamAtPdfHeader(fctx, plainPath);
        str::Free(plainPath);
        ok = stm && OpenDocument(stm, FilePath(), pwdUI) && FinishLoading();
        if (!ok) {
            logf("EngineMupdf::Load: '%s' has no pages\n", path);
        }
        return ok;
    }
    str::Free(plainPath);

    if (!pdfdoc) {
        // an object number addresses a PDF stream: nothing to open here
        fz_drop_document(fctx, _doc);
        _doc = nullptr;
        logf("EngineMupdf::Load: object suffix on a document that is not PDF: '%s'\n", path);
        return false;
    }
    // read as an embedded file is: bounded, and refused when damaged
    EmbeddedFileData inner = PdfReadStreamObject(fctx, pdfdoc, objNo);
    stm = inner.status == EmbeddedFileStatus::Ok ? OpenMemoryStream(fctx, inner.data.d, inner.data.size) : nullptr;
    free(inner.data.d);
    fz_drop_document(fctx, _doc);
    _doc = nullptr;
    pdfdoc = nullptr;
    if (!stm) {
        logf("EngineMupdf::Load: object %d of '%s' is not a stream\n", objNo, path);
        return false;
    }
    return OpenDocument(stm, FilePath(), pwdUI) && FinishLoading();
}

namespace {

struct IStreamState {
    IStream* stream;
    u8 buf[kIStreamBufSize];
};

int NextIStream(fz_context* ctx, fz_stream* stm, size_t) {
    auto state = (IStreamState*)stm->state;
    ULONG cbRead = 0;
    HRESULT hr = state->stream->Read(state->buf, kIStreamBufSize, &cbRead);
    if (FAILED(hr)) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "IStream read error: %x", (unsigned)hr);
    }
    stm->rp = state->buf;
    stm->wp = state->buf + cbRead;
    stm->pos += (i64)cbRead;
    if (cbRead == 0) {
        return EOF;
    }
    return *stm->rp++;
}

void SeekIStream(fz_context* ctx, fz_stream* stm, int64_t offset, int whence) {
    auto state = (IStreamState*)stm->state;
    LARGE_INTEGER off;
    off.QuadPart = offset;
    ULARGE_INTEGER newPos{};
    DWORD origin = whence == SEEK_CUR ? STREAM_SEEK_CUR : whence == SEEK_END ? STREAM_SEEK_END : STREAM_SEEK_SET;
    HRESULT hr = state->stream->Seek(off, origin, &newPos);
    if (FAILED(hr)) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "IStream seek error: %x", (unsigned)hr);
    }
    if (newPos.QuadPart >= kMaxIStreamPos) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "documents beyond 2GB aren't supported");
    }
    stm->rp = stm->wp = state->buf;
    stm->pos = (i64)newPos.QuadPart;
}

void DropIStream(fz_context* ctx, void* st) {
    auto state = (IStreamState*)st;
    state->stream->Release();
    fz_free(ctx, state);
}

} // namespace

bool EngineMupdf::LoadFromStream(IStream* stream, const char* nameHint, PasswordUI* pwdUI) {
    fz_context* fctx = CtxForCurrentThread();
    ReportIf(FilePath() || _doc || !fctx);
    if (!fctx || !stream) {
        return false;
    }
    fz_stream* stm = nullptr;
    fz_var(stm);
    fz_try(fctx) {
        LARGE_INTEGER zero{};
        HRESULT hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        if (FAILED(hr)) {
            fz_throw(fctx, FZ_ERROR_GENERIC, "IStream seek error: %x", (unsigned)hr);
        }
        auto state = (IStreamState*)fz_calloc(fctx, 1, sizeof(IStreamState));
        state->stream = stream;
        stream->AddRef();
        stm = fz_new_stream(fctx, state, NextIStream, DropIStream);
        stm->seek = SeekIStream;
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        stm = nullptr;
    }
    if (!stm) {
        logf("EngineMupdf::LoadFromStream: cannot read the stream\n");
        return false;
    }
    return OpenDocument(stm, nameHint, pwdUI) && FinishLoading();
}

// Reflowable documents are laid out for the reader's settings.
static void GetReflowParams(const char* nameHint, float* width, float* height, float* fontSize) {
    *fontSize = str::EndsWithI(nameHint, ".epub") ? 11.f : 8.f;
    *width = 420.f;
    *height = 595.f;
    if (!gGlobalPrefs) {
        return;
    }
    const EBookUI& prefs = gGlobalPrefs->EBookUI;
    if (prefs.FontSize > kMinReflowFontSize && prefs.FontSize < kMaxReflowFontSize) {
        *fontSize = prefs.FontSize;
    }
    if (prefs.LayoutDx > kMinReflowPageSize) {
        *width = prefs.LayoutDx;
    }
    if (prefs.LayoutDy > kMinReflowPageSize) {
        *height = prefs.LayoutDy;
    }
}

// A FictionBook with more section titles than MuPDF lays out in reasonable
// time; the stream is back at its start afterwards.
static bool IsFb2WithTooManyTitles(fz_context* ctx, fz_stream* stm, const char* nameHint) {
    if (!nameHint || GuessFileTypeFromName(nameHint) != kindFileFb2) {
        return false;
    }
    int count = 0;
    fz_buffer* buf = nullptr;
    fz_var(buf);
    fz_try(ctx) {
        buf = fz_read_all(ctx, stm, 0);
        fz_seek(ctx, stm, 0, SEEK_SET);
        unsigned char* data = nullptr;
        size_t len = fz_buffer_storage(ctx, buf, &data);
        count = CountFb2SectionTitles(ByteSlice(data, len), kMaxFb2Titles + 1);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        // unreadable: MuPDF says so itself
        fz_report_error(ctx);
    }
    return count > kMaxFb2Titles;
}

// MuPDF's own style sheet lays HTML5's sectioning elements out inline: the
// ids of sections nested in a section then all sit at the outer one's start,
// and every link to them lands on the chapter's first page. They are blocks,
// as in every browser; the reader's own style sheet comes after, and wins.
static const char* kHtml5BlocksCss =
    "article,aside,details,figcaption,figure,footer,header,hgroup,main,nav,section,summary{display:block}";

static const char* UserCssTemp() {
    const char* custom = gGlobalPrefs ? gGlobalPrefs->EBookUI.CustomCSS : nullptr;
    if (str::IsEmpty(custom)) {
        return kHtml5BlocksCss;
    }
    return str::JoinTemp(kHtml5BlocksCss, "\n", custom);
}

bool EngineMupdf::OpenDocument(fz_stream* stm, const char* nameHint, PasswordUI* pwdUI, fz_archive* dir) {
    fz_context* fctx = CtxForCurrentThread();
    if (!fctx) {
        return false;
    }
    if (stm && IsFb2WithTooManyTitles(fctx, stm, nameHint)) {
        logf("EngineMupdf::OpenDocument: '%s' has over %d section titles, refused\n", nameHint, kMaxFb2Titles);
        fz_drop_stream(fctx, stm);
        fz_drop_archive(fctx, dir);
        return false;
    }
    float width, height, fontSize;
    GetReflowParams(nameHint, &width, &height, &fontSize);
    float scale = (float)displayDPI / 96.f;
    ReportIf(displayDPI < 70);
    _doc = nullptr;
    pdfdoc = nullptr;
    fz_try(fctx) {
        fz_set_user_css(fctx, UserCssTemp());
        fz_set_use_document_css(fctx, gGlobalPrefs ? !gGlobalPrefs->EBookUI.IgnoreDocumentCSS : 1);
        const char* magic = nameHint ? nameHint : "file.pdf";
        _doc = dir ? fz_open_document_with_stream_and_dir(fctx, magic, nullptr, dir)
                   : fz_open_document_with_stream(fctx, magic, stm);
        pdfdoc = pdf_document_from_fz_document(fctx, _doc);
        fz_layout_document(fctx, _doc, width * scale, height * scale, fontSize * scale);
    }
    fz_always(fctx) {
        fz_drop_stream(fctx, stm);
        fz_drop_archive(fctx, dir);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        fz_drop_document(fctx, _doc);
        _doc = nullptr;
        pdfdoc = nullptr;
        logf("EngineMupdf::OpenDocument: cannot open '%s'\n", nameHint ? nameHint : "");
        return false;
    }
    int needsPassword = 0;
    fz_var(needsPassword);
    fz_try(fctx) {
        needsPassword = fz_needs_password(fctx, _doc);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        needsPassword = 1;
    }
    isPasswordProtected = needsPassword != 0;
    if (!isPasswordProtected) {
        return true;
    }
    if (!pwdUI) {
        logf("EngineMupdf::OpenDocument: '%s' needs a password\n", nameHint ? nameHint : "");
        return false;
    }
    return AuthenticateWithUI(pwdUI);
}

bool EngineMupdf::TryPassword(fz_context* fctx, const char* pwd) {
    int ok = 0;
    fz_var(ok);
    fz_try(fctx) {
        ok = fz_authenticate_password(fctx, _doc, pwd);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        ok = 0;
    }
    return ok != 0;
}

// The file's digest identifies the document a remembered key belongs to.
static void DocumentDigest(fz_context* ctx, pdf_document* doc, u8* digest) {
    memset(digest, 0, kFileDigestSize);
    if (doc && doc->file) {
        ComputeStreamDigest(ctx, doc->file, digest);
    }
}

bool EngineMupdf::AuthenticateWithUI(PasswordUI* pwdUI) {
    fz_context* fctx = CtxForCurrentThread();
    u8 digest[kFileDigestSize];
    DocumentDigest(fctx, pdfdoc, digest);
    u8 key[kDocumentKeySize];
    bool saveKey = false;
    bool ok = false;
    for (;;) {
        memset(key, 0, sizeof(key));
        saveKey = false;
        char* pwd = pwdUI->GetPassword(FilePath(), digest, pdfdoc ? key : nullptr, &saveKey);
        if (!pwd) {
            // a key from the password UI is used only once we know it opens
            // this document
            ok = saveKey && pdfdoc && VerifyDocumentKey(fctx, pdfdoc, key);
            if (ok) {
                memcpy(pdf_crypt_key(fctx, pdfdoc->crypt), key, sizeof(key));
            } else if (saveKey) {
                logf("EngineMupdf::AuthenticateWithUI: remembered key does not open '%s'\n",
                     FilePath() ? FilePath() : "");
            }
            break;
        }
        ok = TryPassword(fctx, pwd);
        if (!ok) {
            char* normalized = NormalizeUnicodeString(pwd, kNormalizationKC);
            ok = normalized && TryPassword(fctx, normalized);
            if (!ok && normalized && GetACP() != 1252) {
                char* asLatin1 = CodePageToUtf8Temp(normalized, 1252);
                ok = asLatin1 && TryPassword(fctx, asLatin1);
            }
            str::Free(normalized);
        }
        str::Free(pwd);
        if (ok) {
            break;
        }
        logf("EngineMupdf::AuthenticateWithUI: wrong password for '%s'\n", FilePath() ? FilePath() : "");
    }
    if (ok && pdfdoc && saveKey) {
        fz_try(fctx) {
            memcpy(key, pdf_crypt_key(fctx, pdfdoc->crypt), sizeof(key));
        }
        fz_catch(fctx) {
            fz_report_error(fctx);
        }
        str::FreePtr(&decryptionKey);
        // the settings file stores it protected
        decryptionKey = DocumentKeyText(digest, key);
    }
    SecureZeroMemory(key, sizeof(key));
    return ok;
}

static void ReadPreferredLayout(fz_context* ctx, pdf_document* doc, int* layout, bool* rtl) {
    fz_try(ctx) {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        const char* name = pdf_to_name(ctx, pdf_dict_gets(ctx, root, "PageLayout"));
        if (str::EndsWith(name, "Right")) {
            *layout = 2;
        } else if (str::StartsWith(name, "Two")) {
            *layout = 1;
        }
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    fz_try(ctx) {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        pdf_obj* prefs = pdf_dict_gets(ctx, root, "ViewerPreferences");
        *rtl = str::Eq(pdf_to_name(ctx, pdf_dict_gets(ctx, prefs, "Direction")), "R2L");
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
}

static fz_rect PdfPageBox(fz_context* ctx, pdf_document* doc, int i) {
    fz_rect box = fz_empty_rect;
    fz_try(ctx) {
        pdf_obj* pageObj = pdf_lookup_page_obj(ctx, doc, i);
        fz_rect mediabox;
        fz_matrix ctm;
        pdf_page_obj_transform(ctx, pageObj, &mediabox, &ctm);
        box = fz_transform_rect(mediabox, ctm);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        box = fz_empty_rect;
    }
    return box;
}

// MuPDF keeps every object it parsed for the document's life. What the open
// read (the page tree's nodes, the outline, the labels, Info) is copied out
// or kept by whoever uses it, so the parsed objects only hold memory: about
// 10 MB for a long manual. A page needing one later reads it again.
static void DropParsedObjects(fz_context* ctx, pdf_document* doc) {
    fz_try(ctx) {
        pdf_minimize_document(ctx, doc);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
}

static fz_rect OtherPageBox(fz_context* ctx, fz_document* doc, int i) {
    fz_rect box = fz_empty_rect;
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, i);
        box = fz_bound_page(ctx, page);
    }
    fz_always(ctx) {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        box = fz_empty_rect;
    }
    return box;
}

static RectF ToRectF(fz_rect r) {
    return RectF::FromXY(r.x0, r.y0, r.x1, r.y1);
}

// An encrypted document's key, set once the document is opened and never
// changed after; false for a document that is not encrypted.
static bool ReadCryptKey(fz_context* ctx, pdf_document* doc, u8* keyOut) {
    if (!doc || !doc->crypt) {
        return false;
    }
    bool ok = false;
    fz_var(ok);
    fz_try(ctx) {
        memcpy(keyOut, pdf_crypt_key(ctx, doc->crypt), kDocumentKeySize);
        ok = true;
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    return ok;
}

// MuPDF reads every page object of the file into its page tree on the
// first page lookup; timed for the log. docLock held.
double EngineMupdf::ReadPageTree(fz_context* fctx) {
    i64 start = TimeStampNow();
    if (pdfdoc) {
        fz_try(fctx) {
            pdf_lookup_page_obj(fctx, pdfdoc, 0);
        }
        fz_catch(fctx) {
            fz_report_error(fctx);
        }
    }
    return ElapsedMs(start);
}

// docLock held
RectF EngineMupdf::ReadPageBox(fz_context* fctx, int pageIdx) {
    fz_rect box = pdfdoc ? PdfPageBox(fctx, pdfdoc, pageIdx) : OtherPageBox(fctx, _doc, pageIdx);
    if (fz_is_empty_rect(box)) {
        logfAlways("cannot find page size for page %d\n", pageIdx);
        box = kDefaultPageBox;
    }
    return ToRectF(box);
}

// docLock held
fz_outline* EngineMupdf::ReadOutline(fz_context* fctx) {
    fz_outline* res = nullptr;
    fz_var(res);
    fz_try(fctx) {
        res = fz_load_outline(fctx, _doc);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        logf("Couldn't load outline for '%s'\n", FilePath() ? FilePath() : "");
        res = nullptr;
    }
    return res;
}

static bool HasOutlineItems(fz_context* ctx, pdf_document* doc) {
    bool has = false;
    fz_var(has);
    fz_try(ctx) {
        has = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Outlines/First") != nullptr;
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    return has;
}

// A long PDF: until the rest is read, MuPDF looks each page up by walking
// down its page tree (what it does with a tree it could not read whole),
// which costs a few objects a page where the whole tree costs every page
// object of the file. The other pages take the first page's box for now.
// docLock held.
void EngineMupdf::OpenWithFirstPage(fz_context* fctx) {
    if (!pdfdoc->fwd_page_map && !pdfdoc->page_tree_broken) {
        pdfdoc->page_tree_broken = 1;
        pageTreeDeferred = true;
    }
    i64 start = TimeStampNow();
    RectF firstBox = ReadPageBox(fctx, 0);
    double boxMs = ElapsedMs(start);
    for (int i = 0; i < pageCount; i++) {
        pageBoxes.Append({firstBox, i == 0});
        pages.Append(nullptr);
    }
    start = TimeStampNow();
    LoadDocumentStructure(fctx, false);
    outlinePending = HasOutlineItems(fctx, pdfdoc);
    restOfDocumentPending = true;
    logf("EngineMupdf::OpenWithFirstPage: first page box %.2f ms, labels and info %.2f ms\n", boxMs,
         ElapsedMs(start));
}

// the pages read per hold of the document
constexpr int kPagesPerChunk = 64;
// Each drop of the parsed objects walks all of the document's objects: a
// read drops at most this often, whatever the pages (one of 100,000 pages
// drops every 25 chunks)
constexpr int kMaxDropsPerRead = 64;

// set around the viewer's opens (EngineMupdfSetOpenRestLater)
static thread_local bool tlOpenRestLater = false;

void EngineMupdfSetOpenRestLater(bool on) {
    tlOpenRestLater = on;
}

// The boxes of every page, read down the page tree a chunk of pages at a
// time, and the files of the pages' annotations; empty when the tree is
// not one the walk reads (the scan is then partial). Reading the
// annotations parses most of a long document's objects, with all those of
// the object streams they sit in (5 MB for a 930-page manual of links),
// and the heap would keep their memory: what a chunk parsed goes back
// before the next, except the pages and the tree's nodes, which kept holds
// for the reading of the page tree that follows. *drops counts the drops.
static SmallArray<RectF> ReadBoxesDownThePageTree(fz_context* ctx, pdf_document* doc, CRITICAL_SECTION* docLock,
                                                  int pageCount, AnnotationFilesScan* scan, PageTreeKept& kept,
                                                  int* drops) {
    SmallArray<fz_rect> boxes;
    PdfPageTreeWalk walk(pageCount);
    int chunks = (pageCount + kPagesPerChunk - 1) / kPagesPerChunk;
    int chunksPerDrop = std::max(1, (chunks + kMaxDropsPerRead - 1) / kMaxDropsPerRead);
    bool more = true;
    bool scanning = true;
    for (int chunk = 1; more && boxes.Isize() <= pageCount; chunk++) {
        EnterEngineLock(docLock);
        int first = kept.pages.Isize();
        more = walk.Next(ctx, doc, kPagesPerChunk, boxes, &kept);
        for (int i = first; scanning && i < kept.pages.Isize(); i++) {
            scanning = ScanPageAnnotationFiles(ctx, scan, kept.pages[i], i);
        }
        if (!more) {
            walk.Drop(ctx);
        }
        if (!more || chunk % chunksPerDrop == 0) {
            DropParsedObjects(ctx, doc);
            (*drops)++;
        }
        LeaveCriticalSection(docLock);
    }
    SmallArray<RectF> res;
    if (walk.Failed() || boxes.Isize() != pageCount) {
        logf("ReadBoxesDownThePageTree: %d pages found of %d, the page tree is read whole\n", boxes.Isize(),
             pageCount);
        if (more) {
            EnterEngineLock(docLock);
            walk.Drop(ctx);
            LeaveCriticalSection(docLock);
        }
        return res;
    }
    for (fz_rect box : boxes) {
        res.Append(fz_is_empty_rect(box) ? ToRectF(kDefaultPageBox) : ToRectF(box));
    }
    return res;
}

void EngineMupdf::ReadRestOfDocument() {
    fz_context* fctx = CtxForCurrentThread();
    if (!fctx || !restOfDocumentPending || restReadStarted.exchange(true)) {
        return;
    }
    i64 start = TimeStampNow();
    EnterEngineLock(docLock);
    AnnotationFilesScan* scan = StartAnnotationFilesScan(fctx, pdfdoc);
    LeaveCriticalSection(docLock);
    PageTreeKept kept;
    int drops = 0;
    SmallArray<RectF> boxes = ReadBoxesDownThePageTree(fctx, pdfdoc, docLock, pageCount, scan, kept, &drops);
    double boxesMs = ElapsedMs(start);
    EnterEngineLock(docLock);
    start = TimeStampNow();
    if (pageTreeDeferred) {
        // the page objects are parsed by now: the whole tree costs little
        pdfdoc->page_tree_broken = 0;
        pageTreeDeferred = false;
    }
    double treeMs = ReadPageTree(fctx);
    kept.Drop(fctx);
    fz_outline* files = nullptr;
    if (boxes.Isize() != pageCount) {
        boxes.Reset();
        for (int i = 0; i < pageCount; i++) {
            boxes.Append(ReadPageBox(fctx, i));
        }
        // the walk stopped short of the pages: they are looked up one by one
        CancelAnnotationFilesScan(scan);
        files = PdfLoadAnnotationFiles(fctx, pdfdoc, pageCount);
    } else {
        files = FinishAnnotationFilesScan(fctx, scan);
    }
    start = TimeStampNow();
    fz_outline* readOutline = ReadOutline(fctx);
    double outlineMs = ElapsedMs(start);
    start = TimeStampNow();
    outline = readOutline;
    annotationFiles = files;
    // The outline's pane fills from it in the UI task that takes the rest:
    // built here, that task never waits for a render holding the document
    // (after a whole open the load's thread builds it the same way).
    BuildTocTree(fctx);
    // the walk parsed every page object: they go back as after a whole open
    DropParsedObjects(fctx, pdfdoc);
    LeaveCriticalSection(docLock);
    EnterCriticalSection(&boxLock);
    for (int i = 0; i < pageCount; i++) {
        pageBoxes[i] = {boxes[i], true};
    }
    LeaveCriticalSection(&boxLock);
    restOfDocumentPending = false;
    logf("EngineMupdf::ReadRestOfDocument: %d pages, page boxes and files of annotations %.2f ms (what they "
         "parsed dropped %d times), page tree %.2f ms, outline %.2f ms, the rest %.2f ms\n",
         pageCount, boxesMs, drops, treeMs, outlineMs, ElapsedMs(start));
}

void EngineMupdfReadRestOfDocument(EngineBase* engine) {
    if (engine && engine->kind == kindEngineMupdf) {
        static_cast<EngineMupdf*>(engine)->ReadRestOfDocument();
    }
}

bool EngineMupdf::FinishLoading() {
    fz_context* fctx = CtxForCurrentThread();
    pageCount = 0;
    fz_try(fctx) {
        pdfdoc = pdf_document_from_fz_document(fctx, _doc);
        pageCount = fz_count_pages(fctx, _doc);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
        pageCount = 0;
    }
    if (pageCount <= 0) {
        fz_warn(fctx, "document has no pages");
        pageCount = 0;
        return false;
    }
    if (pdfdoc) {
        ReadPreferredLayout(fctx, pdfdoc, &preferredLayout, &isRightToLeft);
    }
    fz_try(fctx) {
        allowsPrinting = fz_has_permission(fctx, _doc, FZ_PERMISSION_PRINT);
        allowsCopyingText = fz_has_permission(fctx, _doc, FZ_PERMISSION_COPY);
    }
    fz_catch(fctx) {
        fz_report_error(fctx);
    }
    hasCryptKey = ReadCryptKey(fctx, pdfdoc, cryptKey);

    bool deferRest = tlOpenRestLater && pdfdoc && pageCount > kPagesReadWhole;
    i64 start = TimeStampNow();
    EnterEngineLock(docLock);
    if (deferRest) {
        OpenWithFirstPage(fctx);
        LeaveCriticalSection(docLock);
        logf("EngineMupdf::FinishLoading: %d pages in %.2f ms, the rest read later\n", pageCount, ElapsedMs(start));
        return true;
    }
    double treeMs = ReadPageTree(fctx);
    start = TimeStampNow();
    for (int i = 0; i < pageCount; i++) {
        pageBoxes.Append({ReadPageBox(fctx, i), true});
        pages.Append(nullptr);
    }
    double boxesMs = ElapsedMs(start);
    start = TimeStampNow();
    outline = ReadOutline(fctx);
    double outlineMs = ElapsedMs(start);
    start = TimeStampNow();
    LoadDocumentStructure(fctx);
    if (pdfdoc) {
        DropParsedObjects(fctx, pdfdoc);
    }
    LeaveCriticalSection(docLock);
    logf("EngineMupdf::FinishLoading: %d pages, page tree %.2f ms, page boxes %.2f ms, outline %.2f ms, labels and "
         "info %.2f ms\n",
         pageCount, treeMs, boxesMs, outlineMs, ElapsedMs(start));
    return true;
}
