// EngineMupdf: the document's bytes, saving a copy, and saving a PDF with
// its changed annotations - the one place the viewer writes users'
// documents. A save never touches the target until the new file is whole.
#include "engines/EngineMupdf.h"

#include "base/File.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/Timing.h"

i64 gSaveFailAfterBytesForTesting = -1;

static ByteSlice CopyFromStream(fz_context* ctx, fz_stream* stm) {
    ByteSlice res;
    fz_buffer* buf = nullptr;
    fz_var(buf);
    fz_try(ctx) {
        buf = ReadStreamFromStart(ctx, stm);
        res = CopyBufferToHeap(ctx, buf);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        free(res.d);
        res = {};
    }
    return res;
}

ByteSlice EngineMupdf::GetFileData() {
    fz_context* fctx = CtxForCurrentThread();
    ByteSlice res;
    if (!fctx || !pdfdoc) {
        return res;
    }
    EnterEngineLock(docLock);
    if (pdfdoc->file) {
        res = CopyFromStream(fctx, pdfdoc->file);
    }
    LeaveCriticalSection(docLock);
    if (!res.d && FilePath()) {
        res = file::ReadFile(FilePath());
    }
    return res;
}

bool EngineMupdf::SaveFileAs(const char* path) {
    ByteSlice d = GetFileData();
    if (d.d) {
        bool ok = file::WriteFile(path, d);
        free(d.d);
        return ok;
    }
    if (FilePath()) {
        return file::Copy(path, FilePath(), false);
    }
    return false;
}

// --- saving annotation changes

char* CreateFileBesideTemp(const char* target, HANDLE* h) {
    if (file::FailsForTesting(file::WriteStep::TempMade)) {
        return nullptr;
    }
    for (int i = 0; i < kFileBesideAttempts; i++) {
        char* path = str::FormatTemp("%s.saving-%x-%x.tmp", target, (unsigned)GetCurrentProcessId(), (unsigned)i);
        *h = CreateFileW(ToWStrTemp(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (*h != INVALID_HANDLE_VALUE) {
            return path;
        }
        DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            SetLastError(err);
            return nullptr;
        }
    }
    return nullptr;
}

namespace {

// MuPDF's output into a Win32 file; a write that fails or is short throws
struct FileOutput {
    HANDLE h = INVALID_HANDLE_VALUE;
    i64 written = 0;
};

void FileOutputWrite(fz_context* ctx, void* opaque, const void* data, size_t n) {
    auto fo = (FileOutput*)opaque;
    bool full = file::FailsForTesting(file::WriteStep::Written);
    if (full || (gSaveFailAfterBytesForTesting >= 0 && fo->written + (i64)n > gSaveFailAfterBytesForTesting)) {
        fz_throw(ctx, FZ_ERROR_SYSTEM, "write failed (testing)");
    }
    while (n > 0) {
        DWORD chunk = (DWORD)std::min(n, (size_t)0x40000000);
        DWORD did = 0;
        if (!WriteFile(fo->h, data, chunk, &did, nullptr) || did != chunk) {
            fz_throw(ctx, FZ_ERROR_SYSTEM, "cannot write file: error %u", (unsigned)GetLastError());
        }
        fo->written += did;
        data = (const u8*)data + did;
        n -= did;
    }
}

int64_t FileOutputTell(fz_context*, void* opaque) {
    return ((FileOutput*)opaque)->written;
}

void FileOutputClose(fz_context* ctx, void* opaque) {
    auto fo = (FileOutput*)opaque;
    if (file::FailsForTesting(file::WriteStep::Flushed) || !FlushFileBuffers(fo->h)) {
        fz_throw(ctx, FZ_ERROR_SYSTEM, "cannot flush file: error %u", (unsigned)GetLastError());
    }
}

pdf_write_options SaveOptions(fz_context* ctx, pdf_document* doc) {
    pdf_write_options opts{};
    // a document made in memory has no file to append to
    opts.do_incremental = doc->file && pdf_can_be_saved_incrementally(ctx, doc);
    opts.do_compress = 1;
    opts.do_compress_images = 1;
    opts.do_compress_fonts = 1;
    if (doc->redacted) {
        // what was redacted must not survive in an older revision
        opts.do_garbage = 1;
        opts.do_incremental = 0;
    }
    opts.permissions = -1;
    return opts;
}

// What MuPDF changes in its record of a document while writing it: where the
// last cross-reference section is (the /Prev of the next incremental
// update), the trailers, the identifier, and the cross-reference stream it
// adds as an object. The document keeps reading its original bytes whether
// or not the written file takes the target's place, so its record must go on
// describing them: an update chained onto a file that never replaced the
// target names itself or nothing as its /Prev, and the file no longer opens.
struct PdfWriteRecord {
    int64_t startxref = 0;
    int lastXrefWasOldStyle = 0;
    int xrefBase = 0;
    int disallowNewIncrements = 0;
    int xrefLen = 0;
    int nSections = 0;
    // per section: where it ends, a copy of its trailer's entries (owned)
    int64_t* endOfs = nullptr;
    pdf_obj** trailers = nullptr;
    pdf_obj* id = nullptr;
    pdf_obj* idSecond = nullptr;
};

void KeepWriteRecord(fz_context* ctx, pdf_document* doc, PdfWriteRecord* r) {
    r->startxref = doc->startxref;
    r->lastXrefWasOldStyle = doc->last_xref_was_old_style;
    r->xrefBase = doc->xref_base;
    r->disallowNewIncrements = doc->disallow_new_increments;
    r->xrefLen = pdf_xref_len(ctx, doc);
    int n = doc->num_xref_sections;
    r->endOfs = (int64_t*)fz_calloc(ctx, (size_t)std::max(n, 1), sizeof(int64_t));
    r->trailers = (pdf_obj**)fz_calloc(ctx, (size_t)std::max(n, 1), sizeof(pdf_obj*));
    r->nSections = n;
    for (int i = 0; i < n; i++) {
        r->endOfs[i] = doc->xref_sections[i].end_ofs;
        pdf_obj* trailer = doc->xref_sections[i].trailer;
        r->trailers[i] = trailer ? pdf_copy_dict(ctx, trailer) : nullptr;
    }
    // the identifier's array is shared by the trailers: its second half is
    // renewed in place
    r->id = pdf_keep_obj(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(ID)));
    r->idSecond = pdf_keep_obj(ctx, pdf_array_get(ctx, r->id, 1));
}

// dict gets exactly the entries of kept
void RestoreDictEntries(fz_context* ctx, pdf_obj* dict, pdf_obj* kept) {
    for (int i = pdf_dict_len(ctx, dict) - 1; i >= 0; i--) {
        pdf_obj* key = pdf_dict_get_key(ctx, dict, i);
        if (!pdf_dict_get(ctx, kept, key)) {
            pdf_dict_del(ctx, dict, key);
        }
    }
    int n = pdf_dict_len(ctx, kept);
    for (int i = 0; i < n; i++) {
        pdf_obj* key = pdf_dict_get_key(ctx, kept, i);
        pdf_obj* val = pdf_dict_get_val(ctx, kept, i);
        if (pdf_dict_get(ctx, dict, key) != val) {
            pdf_dict_put(ctx, dict, key, val);
        }
    }
}

void RestoreWriteRecord(fz_context* ctx, pdf_document* doc, PdfWriteRecord* r) {
    // a write that threw part-way leaves these as they were in its loop
    doc->xref_base = r->xrefBase;
    doc->disallow_new_increments = r->disallowNewIncrements;
    doc->startxref = r->startxref;
    doc->last_xref_was_old_style = r->lastXrefWasOldStyle;
    // a section MuPDF added comes first: the kept ones are the last ones
    int added = doc->num_xref_sections - r->nSections;
    for (int i = 0; i < r->nSections; i++) {
        if (i + added < 0 || i + added >= doc->num_xref_sections) {
            continue;
        }
        pdf_xref* section = &doc->xref_sections[i + added];
        section->end_ofs = r->endOfs[i];
        if (section->trailer && r->trailers[i]) {
            RestoreDictEntries(ctx, section->trailer, r->trailers[i]);
        }
    }
    if (r->idSecond && pdf_array_len(ctx, r->id) >= 2) {
        pdf_array_put(ctx, r->id, 1, r->idSecond);
    }
    // the cross-reference stream object goes, as after MuPDF's own snapshot
    for (int num = pdf_xref_len(ctx, doc) - 1; num >= r->xrefLen; num--) {
        pdf_delete_object(ctx, doc, num);
    }
}

void DropWriteRecord(fz_context* ctx, PdfWriteRecord* r) {
    for (int i = 0; i < r->nSections; i++) {
        pdf_drop_obj(ctx, r->trailers[i]);
    }
    fz_free(ctx, r->trailers);
    fz_free(ctx, r->endOfs);
    pdf_drop_obj(ctx, r->idSecond);
    pdf_drop_obj(ctx, r->id);
    *r = PdfWriteRecord{};
}

// writes the whole new file into out; MuPDF's record of doc is as it was
// afterwards, whatever happened. Throws what the write threw.
void WriteKeepingRecord(fz_context* ctx, pdf_document* doc, fz_output* out, pdf_write_options* opts) {
    PdfWriteRecord record;
    int code = FZ_ERROR_NONE;
    char msg[256] = "";
    fz_var(record);
    fz_var(code);
    fz_try(ctx) {
        KeepWriteRecord(ctx, doc, &record);
        pdf_write_document(ctx, doc, out, opts);
        fz_close_output(ctx, out);
    }
    fz_catch(ctx) {
        code = fz_caught(ctx);
        str::CopyToBuffer(msg, (int)dimof(msg), fz_caught_message(ctx));
        fz_ignore_error(ctx);
    }
    // also after a complete write: it may never take the target's place, and
    // the document keeps reading its original bytes either way
    fz_try(ctx) {
        RestoreWriteRecord(ctx, doc, &record);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    DropWriteRecord(ctx, &record);
    if (code != FZ_ERROR_NONE) {
        fz_throw(ctx, code, "%s", msg);
    }
}

// writes the whole new file into h, which it closes; docLock held. On
// failure *err is MuPDF's message (temporary).
bool WriteDocument(fz_context* ctx, pdf_document* doc, HANDLE h, pdf_write_options* opts, char** err) {
    FileOutput fo;
    fo.h = h;
    fz_output* out = nullptr;
    bool ok = false;
    fz_var(out);
    fz_var(ok);
    fz_try(ctx) {
        *opts = SaveOptions(ctx, doc);
        out = fz_new_output(ctx, 0, &fo, FileOutputWrite, FileOutputClose, nullptr);
        out->tell = FileOutputTell;
        WriteKeepingRecord(ctx, doc, out, opts);
        ok = true;
    }
    fz_always(ctx) {
        fz_drop_output(ctx, out);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        *err = str::DupTemp(fz_caught_message(ctx));
    }
    CloseHandle(fo.h);
    return ok;
}

// the new file takes the target's place in one step; the old one stays
// when that fails
bool ReplaceTarget(const char* tmpPath, const char* target, char** err) {
    // not every file system refuses to replace a read-only file by itself
    DWORD attrs = GetFileAttributesW(ToWStrTemp(target));
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) {
        *err = str::FormatTemp("'%s' is read-only", target);
        return false;
    }
    DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    bool failed = file::FailsForTesting(file::WriteStep::Replaced);
    if (!failed && MoveFileExW(ToWStrTemp(tmpPath), ToWStrTemp(target), flags)) {
        return true;
    }
    *err = str::FormatTemp("cannot replace '%s': error %u", target, (unsigned)GetLastError());
    return false;
}

} // namespace

bool SavePdfReplacing(fz_context* ctx, pdf_document* doc, const char* target, char** err) {
    HANDLE h = INVALID_HANDLE_VALUE;
    char* tmpPath = CreateFileBesideTemp(target, &h);
    if (!tmpPath) {
        *err = str::FormatTemp("cannot create a temporary file beside '%s'", target);
        return false;
    }
    pdf_write_options opts{};
    if (WriteDocument(ctx, doc, h, &opts, err) && ReplaceTarget(tmpPath, target, err)) {
        return true;
    }
    DeleteFileW(ToWStrTemp(tmpPath));
    return false;
}

bool EngineMupdfSaveUpdated(EngineBase* engine, const char* path, const FnCallback<void(const char*)>& errorCallback) {
    if (ReportIf(!engine) || engine->kind != kindEngineMupdf) {
        return false;
    }
    auto e = (EngineMupdf*)engine;
    fz_context* fctx = e->CtxForCurrentThread();
    if (!fctx || !e->HasUnsavedAnnotations()) {
        return false;
    }
    const char* target = str::IsEmpty(path) ? e->FilePath() : path;
    if (!target) {
        return false;
    }
    i64 start = TimeStampNow();
    HANDLE h = INVALID_HANDLE_VALUE;
    char* tmpPath = CreateFileBesideTemp(target, &h);
    if (!tmpPath) {
        logf("Saving '%s' failed: no temporary file beside it\n", target);
        errorCallback.Call("cannot create a temporary file");
        return false;
    }
    char* err = nullptr;
    pdf_write_options opts{};
    EnterEngineLock(e->docLock);
    bool ok = WriteDocument(fctx, e->pdfdoc, h, &opts, &err) && ReplaceTarget(tmpPath, target, &err);
    if (ok) {
        e->modifiedAnnotations = false;
    }
    LeaveCriticalSection(e->docLock);
    if (!ok) {
        DeleteFileW(ToWStrTemp(tmpPath));
        logf("Saving '%s' failed with: '%s'\n", target, err ? err : "");
        errorCallback.Call(err ? err : "");
        return false;
    }
    logf("Saved annotations to '%s' in  %.2f ms, incremental: %d\n", target, ElapsedMs(start), opts.do_incremental);
    return true;
}
