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
    EnterCriticalSection(docLock);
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
    if (gSaveFailAfterBytesForTesting >= 0 && fo->written + (i64)n > gSaveFailAfterBytesForTesting) {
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
    if (!FlushFileBuffers(fo->h)) {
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
        pdf_write_document(ctx, doc, out, opts);
        fz_close_output(ctx, out);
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
    if (MoveFileExW(ToWStrTemp(tmpPath), ToWStrTemp(target), flags)) {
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
    EnterCriticalSection(e->docLock);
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
