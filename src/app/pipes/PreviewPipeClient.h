// The client side of the preview pipe, as a shell preview handler plays it:
// used by the "test-preview-pipe" self-test, which runs a child copy of the
// program against a pipe of its own and saves what comes back.
#pragma once

#include "base/BaseUtil.h"
#include "base/ByteSlice.h"

// how long the self-test waits for its child to connect
constexpr DWORD kPreviewConnectTimeoutMs = 30000;

// "\\.\pipe\LOCAL\Tessary-Preview-" and a new GUID in 32 hex digits; the
// caller frees it; null when no GUID can be made
char* MakePreviewPipeName();
// one instance, local clients only, open to the current user only
HANDLE CreatePreviewPipe(const char* pipeName);
// Tessary.exe beside our own module, started hidden as the pipe's server
// side; the process handle or null
HANDLE LaunchTessaryForPreview(const char* pipeName);
// true once a client is connected that is the process `child`
bool WaitForPreviewPipeConnect(HANDLE pipe, HANDLE child);
bool SendPreviewRequest(HANDLE pipe, u32 fileType, u32 thumbSize, const ByteSlice& data);
// where reading a bitmap reply stopped
enum class PreviewReplyStep { Done, Magic, Status, ErrorStatus, Width, Height, Length, BadLength, Alloc, Data, Dib };
struct PreviewReply {
    u32 magic = 0;
    u32 status = 0;
    u32 dx = 0;
    u32 dy = 0;
    u32 len = 0;
    // bitmap bytes that came before a short read ended
    size_t got = 0;
    PreviewReplyStep failedAt = PreviewReplyStep::Done;
};
// Reads one bitmap reply into a new 32-bit DIB section (the caller deletes
// it). All five numbers are read also after an error status, so that a
// session's next reply is read from its start. Null on failure, with the
// step in reply->failedAt; nothing is logged.
HBITMAP ReadPreviewReply(HANDLE pipe, PreviewReply* reply);
// ReadPreviewReply, each failure logged; null on an error status or a
// malformed reply
HBITMAP ReceivePreviewResponse(HANDLE pipe);
bool SaveHBitmapAsPng(HBITMAP hbmp, const char* path);

// the file type the preview pipe uses for a file name's extension
u32 PreviewFileTypeFromPath(const char* path);

// The "test-preview-pipe" mode: runs both protocol versions against a child
// and writes "result.txt" and the bitmaps into "pipe-preview-results";
// returns 0, the exit code.
int RunTestPreviewPipe(const char* path);
