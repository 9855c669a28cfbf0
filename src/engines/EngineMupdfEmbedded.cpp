// EngineMupdf: the files embedded in a PDF, listed from the EmbeddedFiles
// name tree and from the pages' file attachment annotations, and their
// bytes, read with a bound on their size and checked against what the
// document declares of them.
#include "engines/EngineMupdf.h"

#include <algorithm>

#include "base/Log.h"
#include "base/SmallArray.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"

i64 gMaxEmbeddedFileSize = kMaxEmbeddedFileSize;

// The files of annotations found so far, in the program's own memory: the
// objects they came from may be dropped between pages.
struct AnnotationFilesScan {
    // the EmbeddedFiles name tree's streams, sorted: listed there already
    SmallArray<int> treeStreams;
    StrVec names;
    // each file's stream object, in the order found
    SmallArray<int> streams;
    // annotations looked at for files
    int scanned = 0;
    bool reportedFull = false;
};

namespace {

// a file of unknown size is read in steps that start this large
constexpr size_t kEmbeddedReadStartCap = 64 * 1024;
// even a declared size does not make us take more at once
constexpr size_t kEmbeddedReadMaxStartCap = 1024 * 1024;
constexpr int kMd5Size = 16;

// The stream of a Filespec dictionary's embedded file, or null. The keys are
// tried in the order the file name is looked up in.
pdf_obj* EmbeddedFileStream(fz_context* ctx, pdf_obj* fs) {
    pdf_obj* ef = pdf_dict_get(ctx, fs, PDF_NAME(EF));
    pdf_obj* keys[] = {PDF_NAME(UF), PDF_NAME(F), PDF_NAME(Unix), PDF_NAME(DOS), PDF_NAME(Mac)};
    for (pdf_obj* key : keys) {
        if (pdf_obj* file = pdf_dict_get(ctx, ef, key)) {
            return pdf_is_stream(ctx, file) ? file : nullptr;
        }
    }
    return nullptr;
}

// the size the file's Params declare, -1 when none
i64 DeclaredFileSize(fz_context* ctx, pdf_obj* file) {
    pdf_obj* size = pdf_dict_getp(ctx, file, "Params/Size");
    return pdf_is_int(ctx, size) ? pdf_to_int64(ctx, size) : -1;
}

// A checksum the file's Params declare that its bytes do not have. Without
// one there is nothing to compare.
bool ChecksumDiffers(fz_context* ctx, pdf_obj* file, const u8* data, size_t len) {
    size_t sumLen = 0;
    const char* sum = pdf_dict_get_string(ctx, pdf_dict_get(ctx, file, PDF_NAME(Params)), PDF_NAME(CheckSum), &sumLen);
    if (!sum || sumLen != kMd5Size) {
        return false;
    }
    u8 digest[kMd5Size];
    fz_md5 md5;
    fz_md5_init(&md5);
    fz_md5_update(&md5, data, len);
    fz_md5_final(&md5, digest);
    return memcmp(digest, sum, kMd5Size) != 0;
}

// Reads the decoded bytes of an embedded file's stream into a heap buffer
// of at most limit + 1 bytes: one more than the limit tells a file that is
// too large without decoding the rest of it. False when MuPDF cannot
// decode the stream.
bool ReadStreamBounded(fz_context* ctx, pdf_obj* file, i64 limit, i64 declared, u8** dataOut, size_t* lenOut) {
    size_t maxLen = (size_t)limit + 1;
    size_t cap = declared >= 0 ? (size_t)declared + 1 : kEmbeddedReadStartCap;
    cap = std::min(std::min(cap, kEmbeddedReadMaxStartCap), maxLen);
    u8* data = nullptr;
    size_t len = 0;
    fz_stream* stm = nullptr;
    bool ok = true;
    fz_var(data);
    fz_var(len);
    fz_var(cap);
    fz_var(stm);
    fz_var(ok);
    fz_try(ctx) {
        data = (u8*)malloc(cap);
        if (!data) {
            fz_throw(ctx, FZ_ERROR_SYSTEM, "out of memory for an embedded file");
        }
        stm = pdf_open_stream(ctx, file);
        while (len < maxLen) {
            if (len == cap) {
                size_t newCap = std::min(cap * 2, maxLen);
                u8* grown = (u8*)realloc(data, newCap);
                if (!grown) {
                    fz_throw(ctx, FZ_ERROR_SYSTEM, "out of memory for an embedded file");
                }
                data = grown;
                cap = newCap;
            }
            size_t n = fz_read(ctx, stm, data + len, cap - len);
            if (n == 0) {
                break;
            }
            len += n;
        }
        // fz_read takes a decoding error for the end of the data
        if (stm->error) {
            fz_throw(ctx, FZ_ERROR_FORMAT, "the embedded file's stream could not be decoded");
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        free(data);
        data = nullptr;
        len = 0;
        ok = false;
    }
    *dataOut = data;
    *lenOut = len;
    return ok;
}

// The bytes of the stream of an embedded file. A file larger than
// gMaxEmbeddedFileSize is refused (before it is decoded, when its size is
// declared); one that cannot be decoded, is shorter than its declared size
// or does not match its declared checksum is damaged.
EmbeddedFileData ReadEmbeddedFile(fz_context* ctx, pdf_obj* file) {
    EmbeddedFileData res;
    if (!file) {
        return res;
    }
    i64 limit = gMaxEmbeddedFileSize;
    i64 declared = DeclaredFileSize(ctx, file);
    if (declared > limit) {
        logf("ReadEmbeddedFile: declared size %lld is above %lld\n", (long long)declared, (long long)limit);
        res.status = EmbeddedFileStatus::TooLarge;
        return res;
    }
    u8* data = nullptr;
    size_t len = 0;
    if (!ReadStreamBounded(ctx, file, limit, declared, &data, &len)) {
        logf("ReadEmbeddedFile: object %d could not be decoded\n", pdf_to_num(ctx, file));
        res.status = EmbeddedFileStatus::Damaged;
        return res;
    }
    if ((i64)len > limit) {
        logf("ReadEmbeddedFile: object %d decodes to more than %lld bytes\n", pdf_to_num(ctx, file), (long long)limit);
        res.status = EmbeddedFileStatus::TooLarge;
    } else if (declared >= 0 && (i64)len < declared) {
        // a stream cut short decodes to what is left of it
        logf("ReadEmbeddedFile: object %d has %d of its %lld bytes\n", pdf_to_num(ctx, file), (int)len,
             (long long)declared);
        res.status = EmbeddedFileStatus::Damaged;
    } else if (ChecksumDiffers(ctx, file, data, len)) {
        logf("ReadEmbeddedFile: object %d does not match its checksum\n", pdf_to_num(ctx, file));
        res.status = EmbeddedFileStatus::Damaged;
    } else {
        res.status = EmbeddedFileStatus::Ok;
        res.data = {data, len};
        return res;
    }
    free(data);
    return res;
}

fz_outline* NewFileItem(fz_context* ctx, const char* fileName, int pageField) {
    fz_outline* item = fz_new_outline(ctx);
    item->title = fz_strdup(ctx, fileName);
    item->uri = fz_strdup(ctx, fileName);
    item->page.page = pageField;
    return item;
}

struct OutlineListBuilder {
    fz_outline* first = nullptr;
    fz_outline* last = nullptr;
    int count = 0;
    void Append(fz_outline* item) {
        if (last) {
            last->next = item;
        } else {
            first = item;
        }
        last = item;
        count++;
    }
};

// the stream object numbers of the EmbeddedFiles name tree's files, sorted
void CollectNameTreeStreams(fz_context* ctx, pdf_document* doc, SmallArray<int>& out) {
    pdf_obj* tree = nullptr;
    fz_var(tree);
    fz_try(ctx) {
        tree = pdf_load_name_tree(ctx, doc, PDF_NAME(EmbeddedFiles));
        int n = pdf_dict_len(ctx, tree);
        for (int i = 0; i < n; i++) {
            int num = pdf_to_num(ctx, EmbeddedFileStream(ctx, pdf_dict_get_val(ctx, tree, i)));
            if (num > 0) {
                out.Append(num);
            }
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, tree);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        log("CollectNameTreeStreams: the EmbeddedFiles tree could not be read\n");
    }
    std::sort(out.begin(), out.end());
}

bool IsScanFull(const AnnotationFilesScan& scan) {
    return scan.streams.Isize() >= kMaxAnnotationFiles || scan.scanned >= kMaxScannedAnnotations;
}

// appends the embedded files of one page's file attachment annotations
// that are not yet known; false once the list or the scan is full
bool CollectPageAnnotationFiles(fz_context* ctx, pdf_obj* page, int pageIdx, AnnotationFilesScan& scan) {
    fz_try(ctx) {
        pdf_obj* annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        int n = pdf_array_len(ctx, annots);
        for (int i = 0; i < n && !IsScanFull(scan); i++) {
            scan.scanned++;
            pdf_obj* annot = pdf_array_get(ctx, annots, i);
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(FileAttachment))) {
                continue;
            }
            pdf_obj* fs = pdf_dict_get(ctx, annot, PDF_NAME(FS));
            if (!pdf_is_embedded_file(ctx, fs)) {
                continue;
            }
            int num = pdf_to_num(ctx, EmbeddedFileStream(ctx, fs));
            if (num <= 0 || std::binary_search(scan.treeStreams.begin(), scan.treeStreams.end(), num) ||
                scan.streams.Contains(num)) {
                continue;
            }
            pdf_filespec_params params{};
            pdf_get_filespec_params(ctx, fs, &params);
            if (str::IsEmpty(params.filename)) {
                continue;
            }
            scan.names.Append(params.filename);
            scan.streams.Append(num);
        }
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        logf("CollectPageAnnotationFiles: the annotations of page %d could not be read\n", pageIdx + 1);
    }
    return !IsScanFull(scan);
}

// the Filespec dictionary at position n (1-based) of the name tree, or
// null; tree is the loaded name tree
pdf_obj* NameTreeFileSpec(fz_context* ctx, pdf_obj* tree, int n) {
    if (n < 1 || n > pdf_dict_len(ctx, tree)) {
        return nullptr;
    }
    return pdf_dict_get_val(ctx, tree, n - 1);
}

// true when streamNo is the stream of a file the engine listed
bool IsListedAnnotationFile(fz_outline* files, int streamNo) {
    for (fz_outline* it = files; it; it = it->next) {
        if (it->page.page == streamNo) {
            return true;
        }
    }
    return false;
}

} // namespace

fz_outline* PdfLoadAttachments(fz_context* ctx, pdf_document* doc, const char* filePath) {
    OutlineListBuilder files;
    pdf_obj* tree = nullptr;
    fz_var(files);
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
            files.Append(NewFileItem(ctx, params.filename, i + 1));
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, tree);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        logf("PdfLoadAttachments() failed for '%s'\n", filePath ? filePath : "");
    }
    return files.first;
}

AnnotationFilesScan* StartAnnotationFilesScan(fz_context* ctx, pdf_document* doc) {
    auto scan = new AnnotationFilesScan();
    CollectNameTreeStreams(ctx, doc, scan->treeStreams);
    return scan;
}

bool ScanPageAnnotationFiles(fz_context* ctx, AnnotationFilesScan* scan, pdf_obj* page, int pageIdx) {
    if (!CollectPageAnnotationFiles(ctx, page, pageIdx, *scan)) {
        if (!scan->reportedFull) {
            logf("ScanPageAnnotationFiles: %d files listed, %d annotations looked at: no more\n",
                 scan->streams.Isize(), scan->scanned);
            scan->reportedFull = true;
        }
        return false;
    }
    return true;
}

fz_outline* FinishAnnotationFilesScan(fz_context* ctx, AnnotationFilesScan* scan) {
    OutlineListBuilder files;
    fz_var(files);
    fz_try(ctx) {
        for (int i = 0; i < scan->streams.Isize(); i++) {
            files.Append(NewFileItem(ctx, scan->names.At(i), scan->streams[i]));
        }
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        fz_drop_outline(ctx, files.first);
        files.first = nullptr;
    }
    delete scan;
    return files.first;
}

void CancelAnnotationFilesScan(AnnotationFilesScan* scan) {
    delete scan;
}

fz_outline* PdfLoadAnnotationFiles(fz_context* ctx, pdf_document* doc, int pageCount) {
    AnnotationFilesScan* scan = StartAnnotationFilesScan(ctx, doc);
    for (int i = 0; i < pageCount; i++) {
        pdf_obj* page = nullptr;
        fz_var(page);
        fz_try(ctx) {
            page = pdf_lookup_page_obj(ctx, doc, i);
        }
        fz_catch(ctx) {
            fz_report_error(ctx);
            logf("PdfLoadAnnotationFiles: page %d could not be found\n", i + 1);
            continue;
        }
        if (!ScanPageAnnotationFiles(ctx, scan, page, i)) {
            break;
        }
    }
    return FinishAnnotationFilesScan(ctx, scan);
}

EmbeddedFileData PdfLoadAttachment(fz_context* ctx, pdf_document* doc, int n) {
    EmbeddedFileData res;
    pdf_obj* tree = nullptr;
    pdf_obj* file = nullptr;
    fz_var(tree);
    fz_var(file);
    fz_try(ctx) {
        tree = pdf_load_name_tree(ctx, doc, PDF_NAME(EmbeddedFiles));
        file = pdf_keep_obj(ctx, EmbeddedFileStream(ctx, NameTreeFileSpec(ctx, tree, n)));
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, tree);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        logf("PdfLoadAttachment() failed\n");
    }
    res = ReadEmbeddedFile(ctx, file);
    pdf_drop_obj(ctx, file);
    return res;
}

namespace {

// the engine as a PDF engine with this thread's context, or null
EngineMupdf* PdfEngineForThread(EngineBase* engine, fz_context** ctxOut) {
    if (ReportIf(!engine || engine->kind != kindEngineMupdf)) {
        return nullptr;
    }
    auto e = (EngineMupdf*)engine;
    *ctxOut = e->CtxForCurrentThread();
    return e->pdfdoc && *ctxOut ? e : nullptr;
}

} // namespace

EmbeddedFileData EngineMupdfGetAttachment(EngineBase* engine, int n) {
    fz_context* fctx = nullptr;
    EngineMupdf* e = PdfEngineForThread(engine, &fctx);
    if (!e) {
        return {};
    }
    EnterEngineLock(e->docLock);
    EmbeddedFileData res = PdfLoadAttachment(fctx, e->pdfdoc, n);
    LeaveCriticalSection(e->docLock);
    return res;
}

EmbeddedFileData PdfReadStreamObject(fz_context* ctx, pdf_document* doc, int streamNo) {
    EmbeddedFileData res;
    pdf_obj* file = nullptr;
    fz_var(file);
    fz_try(ctx) {
        file = pdf_new_indirect(ctx, doc, streamNo, 0);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        logf("PdfReadStreamObject: no object %d\n", streamNo);
    }
    if (file && pdf_is_stream(ctx, file)) {
        res = ReadEmbeddedFile(ctx, file);
    }
    pdf_drop_obj(ctx, file);
    return res;
}

EmbeddedFileData EngineMupdfGetEmbeddedFile(EngineBase* engine, int streamNo) {
    fz_context* fctx = nullptr;
    EngineMupdf* e = PdfEngineForThread(engine, &fctx);
    // only the files the engine listed: the number comes from outside
    if (!e || !IsListedAnnotationFile(e->annotationFiles, streamNo)) {
        return {};
    }
    EnterEngineLock(e->docLock);
    EmbeddedFileData res = PdfReadStreamObject(fctx, e->pdfdoc, streamNo);
    LeaveCriticalSection(e->docLock);
    return res;
}
