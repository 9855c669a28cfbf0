/*
 * Creates the pipe, starts the rendering process and exchanges a version 1 request and reply with
 * it. The expected order is MakePreviewPipeName, CreatePreviewPipe, LaunchTessaryForPreview,
 * WaitForPreviewPipeConnect, SendPreviewRequest and then ReceivePreviewResponse. Pipe creation and
 * launch must happen in the same process, because the child accepts only a pipe served by its
 * parent, and the wait in turn accepts only the child as client. ReadPreviewReply does the parsing
 * and records the step that failed; ReceivePreviewResponse adds the logging.
 */
#include "app/pipes/PreviewPipeClient.h"

#include "app/pipes/PipeIo.h"
#include "app/pipes/PreviewPipe.h"
#include "base/File.h"
#include "base/ImageDecoding.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"

#include <gdiplus.h>
#include <objbase.h>
#include <sddl.h>

constexpr DWORD kPreviewPipeBufferSize = 65536;
constexpr DWORD kPreviewPipeDefaultTimeoutMs = 30000;
constexpr DWORD kChildExitWaitMs = 1000;

// Gives a 63-character name with 32 hex digits from a fresh GUID, or null when no GUID can be
// made. It has to keep passing IsLocalPipeName in the child, and must stay free of spaces because
// LaunchTessaryForPreview puts it on the command line without quotes.
char* MakePreviewPipeName() {
    GUID g{};
    if (FAILED(CoCreateGuid(&g))) {
        return nullptr;
    }
    return str::Format("\\\\.\\pipe\\LOCAL\\Tessary-Preview-%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X",
                       (unsigned)g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                       g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// "D:P(A;;GA;;;<our user's SID>)": only the current user may open the pipe
static PSECURITY_DESCRIPTOR MakeUserOnlyDescriptor() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return nullptr;
    }
    u8 buf[512];
    DWORD len = 0;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetTokenInformation(token, TokenUser, buf, sizeof(buf), &len)) {
        WCHAR* sid = nullptr;
        // User.Sid points into buf, so buf has to stay alive until the SID has been converted.
        if (ConvertSidToStringSidW(((TOKEN_USER*)buf)->User.Sid, &sid)) {
            WCHAR sddl[256];
            _snwprintf(sddl, dimof(sddl), L"D:P(A;;GA;;;%ls)", sid);
            // _snwprintf writes no terminator when the text fills the buffer.
            sddl[dimof(sddl) - 1] = 0;
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr);
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return sd;
}

HANDLE CreatePreviewPipe(const char* pipeName) {
    PSECURITY_DESCRIPTOR sd = MakeUserOnlyDescriptor();
    if (!sd) {
        logf("CreatePreviewPipe: no security descriptor, error %d\n", (int)GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
    // Creation fails if a pipe of this name already exists, instead of adding an instance to
    // someone else's pipe. Together with the limit of one instance below, the name stands for this
    // handle only.
    DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE;
    DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    HANDLE h = CreateNamedPipeA(pipeName, openMode, pipeMode, 1, kPreviewPipeBufferSize, kPreviewPipeBufferSize,
                                kPreviewPipeDefaultTimeoutMs, &sa);
    // Saved at once, since LocalFree could change the last error before it is logged.
    DWORD err = GetLastError();
    LocalFree(sd);
    if (h == INVALID_HANDLE_VALUE) {
        logf("CreatePreviewPipe: CreateNamedPipeA failed with error %d\n", (int)err);
    }
    return h;
}

// Returns the process handle, which the caller closes, or null. The child inherits no handles and
// finds the pipe by its name alone.
HANDLE LaunchTessaryForPreview(const char* pipeName) {
    // our own module's folder, never the current folder or the search path
    char* dir = path::GetDirTemp(GetExePathTemp());
    char* exePath = path::JoinTemp(dir, "Tessary.exe");
    if (!file::Exists(exePath)) {
        logf("LaunchTessaryForPreview: Tessary.exe not found at '%s'\n", exePath);
        return nullptr;
    }
    char* cmdLine = str::FormatTemp("\"%s\" -preview-pipe %s", exePath, pipeName);
    logf("LaunchTessaryForPreview: launching '%s'\n", cmdLine);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it needs a modifiable buffer and not a
    // constant.
    WCHAR* cmdLineW = ToWStrTemp(cmdLine);
    if (!CreateProcessW(ToWStrTemp(exePath), cmdLineW, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        ToWStrTemp(dir), &si, &pi)) {
        logf("LaunchTessaryForPreview: CreateProcessW failed with error %d\n", (int)GetLastError());
        return nullptr;
    }
    // Closing the thread handle does not affect the running child; it only avoids a leak.
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

static bool IsClientOurChild(HANDLE pipe, HANDLE child) {
    ULONG clientPid = 0;
    if (!GetNamedPipeClientProcessId(pipe, &clientPid) || clientPid != GetProcessId(child)) {
        logf("WaitForPreviewPipeConnect: client %d is not our child\n", (int)clientPid);
        return false;
    }
    return true;
}

// With a null child there is neither a watch for an early exit nor a check of who connected.
bool WaitForPreviewPipeConnect(HANDLE pipe, HANDLE child) {
    // the pipe is synchronous: a thread does the blocking connect so that
    // the wait can give up after the time-out or when the child dies
    struct ConnectArgs {
        HANDLE pipe;
        bool ok;
    };
    // On the heap, because the thread can outlive this call when the connect cannot be cancelled
    // in time.
    ConnectArgs* args = new ConnectArgs{pipe, false};
    auto connect = [](void* p) -> DWORD {
        ConnectArgs* a = (ConnectArgs*)p;
        // A client that opened the pipe before this call makes ConnectNamedPipe fail with
        // ERROR_PIPE_CONNECTED, which means the connection is already there.
        a->ok = ConnectNamedPipe(a->pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
        return 0;
    };
    HANDLE th = CreateThread(nullptr, 0, connect, args, 0, nullptr);
    if (!th) {
        delete args;
        return false;
    }
    // The thread comes first because the lowest signaled index is reported: if the connect
    // finished and the child has also exited, the connect counts.
    HANDLE waits[2] = {th, child};
    DWORD res = WaitForMultipleObjects(child ? 2 : 1, waits, FALSE, kPreviewConnectTimeoutMs);
    bool ok = false;
    if (res == WAIT_OBJECT_0) {
        ok = args->ok;
        delete args;
    } else {
        // unblocks the connect; the thread frees nothing, so args is leaked
        // on purpose rather than freed under it
        CancelSynchronousIo(th);
        // Once the thread has ended nothing else can touch args, so it can be freed; if it is
        // still running after this wait, args stays allocated.
        if (WaitForSingleObject(th, kChildExitWaitMs) == WAIT_OBJECT_0) {
            delete args;
        }
    }
    CloseHandle(th);
    return ok && (!child || IsClientOurChild(pipe, child));
}

// The header is five numbers, 20 bytes, in the order in which ServePreviewPipe reads them,
// followed by the document. The size is checked before the first write, so a document that is too
// large sends nothing.
bool SendPreviewRequest(HANDLE pipe, u32 fileType, u32 thumbSize, const ByteSlice& data) {
    if (data.size > kMaxPipeDataSize) {
        return false;
    }
    bool ok = pipeio::WriteU32(pipe, kPreviewRequestMagic) && pipeio::WriteU32(pipe, 1) &&
              pipeio::WriteU32(pipe, fileType) && pipeio::WriteU32(pipe, thumbSize) &&
              pipeio::WriteU32(pipe, (u32)data.size) && pipeio::WriteAll(pipe, data.d, data.size);
    // On the server end of a pipe this waits until the client has read everything.
    FlushFileBuffers(pipe);
    return ok;
}

// The positive height makes the rows bottom-up and 32 bits leave no padding between them, which is
// exactly the layout of the reply's pixels. ReadPreviewReply can therefore copy them in one block.
// The memory behind *bits belongs to the bitmap.
static HBITMAP CreateDib32(int dx, int dy, void** bits) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = dx;
    bmi.bmiHeader.biHeight = dy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
}

static HBITMAP FailReply(PreviewReply* r, PreviewReplyStep step) {
    r->failedAt = step;
    return nullptr;
}

// Returns a bitmap, which the caller deletes, only when every step succeeded; otherwise null with
// the step in failedAt. Fields read before the failure stay in *r for the log.
HBITMAP ReadPreviewReply(HANDLE pipe, PreviewReply* r) {
    *r = PreviewReply{};
    if (!pipeio::ReadU32(pipe, &r->magic) || r->magic != kPreviewReplyMagic) {
        return FailReply(r, PreviewReplyStep::Magic);
    }
    if (!pipeio::ReadU32(pipe, &r->status)) {
        return FailReply(r, PreviewReplyStep::Status);
    }
    // Each read depends on the one before it, so nothing more is read after the first failure. The
    // sizes are read before the status is judged, so an error reply is normally consumed whole,
    // and one cut short still reports its status.
    bool widthRead = pipeio::ReadU32(pipe, &r->dx);
    bool heightRead = widthRead && pipeio::ReadU32(pipe, &r->dy);
    bool lengthRead = heightRead && pipeio::ReadU32(pipe, &r->len);
    if (r->status != kPreviewOk) {
        return FailReply(r, PreviewReplyStep::ErrorStatus);
    }
    if (!lengthRead) {
        // Names the first field that is missing: Width if it did not come, Height if only the
        // width did, and Length if both did.
        PreviewReplyStep step = !widthRead ? PreviewReplyStep::Width : PreviewReplyStep::Height;
        return FailReply(r, heightRead ? PreviewReplyStep::Length : step);
    }
    // the server is another process: its sizes are bounded like a request's
    if (r->dx == 0 || r->dy == 0 || r->dx > kMaxPreviewBitmapSide || r->dy > kMaxPreviewBitmapSide ||
        (i64)r->dx * (i64)r->dy * 4 != (i64)r->len || (i64)r->len > kMaxPreviewBitmapBytes) {
        return FailReply(r, PreviewReplyStep::BadLength);
    }
    u8* data = (u8*)malloc(r->len);
    if (!data) {
        return FailReply(r, PreviewReplyStep::Alloc);
    }
    if (!pipeio::ReadAll(pipe, data, r->len, &r->got)) {
        free(data);
        return FailReply(r, PreviewReplyStep::Data);
    }
    void* bits = nullptr;
    HBITMAP hbmp = CreateDib32((int)r->dx, (int)r->dy, &bits);
    if (!hbmp || !bits) {
        if (hbmp) {
            DeleteObject(hbmp);
        }
        free(data);
        return FailReply(r, PreviewReplyStep::Dib);
    }
    memcpy(bits, data, r->len);
    free(data);
    return hbmp;
}

HBITMAP ReceivePreviewResponse(HANDLE pipe) {
    PreviewReply r;
    HBITMAP hbmp = ReadPreviewReply(pipe, &r);
    // These steps fail before all sizes are known and return at once. Later failures pass through
    // the log line with the sizes first and are told apart in the second switch, where hbmp is
    // null.
    switch (r.failedAt) {
        case PreviewReplyStep::Magic:
            logf("ReceivePreviewResponse: invalid magic 0x%08x\n", r.magic);
            return nullptr;
        case PreviewReplyStep::Status:
            log("ReceivePreviewResponse: failed to read status\n");
            return nullptr;
        case PreviewReplyStep::ErrorStatus:
            logf("ReceivePreviewResponse: server returned error status %d\n", (int)r.status);
            return nullptr;
        case PreviewReplyStep::Width:
            log("ReceivePreviewResponse: failed to read width\n");
            return nullptr;
        case PreviewReplyStep::Height:
            log("ReceivePreviewResponse: failed to read height\n");
            return nullptr;
        case PreviewReplyStep::Length:
            log("ReceivePreviewResponse: failed to read bmpDataLen\n");
            return nullptr;
        default:
            break;
    }
    logf("ReceivePreviewResponse: width=%d, height=%d, bmpDataLen=%d\n", (int)r.dx, (int)r.dy, (int)r.len);
    switch (r.failedAt) {
        case PreviewReplyStep::BadLength:
            log("ReceivePreviewResponse: invalid bitmap data length\n");
            break;
        case PreviewReplyStep::Alloc:
            logf("ReceivePreviewResponse: failed to allocate %d bytes\n", (int)r.len);
            break;
        case PreviewReplyStep::Data:
            logf("ReceivePreviewResponse: failed to read bitmap data at offset %d\n", (int)r.got);
            break;
        case PreviewReplyStep::Dib:
            log("ReceivePreviewResponse: CreateDIBSection failed\n");
            break;
        default:
            break;
    }
    return hbmp;
}

bool SaveHBitmapAsPng(HBITMAP hbmp, const char* path) {
    CLSID png{};
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
        return false;
    }
    bool ok = false;
    png = GetEncoderClsid(L"image/png");
    // The block ends the Bitmap's life before GdiplusShutdown, after which no GDI+ object may be
    // destroyed. hbmp remains the caller's.
    if (png != CLSID{}) {
        Gdiplus::Bitmap bmp(hbmp, nullptr);
        ok = bmp.GetLastStatus() == Gdiplus::Ok && bmp.Save(ToWStrTemp(path), &png, nullptr) == Gdiplus::Ok;
    }
    Gdiplus::GdiplusShutdown(token);
    return ok;
}

struct ExtFileType {
    const char* ext;
    u32 fileType;
};

// The numbers are the values of PreviewFileType on the server side. Several extensions may share a
// type, and the first match wins.
static const ExtFileType gExtFileTypes[] = {
    {".pdf", 1},  {".djvu", 2}, {".djv", 2}, {".epub", 3}, {".fb2", 4}, {".fb2z", 4}, {".mobi", 5},
    {".prc", 5},  {".azw", 5},  {".cbz", 6}, {".cbr", 6},  {".cb7", 6}, {".cbt", 6},  {".tga", 7},
    {".xps", 8},
};

// A path with no extension or an unlisted one counts as PDF: "book.cbz" gives 6, "notes.txt" gives
// 1.
u32 PreviewFileTypeFromPath(const char* path) {
    const char* ext = path::FindExt(path);
    for (const ExtFileType& e : gExtFileTypes) {
        if (ext && str::EqI(ext, e.ext)) {
            return e.fileType;
        }
    }
    return 1;
}
