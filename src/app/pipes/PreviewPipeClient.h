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
// reads a preview reply into a new 32-bit DIB section (the caller deletes
// it); null on an error status or a malformed reply
HBITMAP ReceivePreviewResponse(HANDLE pipe);
bool SaveHBitmapAsPng(HBITMAP hbmp, const char* path);

// the file type the preview pipe uses for a file name's extension
u32 PreviewFileTypeFromPath(const char* path);

// The "test-preview-pipe" mode: runs both protocol versions against a child
// and writes "result.txt" and the bitmaps into "pipe-preview-results";
// returns 0, the exit code.
int RunTestPreviewPipe(const char* path);
