/*
 * Answers a single request read from a pipe: the bytes of a document go in, and its properties and
 * page texts come out. RunIFilterPipeServer opens the pipe, ReadFilterRequest takes the header
 * fields and the data in wire order, CreateEngineForFilter turns the data into an engine and
 * WriteFilterReply sends the result. A malformed request closes the pipe without a reply, while a
 * document that yields no engine still gets a full reply with an error status. Fields carry no
 * tags, so both ends depend on the exact order of reads and writes.
 */
#include "app/pipes/IFilterPipe.h"

#include "app/pipes/PipeIo.h"
#include "base/ComStream.h"
#include "base/Log.h"
#include "engines/EngineBase.h"
#include "engines/EngineCreate.h"

// The numbering belongs to this protocol alone: 2 is EPUB here but DjVu in PreviewFileType.
enum FilterFileType : u32 {
    kFilterFilePdf = 1,
    kFilterFileEpub = 2,
};

enum FilterStatus : u32 {
    kFilterOk = 0,
    kFilterNoEngine = 1,
};

static EngineBase* CreateEngineForFilter(const ByteSlice& data, u32 fileType) {
    if (fileType != kFilterFilePdf) {
        // EPUB documents are not opened from a stream here
        return nullptr;
    }
    IStream* stream = CreateStreamFromData(data);
    if (!stream) {
        return nullptr;
    }
    EngineBase* engine = CreateEngineMupdfFromStream(stream, "ifilter.pdf", nullptr);
    stream->Release();
    return engine;
}

// May still return null or an empty text when both properties are missing; WriteString sends
// either as length 0.
static const char* PropOrFallback(EngineBase* engine, DocumentProperty prop, DocumentProperty fallback) {
    char* s = engine->GetProperty(prop);
    if (!s || !*s) {
        s = engine->GetProperty(fallback);
    }
    return s;
}

// The page's text with "\n" as "\r\n", as length-prefixed UTF-16. The page
// is sent as empty once *budget (bytes still allowed) would be exceeded.
static bool WritePageText(HANDLE pipe, EngineBase* engine, int pageNo, i64* budget) {
    PageText pt = engine->ExtractPageText(pageNo);
    i64 n = 0;
    // Counts first, because the byte length goes out ahead of the text. "a\nb" gives n = 1 + 2 + 1
    // = 4, so 8 bytes. The copy loop below has to expand by the same rule, or it would overrun the
    // block.
    for (int i = 0; i < pt.len; i++) {
        n += pt.text[i] == L'\n' ? 2 : 1;
    }
    i64 bytes = n * 2;
    // A page that does not fit leaves *budget as it was, so a shorter page after it can still be
    // sent. The zero length keeps the reply at one entry per page.
    if (bytes > *budget) {
        logf("RunIFilterPipeServer: text of page %d left out, over the size bound\n", pageNo);
        bytes = 0;
    }
    bool ok = pipeio::WriteU32(pipe, (u32)bytes);
    if (ok && bytes > 0) {
        WCHAR* out = (WCHAR*)malloc((size_t)bytes);
        // The length has already been sent, so the reply can't go on without the text; false stops
        // the page loop in WriteFilterReply.
        if (!out) {
            pt.Free();
            return false;
        }
        i64 j = 0;
        for (int i = 0; i < pt.len; i++) {
            if (pt.text[i] == L'\n') {
                out[j++] = L'\r';
            }
            out[j++] = pt.text[i];
        }
        ok = pipeio::WriteAll(pipe, out, (size_t)bytes);
        free(out);
        *budget -= bytes;
    }
    pt.Free();
    return ok;
}

// A null engine gives a reply of the same shape without pages: magic, status 1, page count 0 and
// three zero lengths, 24 bytes in all.
static void WriteFilterReply(HANDLE pipe, EngineBase* engine) {
    u32 status = engine ? kFilterOk : kFilterNoEngine;
    int pageCount = engine ? engine->PageCount() : 0;
    const char* author = engine ? engine->GetProperty(kPropAuthor) : nullptr;
    const char* title = engine ? PropOrFallback(engine, kPropTitle, kPropSubject) : nullptr;
    if (engine) {
        logf("RunIFilterPipeServer: pageCount=%d, author='%s', title='%s'\n", pageCount, author ? author : "(null)",
             title ? title : "(null)");
    } else {
        log("RunIFilterPipeServer: failed to create engine\n");
    }
    // properties may be temporary texts: each is written before the next is asked for
    bool ok = pipeio::WriteU32(pipe, kFilterReplyMagic) && pipeio::WriteU32(pipe, status) &&
              pipeio::WriteU32(pipe, (u32)pageCount) && pipeio::WriteString(pipe, author) &&
              pipeio::WriteString(pipe, title);
    const char* date = engine ? PropOrFallback(engine, kPropModificationDate, kPropCreationDate) : nullptr;
    ok = ok && pipeio::WriteString(pipe, date);
    i64 budget = kMaxFilterTextBytes;
    // Pages are numbered from 1. The first failed write ends the loop, since the reader could not
    // find its place in what follows.
    for (int pageNo = 1; ok && pageNo <= pageCount; pageNo++) {
        ok = WritePageText(pipe, engine, pageNo, &budget);
    }
    FlushFileBuffers(pipe);
    logf("RunIFilterPipeServer: done, status=%d\n", (int)status);
}

// false when the request ends without reply
static bool ReadFilterRequest(HANDLE pipe, u32* fileType, ByteSlice* data) {
    u32 magic = 0, version = 0, dataSize = 0;
    if (!pipeio::ReadU32(pipe, &magic) || magic != kFilterRequestMagic) {
        logf("RunIFilterPipeServer: invalid magic 0x%08x\n", magic);
        return false;
    }
    if (!pipeio::ReadU32(pipe, &version) || version != 1) {
        logf("RunIFilterPipeServer: invalid version %d\n", (int)version);
        return false;
    }
    if (!pipeio::ReadU32(pipe, fileType)) {
        log("RunIFilterPipeServer: failed to read fileType\n");
        return false;
    }
    if (!pipeio::ReadU32(pipe, &dataSize)) {
        log("RunIFilterPipeServer: failed to read dataSize\n");
        return false;
    }
    logf("RunIFilterPipeServer: fileType=%d, dataSize=%d\n", (int)*fileType, (int)dataSize);
    // Checked before the allocation, because the size comes from the other end of the pipe.
    if (!pipeio::IsValidDataSize(dataSize)) {
        logf("RunIFilterPipeServer: invalid dataSize %d\n", (int)dataSize);
        return false;
    }
    u8* d = (u8*)malloc(dataSize);
    if (!d) {
        logf("RunIFilterPipeServer: failed to allocate %d bytes\n", (int)dataSize);
        return false;
    }
    size_t got = 0;
    if (!pipeio::ReadAll(pipe, d, dataSize, &got)) {
        logf("RunIFilterPipeServer: failed to read file data at offset %d\n", (int)got);
        free(d);
        return false;
    }
    logf("RunIFilterPipeServer: read %d bytes of file data\n", (int)dataSize);
    *data = ByteSlice(d, dataSize);
    return true;
}

int RunIFilterPipeServer(const char* pipeName) {
    logf("RunIFilterPipeServer: connecting to pipe '%s'\n", pipeName ? pipeName : "(null)");
    DWORD err = 0;
    HANDLE pipe = pipeio::OpenClientPipe(pipeName, &err);
    if (pipe == INVALID_HANDLE_VALUE) {
        logf("RunIFilterPipeServer: failed to connect to pipe, error %d\n", (int)err);
        return 0;
    }
    u32 fileType = 0;
    ByteSlice data;
    if (ReadFilterRequest(pipe, &fileType, &data)) {
        EngineBase* engine = CreateEngineForFilter(data, fileType);
        // ReadFilterRequest handed over this block. The engine is still in use after it is freed,
        // so CreateEngineForFilter must not return one that points into data.
        free(data.d);
        WriteFilterReply(pipe, engine);
        SafeEngineRelease(&engine);
    }
    CloseHandle(pipe);
    return 0;
}
