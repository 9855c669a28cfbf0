// The preview-pipe server: a shell preview or thumbnail handler sends a
// document's bytes over a pipe and gets back page bitmaps (a single
// thumbnail in version 1, a session of commands in version 2).
#pragma once

#include "base/BaseUtil.h"
#include "base/ByteSlice.h"

class EngineBase;

constexpr u32 kPreviewRequestMagic = 0x53505657;
constexpr u32 kPreviewReplyMagic = 0x53505652;

enum PreviewStatus : u32 {
    kPreviewOk = 0,
    kPreviewBadRequest = 1,
    kPreviewRenderFailed = 2,
    kPreviewOutOfMemory = 3,
};

enum PreviewCommand : u32 {
    kPreviewCmdInit = 1,
    kPreviewCmdGetPageBox = 2,
    kPreviewCmdRender = 3,
    kPreviewCmdShutdown = 255,
};

// bounds on a bitmap the client's zoom may ask for; larger answers status 2
constexpr i64 kMaxPreviewBitmapSide = 16384;
constexpr i64 kMaxPreviewBitmapBytes = 256LL * 1024 * 1024;

// Connects to the pipe, answers one request (version 1) or one session
// (version 2) and returns 0, the exit code (never exits itself: the tests
// run it in process).
int RunPreviewPipeServer(const char* pipeName);
void RunPreviewPipeV1(HANDLE pipe, u32 fileType, u32 thumbSize, u32 dataSize);
void RunPreviewPipeV2(HANDLE pipe);

// an engine over a copy of the bytes, or null for unknown or unsupported types
EngineBase* CreateEngineForPreview(const ByteSlice& data, u32 fileType);

// The bitmap's width and height for a page at zoom, in 64 bits; false for a
// bad zoom (not finite or not above 0), an empty page box or a bitmap above
// the bounds.
bool PreviewBitmapSize(EngineBase* engine, int pageNo, float zoom, i64* dx, i64* dy);

// The page at zoom as bottom-up BGRA pixels with alpha 255 in a new heap
// block (the caller frees it); null on failure.
u8* RenderPageToBitmap(EngineBase* engine, int pageNo, float zoom, int* widthOut, int* heightOut, u32* lenOut);
