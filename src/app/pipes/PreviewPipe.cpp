/*
 * Turns document bytes received over a pipe into 32-bit page bitmaps. ServePreviewPipe reads the
 * opening magic and version and picks the protocol: version 1 takes one document and sends one
 * thumbnail of page 1, version 2 runs a loop of commands on a PreviewSession, whose engine lives
 * from one Init to the next or to the end of the session. Both create engines with
 * CreateEngineForPreview and render with RenderPageToBitmap, which fixes the bitmap's size from
 * the page box before it renders. The streams have no framing, so a handler must consume all of
 * its command's fields before it returns to the loop.
 */
#include "app/pipes/PreviewPipe.h"

#include "app/pipes/PipeIo.h"
#include "base/ComStream.h"
#include "base/Log.h"
#include "base/RenderedBitmap.h"
#include "engines/EngineCbx.h"
#include "engines/EngineCreate.h"
#include "engines/EngineImages.h"

#include <math.h>

#include <algorithm>

// These values travel in requests, and the client's extension table repeats them as plain numbers,
// so a change here has to be made there too.
enum PreviewFileType : u32 {
    kFileTypePdf = 1,
    kFileTypeDjVu = 2,
    kFileTypeEpub = 3,
    kFileTypeFb2 = 4,
    kFileTypeMobi = 5,
    kFileTypeComic = 6,
    kFileTypeImage = 7,
    kFileTypeXps = 8,
};

// The caller may free data.d as soon as this returns and does so in both protocols, so an engine
// added here must not keep pointers into it. The caller releases the engine.
EngineBase* CreateEngineForPreview(const ByteSlice& data, u32 fileType) {
    IStream* stream = CreateStreamFromData(data);
    if (!stream) {
        return nullptr;
    }
    EngineBase* engine = nullptr;
    switch (fileType) {
        case kFileTypePdf:
            // PDF and XPS share this call and differ only in the name passed along.
            engine = CreateEngineMupdfFromStream(stream, "preview.pdf", nullptr);
            break;
        case kFileTypeDjVu:
            engine = CreateEngineDjVuFromStream(stream);
            break;
        case kFileTypeEpub:
            engine = CreateEngineEpubFromStream(stream);
            break;
        case kFileTypeFb2:
            engine = CreateEngineFb2FromStream(stream);
            break;
        case kFileTypeMobi:
            engine = CreateEngineMobiFromStream(stream);
            break;
        case kFileTypeComic:
            engine = CreateEngineCbxFromStream(stream);
            break;
        case kFileTypeImage:
            engine = CreateEngineImageFromStream(stream);
            break;
        case kFileTypeXps:
            engine = CreateEngineMupdfFromStream(stream, "preview.xps", nullptr);
            break;
        default:
            break;
    }
    // Reached for unknown types as well, so our reference to the stream is dropped on every path.
    stream->Release();
    return engine;
}

// the page box at zoom 1 and rotation 0; false when it is empty or not finite
static bool PageBoxAtZoom1(EngineBase* engine, int pageNo, RectF* box) {
    RectF r = engine->Transform(engine->PageMediabox(pageNo), pageNo, 1.f, 0);
    // The finite tests come in addition to the sign tests because an infinite width would pass dx
    // <= 0. *box is left untouched on failure.
    if (!isfinite(r.x) || !isfinite(r.y) || !isfinite(r.dx) || !isfinite(r.dy) || r.dx <= 0 || r.dy <= 0) {
        return false;
    }
    *box = r;
    return true;
}

// the enclosing integer edges of box scaled by zoom, in 64 bits
struct EnclosingEdges {
    double x1, y1, x2, y2;
};

// the same small tolerance as RectF::ToEnclosingRect
constexpr double kEnclosingEpsilon = 1.1920929e-7;

static EnclosingEdges EnclosingAtZoom(const RectF& box, float zoom) {
    float x = box.x * zoom, y = box.y * zoom;
    float right = x + box.dx * zoom, bottom = y + box.dy * zoom;
    return {floor(x + kEnclosingEpsilon), floor(y + kEnclosingEpsilon), ceil(right - kEnclosingEpsilon),
            ceil(bottom - kEnclosingEpsilon)};
}

bool PreviewBitmapSize(EngineBase* engine, int pageNo, float zoom, i64* dx, i64* dy) {
    if (!isfinite(zoom) || zoom <= 0) {
        logf("PreviewBitmapSize: bad zoom %f\n", (double)zoom);
        return false;
    }
    RectF box;
    if (!PageBoxAtZoom1(engine, pageNo, &box)) {
        logf("PreviewBitmapSize: empty page box on page %d\n", pageNo);
        return false;
    }
    EnclosingEdges e = EnclosingAtZoom(box, zoom);
    double w = e.x2 - e.x1, h = e.y2 - e.y1;
    // Written as a negated "all in range" so that a NaN is refused too; it can arise when box
    // times zoom overflows to infinity on both edges. Only after this test do the casts to i64
    // have a defined result.
    if (!(w >= 1 && h >= 1 && w <= (double)kMaxPreviewBitmapSide && h <= (double)kMaxPreviewBitmapSide)) {
        logf("PreviewBitmapSize: %.0fx%.0f is out of bounds\n", w, h);
        return false;
    }
    *dx = (i64)w;
    *dy = (i64)h;
    // The side limit alone would let 16384 x 16384 x 4 = 1 GiB through. 8192 x 8192 x 4 is exactly
    // 256 MiB and still passes.
    if (*dx * *dy * 4 > kMaxPreviewBitmapBytes) {
        logf("PreviewBitmapSize: %lldx%lld is too large\n", (long long)*dx, (long long)*dy);
        return false;
    }
    return true;
}

// The rendered bitmap's pixels, 32 bits bottom-up, into a new block of
// exactly dx * dy * 4 bytes. An engine may enclose the page area a pixel
// differently (the image engines round their own transform): the bitmap is
// read at its own size and its top-left dx x dy pixels are kept, a missing
// edge white. Its size is bounded like the reply's before anything is read.
static u8* ReadBitmapPixels(HBITMAP hbmp, i64 dx, i64 dy) {
    BITMAP info{};
    if (!GetObjectW(hbmp, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0 ||
        info.bmWidth > kMaxPreviewBitmapSide || info.bmHeight > kMaxPreviewBitmapSide ||
        (i64)info.bmWidth * info.bmHeight * 4 > kMaxPreviewBitmapBytes) {
        log("RenderPageToBitmap: rendered bitmap has no usable size\n");
        return nullptr;
    }
    if (info.bmWidth != dx || info.bmHeight != dy) {
        logf("RenderPageToBitmap: rendered %dx%d for %dx%d\n", (int)info.bmWidth, (int)info.bmHeight, (int)dx,
             (int)dy);
    }
    i64 w = info.bmWidth, h = info.bmHeight;
    size_t srcLen = (size_t)(w * h * 4);
    u8* src = (u8*)malloc(srcLen);
    size_t len = (size_t)(dx * dy * 4);
    u8* pixels = (u8*)malloc(len);
    // free accepts null, so this covers either allocation failing.
    if (!src || !pixels) {
        free(src);
        free(pixels);
        return nullptr;
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = (LONG)w;
    // top-down, so that row t is the t-th from the top whatever the height
    bmi.bmiHeader.biHeight = -(LONG)h;
    bmi.bmiHeader.biPlanes = 1;
    // Asking for 32 bits makes each row exactly w * 4 bytes without padding, whatever format the
    // bitmap has itself.
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    HDC hdc = GetDC(nullptr);
    int rows = GetDIBits(hdc, hbmp, 0, (UINT)h, src, &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, hdc);
    // Fewer rows than asked for would leave part of src uninitialized.
    if (rows != h) {
        free(src);
        free(pixels);
        return nullptr;
    }
    // White first, so that pixels the source does not cover need no further handling.
    memset(pixels, 0xFF, len);
    size_t rowBytes = (size_t)(std::min(w, dx) * 4);
    for (i64 top = 0; top < std::min(h, dy); top++) {
        // the reply's rows go bottom-up
        u8* dst = pixels + (size_t)((dy - 1 - top) * dx * 4);
        memcpy(dst, src + (size_t)(top * w * 4), rowBytes);
    }
    free(src);
    // GetDIBits gives the fourth byte of a BI_RGB pixel no meaning, so alpha is set here for every
    // pixel.
    for (size_t i = 3; i < len; i += 4) {
        pixels[i] = 255;
    }
    return pixels;
}

// The three outputs are set only on success. The size is settled first, so an oversized zoom is
// turned down before the engine renders anything.
u8* RenderPageToBitmap(EngineBase* engine, int pageNo, float zoom, int* widthOut, int* heightOut, u32* lenOut) {
    i64 dx = 0, dy = 0;
    if (!PreviewBitmapSize(engine, pageNo, zoom, &dx, &dy)) {
        return nullptr;
    }
    RectF box;
    // The result needs no check: PreviewBitmapSize has just succeeded with the same page box.
    PageBoxAtZoom1(engine, pageNo, &box);
    EnclosingEdges e = EnclosingAtZoom(box, zoom);
    RectF screen((float)e.x1, (float)e.y1, (float)dx, (float)dy);
    // Maps the whole-pixel rectangle back to page coordinates, so the engine is asked for the
    // rounded area. The bare page box could round differently and lose or gain a pixel at an edge.
    RectF area = engine->Transform(screen, pageNo, zoom, 0, true);
    RenderPageArgs args(pageNo, zoom, 0, &area, RenderTarget::View);
    RenderedBitmap* bmp = engine->RenderPage(args);
    if (!bmp) {
        logf("RenderPageToBitmap: RenderPage failed for page %d\n", pageNo);
        return nullptr;
    }
    u8* pixels = ReadBitmapPixels(bmp->GetBitmap(), dx, dy);
    // The pixels have been copied into our own block by now, so the bitmap can go.
    delete bmp;
    if (!pixels) {
        return nullptr;
    }
    *widthOut = (int)dx;
    *heightOut = (int)dy;
    *lenOut = (u32)(dx * dy * 4);
    return pixels;
}

// magic, status, width, height, length, then the pixels only with status 0
static bool SendPreviewBitmapResponse(HANDLE pipe, u32 status, const u8* pixels, int dx, int dy, u32 len) {
    if (status != kPreviewOk || !pixels) {
        dx = dy = 0;
        len = 0;
        pixels = nullptr;
    }
    bool ok = pipeio::WriteU32(pipe, kPreviewReplyMagic) && pipeio::WriteU32(pipe, status) &&
              pipeio::WriteU32(pipe, (u32)dx) && pipeio::WriteU32(pipe, (u32)dy) && pipeio::WriteU32(pipe, len);
    if (ok && pixels && len > 0) {
        ok = pipeio::WriteAll(pipe, pixels, len);
    }
    FlushFileBuffers(pipe);
    return ok;
}

// reads dataSize bytes into a new block; status 0, 1 or 3. *got: the bytes
// that came before a short read ended
static u32 ReadFileData(HANDLE pipe, u32 dataSize, ByteSlice* out, size_t* got) {
    if (!pipeio::IsValidDataSize(dataSize)) {
        return kPreviewBadRequest;
    }
    u8* d = (u8*)malloc(dataSize);
    if (!d) {
        return kPreviewOutOfMemory;
    }
    if (!pipeio::ReadAll(pipe, d, dataSize, got)) {
        free(d);
        return kPreviewBadRequest;
    }
    *out = ByteSlice(d, dataSize);
    return kPreviewOk;
}

// Sends a reply whatever goes wrong, even after a short read. An unusable size, short data or no
// engine gives status 1, failed allocation of the data gives 3, and anything that fails after the
// engine exists gives 2.
void RunPreviewPipeV1(HANDLE pipe, u32 fileType, u32 thumbSize, u32 dataSize) {
    ByteSlice data;
    size_t got = 0;
    u32 status = ReadFileData(pipe, dataSize, &data, &got);
    if (!pipeio::IsValidDataSize(dataSize)) {
        logf("RunPreviewPipeV1: invalid dataSize %d\n", (int)dataSize);
    } else if (status == kPreviewOutOfMemory) {
        logf("RunPreviewPipeV1: failed to allocate %d bytes\n", (int)dataSize);
    } else if (status != kPreviewOk) {
        logf("RunPreviewPipeV1: failed to read file data at offset %d\n", (int)got);
    }
    u8* pixels = nullptr;
    int dx = 0, dy = 0;
    u32 len = 0;
    if (status == kPreviewOk) {
        logf("RunPreviewPipeV1: read %d bytes of file data\n", (int)dataSize);
        EngineBase* engine = CreateEngineForPreview(data, fileType);
        free(data.d);
        RectF box;
        if (!engine) {
            log("RunPreviewPipeV1: failed to create engine\n");
            status = kPreviewBadRequest;
        } else if (thumbSize == 0 || !PageBoxAtZoom1(engine, 1, &box)) {
            status = kPreviewRenderFailed;
        } else {
            // just under thumbSize on the larger side, in single precision
            float ts = (float)thumbSize;
            // Without the small deduction, rounding outwards could make the larger side thumbSize
            // + 1. For a 612 x 792 page and thumbSize 256, 256 / 792 - 0.001 is about 0.3222,
            // which gives 197.2 x 255.2 and so a 198 x 256 bitmap. On a page so large that the
            // result is not above 0, PreviewBitmapSize refuses the zoom and the status is 2.
            float zoom = std::min(ts / box.dy, ts / box.dx) - 0.001f;
            pixels = RenderPageToBitmap(engine, 1, zoom, &dx, &dy, &len);
            status = pixels ? kPreviewOk : kPreviewRenderFailed;
        }
        SafeEngineRelease(&engine);
    }
    SendPreviewBitmapResponse(pipe, status, pixels, dx, dy, len);
    free(pixels);
    logf("RunPreviewPipeV1: done, status=%d\n", (int)status);
}

// The state that commands of one version 2 session share. The pipe is borrowed from the caller;
// the engine is owned and released by RunPreviewPipeV2 at the end.
struct PreviewSession {
    HANDLE pipe = nullptr;
    EngineBase* engine = nullptr;
};

// Also false before the first successful Init. Callers cast pageNo to int only after this test has
// bounded it by the page count.
static bool IsValidPage(PreviewSession& s, u32 pageNo) {
    return s.engine && pageNo >= 1 && pageNo <= (u32)s.engine->PageCount();
}

// false ends the session
static bool HandleInit(PreviewSession& s) {
    u32 fileType = 0, dataSize = 0;
    if (!pipeio::ReadU32(s.pipe, &fileType) || !pipeio::ReadU32(s.pipe, &dataSize)) {
        log("RunPreviewPipeV2: Init - failed to read header\n");
        return false;
    }
    logf("RunPreviewPipeV2: Init - fileType=%d, dataSize=%d\n", (int)fileType, (int)dataSize);
    ByteSlice data;
    size_t got = 0;
    u32 status = ReadFileData(s.pipe, dataSize, &data, &got);
    // This error reply has the same three fields as a successful one, with page count 0. The
    // session then ends, because data bytes may still be unread in the pipe and the next
    // ReadCommand would take them for a magic.
    if (status != kPreviewOk) {
        if (!pipeio::IsValidDataSize(dataSize)) {
            log("RunPreviewPipeV2: Init - invalid dataSize\n");
        } else if (status == kPreviewOutOfMemory) {
            log("RunPreviewPipeV2: Init - failed to allocate memory\n");
        } else {
            log("RunPreviewPipeV2: Init - failed to read file data\n");
        }
        pipeio::WriteU32(s.pipe, kPreviewReplyMagic);
        pipeio::WriteU32(s.pipe, status);
        pipeio::WriteU32(s.pipe, 0);
        FlushFileBuffers(s.pipe);
        return false;
    }
    // A second Init replaces the document. The old engine goes first, so if the new data yields
    // none, the session has no document at all.
    SafeEngineRelease(&s.engine);
    s.engine = CreateEngineForPreview(data, fileType);
    free(data.d);
    int pageCount = s.engine ? s.engine->PageCount() : 0;
    logf("RunPreviewPipeV2: Init - engine created, pageCount=%d\n", pageCount);
    bool ok = pipeio::WriteU32(s.pipe, kPreviewReplyMagic) &&
              pipeio::WriteU32(s.pipe, s.engine ? kPreviewOk : kPreviewBadRequest) &&
              pipeio::WriteU32(s.pipe, (u32)pageCount);
    FlushFileBuffers(s.pipe);
    // An unreadable document does not end the session: the client gets status 1, may send another
    // Init, and page commands answer with status 1 until then.
    return ok;
}

static bool HandleGetPageBox(PreviewSession& s) {
    u32 pageNo = 0;
    if (!pipeio::ReadU32(s.pipe, &pageNo)) {
        log("RunPreviewPipeV2: GetPageBox - failed to read pageNo\n");
        return false;
    }
    logf("RunPreviewPipeV2: GetPageBox - pageNo=%d\n", (int)pageNo);
    u32 status = kPreviewBadRequest;
    RectF box;
    if (IsValidPage(s, pageNo) && PageBoxAtZoom1(s.engine, (int)pageNo, &box)) {
        status = kPreviewOk;
    } else {
        // Status and both floats are sent either way, so the reply is 16 bytes for valid and
        // invalid pages alike.
        box = RectF();
    }
    bool ok = pipeio::WriteU32(s.pipe, kPreviewReplyMagic) && pipeio::WriteU32(s.pipe, status) &&
              pipeio::WriteFloat(s.pipe, box.dx) && pipeio::WriteFloat(s.pipe, box.dy);
    FlushFileBuffers(s.pipe);
    return ok;
}

static bool HandleRender(PreviewSession& s) {
    u32 pageNo = 0, targetDx = 0, targetDy = 0;
    float zoom = 0;
    // All four parameters are consumed before the page is checked. Otherwise a refused page would
    // leave bytes behind that the next ReadCommand would read as a magic.
    if (!pipeio::ReadU32(s.pipe, &pageNo) || !pipeio::ReadFloat(s.pipe, &zoom) ||
        !pipeio::ReadU32(s.pipe, &targetDx) || !pipeio::ReadU32(s.pipe, &targetDy)) {
        log("RunPreviewPipeV2: Render - failed to read params\n");
        return false;
    }
    logf("RunPreviewPipeV2: Render - pageNo=%d, zoom=%.3f, target=%dx%d\n", (int)pageNo, (double)zoom, (int)targetDx,
         (int)targetDy);
    u32 status = kPreviewBadRequest;
    u8* pixels = nullptr;
    int dx = 0, dy = 0;
    u32 len = 0;
    if (IsValidPage(s, pageNo)) {
        pixels = RenderPageToBitmap(s.engine, (int)pageNo, zoom, &dx, &dy, &len);
        // A zoom that is not usable or asks for too large a bitmap ends up here as status 2; an
        // invalid page keeps status 1. Neither ends the session, which only a failed read or write
        // does.
        status = pixels ? kPreviewOk : kPreviewRenderFailed;
    }
    bool ok = SendPreviewBitmapResponse(s.pipe, status, pixels, dx, dy, len);
    free(pixels);
    return ok;
}

// reads and checks one command's magic and version; false ends the session
static bool ReadCommand(HANDLE pipe, u32* cmd) {
    u32 magic = 0, version = 0;
    if (!pipeio::ReadU32(pipe, &magic)) {
        log("RunPreviewPipeV2: failed to read magic (connection closed?)\n");
        // A client that simply closes its end arrives here too, so this is also an ordinary way
        // for a session to end.
        return false;
    }
    if (magic != kPreviewRequestMagic) {
        logf("RunPreviewPipeV2: invalid magic 0x%08x\n", magic);
        return false;
    }
    if (!pipeio::ReadU32(pipe, &version)) {
        log("RunPreviewPipeV2: failed to read version\n");
        return false;
    }
    if (version != 2) {
        logf("RunPreviewPipeV2: invalid version %d\n", (int)version);
        return false;
    }
    if (!pipeio::ReadU32(pipe, cmd)) {
        log("RunPreviewPipeV2: failed to read command\n");
        return false;
    }
    logf("RunPreviewPipeV2: received command %d\n", (int)*cmd);
    return true;
}

// The magic and version that selected this protocol were consumed by ServePreviewPipe; each
// command then brings its own pair.
void RunPreviewPipeV2(HANDLE pipe) {
    log("RunPreviewPipeV2: starting session\n");
    PreviewSession s;
    s.pipe = pipe;
    u32 cmd = 0;
    bool goOn = true;
    // A break inside the switch leaves only the switch, so the handlers end the loop through goOn.
    while (goOn && ReadCommand(pipe, &cmd)) {
        switch (cmd) {
            case kPreviewCmdInit:
                goOn = HandleInit(s);
                break;
            case kPreviewCmdGetPageBox:
                goOn = HandleGetPageBox(s);
                break;
            case kPreviewCmdRender:
                goOn = HandleRender(s);
                break;
            case kPreviewCmdShutdown:
                log("RunPreviewPipeV2: Shutdown command received\n");
                goOn = false;
                break;
            // The length of an unknown command's parameters is not known, so there is no way to
            // find the start of the next command.
            default:
                logf("RunPreviewPipeV2: unknown command %d\n", (int)cmd);
                goOn = false;
                break;
        }
    }
    SafeEngineRelease(&s.engine);
    log("RunPreviewPipeV2: session ended\n");
}

// true when a version was read
static bool ServePreviewPipe(HANDLE pipe) {
    u32 magic = 0, version = 0;
    if (!pipeio::ReadU32(pipe, &magic) || magic != kPreviewRequestMagic) {
        logf("RunPreviewPipeServer: invalid magic 0x%08x\n", magic);
        return false;
    }
    if (!pipeio::ReadU32(pipe, &version)) {
        log("RunPreviewPipeServer: failed to read version\n");
        return false;
    }
    logf("RunPreviewPipeServer: protocol version %d\n", (int)version);
    if (version == 2) {
        RunPreviewPipeV2(pipe);
    } else if (version == 1) {
        // Only the fixed header is read here; the document bytes stay in the pipe for
        // RunPreviewPipeV1.
        u32 fileType = 0, thumbSize = 0, dataSize = 0;
        if (!pipeio::ReadU32(pipe, &fileType) || !pipeio::ReadU32(pipe, &thumbSize) ||
            !pipeio::ReadU32(pipe, &dataSize)) {
            log("RunPreviewPipeServer: failed to read v1 header\n");
            // Still true: the result tells only whether a version arrived, which decides the
            // caller's final log line.
            return true;
        }
        logf("RunPreviewPipeServer: V1 - fileType=%d, thumbSize=%d, dataSize=%d\n", (int)fileType, (int)thumbSize,
             (int)dataSize);
        RunPreviewPipeV1(pipe, fileType, thumbSize, dataSize);
    } else {
        logf("RunPreviewPipeServer: unsupported version %d\n", (int)version);
    }
    return true;
}

int RunPreviewPipeServer(const char* pipeName) {
    logf("RunPreviewPipeServer: connecting to pipe '%s'\n", pipeName ? pipeName : "(null)");
    DWORD err = 0;
    HANDLE pipe = pipeio::OpenClientPipe(pipeName, &err);
    if (pipe == INVALID_HANDLE_VALUE) {
        logf("RunPreviewPipeServer: failed to connect to pipe, error %d\n", (int)err);
        return 0;
    }
    bool versionRead = ServePreviewPipe(pipe);
    CloseHandle(pipe);
    if (versionRead) {
        log("RunPreviewPipeServer: done\n");
    }
    return 0;
}
