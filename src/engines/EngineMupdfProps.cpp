// EngineMupdf: what the properties window shows - Info entries, the PDF
// version, file structure, unsupported features and the fonts used - and
// the document structure read once at load (Info, attachments, labels).
#include "engines/EngineMupdf.h"

#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "engines/PropertyList.h"

// fz_lookup_metadata writes at most this many bytes with the terminator
constexpr int kMaxMetadataLen = 1024;
// MuPDF's encryption of version 5 is AES-256; its revision tells the level
constexpr int kCryptVersionAes256 = 5;

// property name -> key of the PDF Info dictionary
static const PropertyNameValue gPdfInfoKeys[] = {
    {"title", "Title"},
    {"author", "Author"},
    {"subject", "Subject"},
    {"copyright", "Copyright"},
    {"creationDate", "CreationDate"},
    {"modDate", "ModDate"},
    {"creatorApp", "Creator"},
    {"pdfProducer", "Producer"},
    {nullptr, nullptr},
};

// Info values that are indirect references become direct strings, so the
// copy stays readable whatever later happens to the referred objects.
static pdf_obj* CopyInfoDict(fz_context* ctx, pdf_document* doc) {
    pdf_obj* info = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info));
    // A document without an Info dictionary gives 0 here, so the loop is skipped and the result is
    // an empty dictionary that can still take marks.
    int n = pdf_dict_len(ctx, info);
    // The four spare slots fit what AddFileStructureMarks may add: Linearized, Marked,
    // OutputIntents and Unsupported_XFA. An Info of 8 entries asks for room for 12.
    pdf_obj* res = pdf_new_dict(ctx, doc, n > 0 ? n + 4 : 4);
    fz_try(ctx) {
        for (int i = 0; i < n; i++) {
            pdf_obj* key = pdf_dict_get_key(ctx, info, i);
            pdf_obj* val = pdf_dict_get_val(ctx, info, i);
            if (pdf_is_indirect(ctx, val)) {
                // The string calls follow the reference themselves; a target that is not a string
                // ends up as an empty one. The _drop variant hands the new string over to res.
                pdf_dict_put_drop(ctx, res, key, pdf_new_string(ctx, pdf_to_str_buf(ctx, val), pdf_to_str_len(ctx, val)));
            } else {
                pdf_dict_put(ctx, res, key, val);
            }
        }
    }
    fz_catch(ctx) {
        pdf_drop_obj(ctx, res);
        fz_rethrow(ctx);
    }
    return res;
}

// Stores findings about the file as extra entries of the copied Info, where FileStructureTemp and
// PdfPropertyTemp look them up later without walking the catalog again. Errors go to the caller,
// and marks already set stay in info.
static void AddFileStructureMarks(fz_context* ctx, pdf_document* doc, pdf_obj* info) {
    pdf_obj* trailer = pdf_trailer(ctx, doc);
    if (pdf_doc_was_linearized(ctx, doc)) {
        pdf_dict_puts(ctx, info, "Linearized", PDF_TRUE);
    }
    // A missing step anywhere on the path yields null, which reads as false.
    if (pdf_to_bool(ctx, pdf_dict_getp(ctx, trailer, "Root/MarkInfo/Marked"))) {
        pdf_dict_puts(ctx, info, "Marked", PDF_TRUE);
    }
    pdf_obj* intents = pdf_dict_getp(ctx, trailer, "Root/OutputIntents");
    if (pdf_is_array(ctx, intents)) {
        int n = pdf_array_len(ctx, intents);
        pdf_obj* names = pdf_new_array(ctx, doc, n);
        // info takes ownership before the array is filled, so an error in the loop cannot leak it;
        // names stays usable as a borrowed pointer.
        pdf_dict_puts_drop(ctx, info, "OutputIntents", names);
        for (int i = 0; i < n; i++) {
            pdf_obj* name = pdf_dict_get(ctx, pdf_array_get(ctx, intents, i), PDF_NAME(S));
            // Only direct names are kept, so the copy holds no reference into the document.
            // GTS_PDFA1 passes; an entry without a name reads as an empty string and is left out.
            if (!pdf_is_indirect(ctx, name) && str::StartsWith(pdf_to_name(ctx, name), "GTS_PDF")) {
                pdf_array_push(ctx, names, name);
            }
        }
    }
    if (pdf_is_array(ctx, pdf_dict_getp(ctx, trailer, "Root/AcroForm/XFA"))) {
        pdf_dict_puts(ctx, info, "Unsupported_XFA", PDF_TRUE);
    }
}

// Overwrites the members without freeing what they held, so a second load needs
// FreeDocumentStructure first. pageCount must already be set, as the annotation files and page
// labels are read with it.
void EngineMupdf::LoadDocumentStructure(fz_context* fctx, bool withAnnotationFiles) {
    if (!pdfdoc) {
        return;
    }
    attachments = PdfLoadAttachments(fctx, pdfdoc, FilePath());
    if (withAnnotationFiles) {
        annotationFiles = PdfLoadAnnotationFiles(fctx, pdfdoc, pageCount);
    }
    pageLabels = LoadPageLabels(fctx, pdfdoc, pageCount);
    hasPageLabels = pageLabels != nullptr;
    fz_try(fctx) {
        pdfInfo = CopyInfoDict(fctx, pdfdoc);
        AddFileStructureMarks(fctx, pdfdoc, pdfInfo);
    }
    // An unreadable Info does not fail the load: attachments and labels stay, and so does the copy
    // if only the marks failed.
    fz_catch(fctx) {
        fz_report_error(fctx);
        logf("EngineMupdf: couldn't read the Info of '%s'\n", FilePath() ? FilePath() : "");
    }
}

// Undoes LoadDocumentStructure and also discards the table of contents and the cached title.
// Clearing titleRead makes the next GetProperty read the title afresh.
void EngineMupdf::FreeDocumentStructure() {
    delete tocTree.exchange(nullptr);
    titleRead = false;
    str::FreePtr(&cachedTitle);
    delete pageLabels;
    pageLabels = nullptr;
    fz_drop_outline(ctx, attachments);
    attachments = nullptr;
    fz_drop_outline(ctx, annotationFiles);
    annotationFiles = nullptr;
    pdf_drop_obj(ctx, pdfInfo);
    pdfInfo = nullptr;
}

bool EngineMupdf::IsLinearized() {
    fz_context* fctx = CtxForCurrentThread();
    if (!pdfdoc || !fctx) {
        return false;
    }
    bool res = false;
    EnterEngineLock(docLock);
    fz_try(fctx) {
        res = pdf_doc_was_linearized(fctx, pdfdoc);
    }
    // Errors are caught while docLock is held, so that the single exit below releases it.
    fz_catch(fctx) {
        fz_report_error(fctx);
        res = false;
    }
    LeaveCriticalSection(docLock);
    return res;
}

// Looks up one metadata key and returns a temporary copy, or null when it is unknown, empty or
// fails to read.
static char* MetadataTemp(fz_context* ctx, fz_document* doc, const char* key) {
    char buf[kMaxMetadataLen]{};
    int n = -1;
    fz_var(n);
    fz_try(ctx) {
        n = fz_lookup_metadata(ctx, doc, key, buf, (int)sizeof(buf));
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        n = -1;
    }
    buf[kMaxMetadataLen - 1] = 0;
    // The returned length counts the terminator: 1 is an empty value, and a negative number means
    // the key was not found.
    if (n <= 1 || !buf[0]) {
        return nullptr;
    }
    return str::DupTemp(buf);
}

// MuPDF gives the version as one number, so 14 becomes "1.4" and 20 becomes "2.0". A 1.7 file with
// AES-256 encryption also names its extension level: 3 for revision 5, 8 for revision 6.
static char* PdfVersionTemp(fz_context* ctx, pdf_document* doc) {
    int v = pdf_version(ctx, doc);
    if (v == 17 && doc->crypt && pdf_crypt_version(ctx, doc->crypt) == kCryptVersionAes256) {
        int rev = pdf_crypt_revision(ctx, doc->crypt);
        if (rev == 5 || rev == 6) {
            return str::FormatTemp("%d.%d Adobe Extension Level %d", 1, 7, rev == 5 ? 3 : 8);
        }
    }
    return str::FormatTemp("%d.%d", v / 10, v % 10);
}

// Turns the marks of AddFileStructureMarks into a list such as "linearized,tagged,PDFA1", or null
// when there are none.
static char* FileStructureTemp(fz_context* ctx, pdf_obj* info) {
    StrVec parts;
    if (pdf_to_bool(ctx, pdf_dict_gets(ctx, info, "Linearized"))) {
        parts.Append("linearized");
    }
    if (pdf_to_bool(ctx, pdf_dict_gets(ctx, info, "Marked"))) {
        parts.Append("tagged");
    }
    pdf_obj* intents = pdf_dict_gets(ctx, info, "OutputIntents");
    for (int i = 0; i < pdf_array_len(ctx, intents); i++) {
        const char* name = pdf_to_name(ctx, pdf_array_get(ctx, intents, i));
        // The check keeps name + 4 inside the string; skipping the prefix turns GTS_PDFA1 into
        // PDFA1.
        if (!ReportIf(!str::StartsWith(name, "GTS_"))) {
            parts.Append(name + 4);
        }
    }
    return parts.IsEmpty() ? nullptr : parts.JoinTemp(",");
}

// Null for a property that gPdfInfoKeys does not map, and for an entry the Info lacks.
static char* InfoEntryTemp(fz_context* ctx, pdf_obj* info, DocumentProperty name) {
    const char* key = FindPropertyValue(gPdfInfoKeys, name);
    pdf_obj* val = key ? pdf_dict_gets(ctx, info, key) : nullptr;
    if (!val) {
        return nullptr;
    }
    return CleanDocumentTextTemp(pdf_to_text_string(ctx, val));
}

// Answers the computed properties first and leaves the rest to the Info entries. MuPDF errors pass
// through, so call it inside fz_try with docLock held, as GetProperty does.
static char* PdfPropertyTemp(fz_context* ctx, pdf_document* doc, pdf_obj* info, DocumentProperty name) {
    if (str::Eq(name, kPropPdfVersion)) {
        return PdfVersionTemp(ctx, doc);
    }
    if (str::Eq(name, kPropPdfFileStructure)) {
        return FileStructureTemp(ctx, info);
    }
    if (str::Eq(name, kPropUnsupportedFeatures)) {
        return pdf_to_bool(ctx, pdf_dict_gets(ctx, info, "Unsupported_XFA")) ? str::DupTemp("XFA") : nullptr;
    }
    return InfoEntryTemp(ctx, info, name);
}

// Asks MuPDF's generic metadata first and, for a PDF that gave nothing there, PdfPropertyTemp. The
// font list and an already read title return before docLock is taken here.
char* EngineMupdf::GetProperty(DocumentProperty name) {
    fz_context* fctx = CtxForCurrentThread();
    if (!fctx || !_doc || !name) {
        return nullptr;
    }
    if (str::Eq(name, kPropFontList)) {
        return GetFontList();
    }
    // The frame's title shows the document's whenever its tab is shown: read
    // once (on the loading thread), never again under a render's hold.
    bool isTitle = str::Eq(name, kPropTitle);
    if (isTitle && titleRead) {
        // With titleRead set, a null cachedTitle means the document has no title, so that answer
        // is not looked up again either.
        return cachedTitle ? str::DupTemp(cachedTitle) : nullptr;
    }
    char* res = nullptr;
    EnterEngineLock(docLock);
    // Stops at the first value found; a property listed under several keys tries them in table
    // order.
    for (const PropertyKeyPair* p = gMetadataPropertyKeys; p->prop && !res; p++) {
        if (p->prop == name || str::Eq(p->prop, name)) {
            res = MetadataTemp(fctx, _doc, p->key);
        }
    }
    if (!res && pdfdoc) {
        fz_try(fctx) {
            res = PdfPropertyTemp(fctx, pdfdoc, pdfInfo, name);
        }
        fz_catch(fctx) {
            fz_report_error(fctx);
            res = nullptr;
        }
    }
    // Checked again under the lock: another thread may have stored the title while this one
    // waited, and a second store would leak the first copy. res is temporary, hence the duplicate.
    if (isTitle && !titleRead) {
        cachedTitle = str::Dup(res);
        titleRead = true;
    }
    LeaveCriticalSection(docLock);
    return res;
}
