// MuPDF's own file stream opens with the C library, which shares the file
// for reading and writing only: while a document is shown, a program that
// moves the file aside or deletes it before writing a new one would fail.
// This stream opens the file with delete sharing too; the document then
// keeps reading the bytes it opened until it is reloaded.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "engines/MupdfFileStream.h"

namespace {

// bytes read from the file at a time: a page's objects are mostly near
// each other, and the system caches the file
constexpr DWORD kFileStreamBufSize = 16 * 1024;

struct FileStreamState {
    HANDLE file;
    u8 buf[kFileStreamBufSize];
};

int NextFromFile(fz_context* ctx, fz_stream* stm, size_t) {
    auto state = (FileStreamState*)stm->state;
    DWORD read = 0;
    if (!ReadFile(state->file, state->buf, kFileStreamBufSize, &read, nullptr)) {
        fz_throw(ctx, FZ_ERROR_SYSTEM, "cannot read the file: error %lu", GetLastError());
    }
    stm->rp = state->buf;
    stm->wp = state->buf + read;
    stm->pos += (int64_t)read;
    if (read == 0) {
        return EOF;
    }
    return *stm->rp++;
}

void SeekInFile(fz_context* ctx, fz_stream* stm, int64_t offset, int whence) {
    auto state = (FileStreamState*)stm->state;
    LARGE_INTEGER off;
    off.QuadPart = offset;
    LARGE_INTEGER pos{};
    // fz_seek turns a seek from the current place into one from the start
    DWORD method = whence == SEEK_END ? FILE_END : FILE_BEGIN;
    if (!SetFilePointerEx(state->file, off, &pos, method)) {
        fz_throw(ctx, FZ_ERROR_SYSTEM, "cannot seek in the file: error %lu", GetLastError());
    }
    stm->rp = stm->wp = state->buf;
    stm->pos = pos.QuadPart;
}

void DropFileStream(fz_context* ctx, void* st) {
    auto state = (FileStreamState*)st;
    CloseHandle(state->file);
    fz_free(ctx, state);
}

} // namespace

fz_stream* OpenSharedFileStream(fz_context* ctx, const char* path) {
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileW(ToWStrTemp(path), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        logf("OpenSharedFileStream: cannot open '%s': error %lu\n", path, GetLastError());
        return nullptr;
    }
    fz_stream* stm = nullptr;
    FileStreamState* state = nullptr;
    fz_var(state);
    fz_try(ctx) {
        state = (FileStreamState*)fz_calloc(ctx, 1, sizeof(FileStreamState));
        state->file = file;
        stm = fz_new_stream(ctx, state, NextFromFile, DropFileStream);
        stm->seek = SeekInFile;
    }
    fz_catch(ctx) {
        // fz_new_stream drops the state itself when it fails
        if (!state) {
            CloseHandle(file);
        }
        fz_report_error(ctx);
        stm = nullptr;
    }
    return stm;
}
