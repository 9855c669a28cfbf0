// The "test-preview-pipe" mode: plays a shell preview handler against a
// child copy of the program, both protocol versions, and writes what it got.

#include "app/pipes/PipeIo.h"
#include "app/pipes/PreviewPipe.h"
#include "app/pipes/PreviewPipeClient.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/Str.h"
#include "base/StrUtil.h"

// Runs two passes over one input file, each against a fresh child process on a pipe of its own,
// and collects the outcome as text in one Str that is written to disk at the end. StartChild makes
// the pipe before it launches the child, and both passes give their PreviewChild to EndChild on
// every way out, also after a failed start. The first pass sends one request and reads one bitmap.
// The second keeps its pipe for an init, a page-box and a render request per page, and a shutdown.
// A failure in one pass is a line in the text and does not stop the other.
constexpr const char* kResultsDir = "pipe-preview-results";
// Goes into the V1 request only; V2 asks for pixel sizes taken from each page's box.
constexpr u32 kSelfTestThumbSize = 256;
constexpr DWORD kChildEndWaitMs = 1000;

// a pipe and the child connected to it
struct PreviewChild {
    // The two handles have different empty values, as the Windows calls report failure
    // differently: INVALID_HANDLE_VALUE for a pipe, null for a process. EndChild tests each
    // against its own.
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE process = nullptr;
};

// Takes a PreviewChild in any state, also one where StartChild got only part of the way. The pipe
// is closed first, so that a child still reading from it sees the end and can leave by itself
// within kChildEndWaitMs; only after that is it terminated with exitCode. The reset at the end
// keeps a second call from closing the handles again.
static void EndChild(PreviewChild& c, UINT exitCode) {
    if (c.pipe != INVALID_HANDLE_VALUE) {
        DisconnectNamedPipe(c.pipe);
        CloseHandle(c.pipe);
    }
    if (c.process) {
        if (WaitForSingleObject(c.process, kChildEndWaitMs) != WAIT_OBJECT_0) {
            TerminateProcess(c.process, exitCode);
        }
        CloseHandle(c.process);
    }
    c = PreviewChild();
}

// On failure the handles made so far stay in c, so the caller must still call EndChild. The name
// is freed on each path once it exists.
static bool StartChild(PreviewChild& c, Str& res) {
    char* name = MakePreviewPipeName();
    if (!name) {
        res.Append("ERROR: Failed to generate pipe name\n");
        return false;
    }
    c.pipe = CreatePreviewPipe(name);
    if (c.pipe == INVALID_HANDLE_VALUE) {
        free(name);
        res.Append("ERROR: Failed to create pipe\n");
        return false;
    }
    c.process = LaunchTessaryForPreview(name);
    free(name);
    if (!c.process) {
        res.Append("ERROR: Failed to launch Tessary.exe\n");
        return false;
    }
    if (!WaitForPreviewPipeConnect(c.pipe, c.process)) {
        res.Append("ERROR: Failed to connect to pipe\n");
        // A child that never connected would not notice the pipe closing, so it is ended here
        // instead of using up the wait in EndChild, which then still closes both handles.
        TerminateProcess(c.process, 1);
        return false;
    }
    return true;
}

constexpr DWORD kBrokenReplyWaitMs = 1000;

// the child's exit code, or -1 while it still runs after waitMs (a reply
// that broke off is waited for briefly: the child that closed the pipe is
// ending)
static int ChildExitCode(HANDLE process, DWORD waitMs = 0) {
    DWORD code = 0;
    if (WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code)) {
        return (int)code;
    }
    return -1;
}

static void TestV1(const ByteSlice& data, u32 fileType, const char* dir, Str& res) {
    res.Append("--- Protocol V1 (Thumbnail mode) ---\n");
    PreviewChild c;
    if (!StartChild(c, res)) {
        EndChild(c, 1);
        return;
    }
    if (!SendPreviewRequest(c.pipe, fileType, kSelfTestThumbSize, data)) {
        res.Append("ERROR: Failed to send preview request\n");
    } else if (ChildExitCode(c.process) >= 0) {
        res.AppendFmt("ERROR: Child process exited with code %d before sending response\n", ChildExitCode(c.process));
    } else if (HBITMAP hbmp = ReceivePreviewResponse(c.pipe)) {
        BITMAP bm{};
        GetObjectW(hbmp, sizeof(bm), &bm);
        res.AppendFmt("Thumbnail received: %dx%d pixels\n", (int)bm.bmWidth, (int)bm.bmHeight);
        if (SaveHBitmapAsPng(hbmp, path::JoinTemp(dir, "thumbnail.png"))) {
            res.Append("Thumbnail saved to: thumbnail.png\n");
        } else {
            res.Append("ERROR: Failed to save thumbnail as PNG\n");
        }
        DeleteObject(hbmp);
    } else if (ChildExitCode(c.process, kBrokenReplyWaitMs) >= 0) {
        res.AppendFmt("ERROR: Child process crashed with code %d\n", ChildExitCode(c.process));
    } else {
        res.Append("ERROR: Failed to receive thumbnail\n");
    }
    EndChild(c, 0);
}

// Each V2 command starts with these three numbers, and its own arguments follow. The chain stops
// at the first write that fails.
static bool WriteV2Header(HANDLE pipe, u32 cmd) {
    return pipeio::WriteU32(pipe, kPreviewRequestMagic) && pipeio::WriteU32(pipe, 2) && pipeio::WriteU32(pipe, cmd);
}

static void TestV2Page(HANDLE pipe, int pageNo, const char* dir, Str& res) {
    u32 magic = 0, status = 0;
    float w = 0, h = 0;
    // Both floats are read before the status is looked at, so after an error reply of full length
    // the pipe stands at the start of the next one.
    bool ok = WriteV2Header(pipe, kPreviewCmdGetPageBox) && pipeio::WriteU32(pipe, (u32)pageNo) &&
              pipeio::ReadU32(pipe, &magic) && pipeio::ReadU32(pipe, &status) && pipeio::ReadFloat(pipe, &w) &&
              pipeio::ReadFloat(pipe, &h);
    // If a write or read broke off early, status still has its initial 0, so "status=0" here can
    // also mean that no status arrived.
    if (!ok || magic != kPreviewReplyMagic || status != kPreviewOk) {
        res.AppendFmt("Page %d GetPageBox ERROR: status=%d\n", pageNo, (int)status);
        return;
    }
    res.AppendFmt("Page %d: %.2f x %.2f points\n", pageNo, (double)w, (double)h);
    // With the float argument 1, the pixel size is the box in points with the fraction cut off:
    // 612.5 x 792 asks for 612 x 792.
    ok = WriteV2Header(pipe, kPreviewCmdRender) && pipeio::WriteU32(pipe, (u32)pageNo) &&
         pipeio::WriteFloat(pipe, 1.f) && pipeio::WriteU32(pipe, (u32)w) && pipeio::WriteU32(pipe, (u32)h);
    // On a pipe this blocks until the other end has read everything written.
    FlushFileBuffers(pipe);
    PreviewReply reply;
    HBITMAP hbmp = ok ? ReadPreviewReply(pipe, &reply) : nullptr;
    if (!hbmp) {
        switch (ok ? reply.failedAt : PreviewReplyStep::Magic) {
            case PreviewReplyStep::BadLength:
            case PreviewReplyStep::Alloc:
                res.AppendFmt("Page %d ERROR: failed to allocate memory\n", pageNo);
                break;
            case PreviewReplyStep::Data:
                res.AppendFmt("Page %d ERROR: incomplete bitmap data\n", pageNo);
                break;
            case PreviewReplyStep::Dib:
                res.AppendFmt("Page %d ERROR: CreateDIBSection failed\n", pageNo);
                break;
            // The steps that read the leading numbers, and an error status, end here.
            default:
                res.AppendFmt("Page %d Render ERROR: status=%d\n", pageNo, (int)reply.status);
                break;
        }
        return;
    }
    BITMAP bm{};
    GetObjectW(hbmp, sizeof(bm), &bm);
    char* name = str::FormatTemp("page%d.png", pageNo);
    char* path = path::JoinTemp(dir, name);
    if (SaveHBitmapAsPng(hbmp, path)) {
        res.AppendFmt("Page %d rendered: %dx%d, saved to %s\n", pageNo, (int)bm.bmWidth, (int)bm.bmHeight, path);
    } else {
        res.AppendFmt("Page %d rendered: %dx%d, ERROR saving PNG\n", pageNo, (int)bm.bmWidth, (int)bm.bmHeight);
    }
    DeleteObject(hbmp);
}

static void TestV2(const ByteSlice& data, u32 fileType, const char* dir, Str& res) {
    res.Append("\n--- Protocol V2 (Session mode) ---\n");
    PreviewChild c;
    if (!StartChild(c, res)) {
        EndChild(c, 1);
        return;
    }
    HANDLE pipe = c.pipe;
    bool sent = pipeio::WriteU32(pipe, kPreviewRequestMagic) && pipeio::WriteU32(pipe, 2) &&
                WriteV2Header(pipe, kPreviewCmdInit) && pipeio::WriteU32(pipe, fileType) &&
                pipeio::WriteU32(pipe, (u32)data.size) && pipeio::WriteAll(pipe, data.d, data.size);
    FlushFileBuffers(pipe);
    // a child that ended before the request was read never saw it; one that
    // ends without a reply crashed on it
    int exitCode = ChildExitCode(c.process);
    if (exitCode >= 0) {
        res.AppendFmt("Init ERROR: Child process exited with code %d\n", exitCode);
        EndChild(c, 0);
        return;
    }
    u32 magic = 0, status = 0, pageCount = 0;
    // The request must have gone out in full before anything is read. Magic and status are
    // compared only after all three reads, so the message below shows what really arrived.
    bool ok = sent && pipeio::ReadU32(pipe, &magic) && pipeio::ReadU32(pipe, &status) &&
              pipeio::ReadU32(pipe, &pageCount) && magic == kPreviewReplyMagic && status == kPreviewOk;
    if (!ok) {
        exitCode = ChildExitCode(c.process, kBrokenReplyWaitMs);
        if (exitCode >= 0) {
            res.AppendFmt("Init ERROR: Child process crashed with code %d\n", exitCode);
        } else {
            res.AppendFmt("Init ERROR: magic=0x%08x, status=%d\n", magic, (int)status);
        }
        EndChild(c, 0);
        return;
    }
    res.AppendFmt("Init SUCCESS: pageCount=%d\n", (int)pageCount);
    // Pages count from 1. TestV2Page reports its own errors, so one bad page does not end the
    // loop.
    for (u32 pageNo = 1; pageNo <= pageCount; pageNo++) {
        TestV2Page(pipe, (int)pageNo, dir, res);
    }
    WriteV2Header(pipe, kPreviewCmdShutdown);
    // EndChild disconnects the pipe, which discards bytes not yet read; the flush lets the child
    // read the shutdown command first.
    FlushFileBuffers(pipe);
    res.Append("Shutdown command sent\n");
    EndChild(c, 0);
}

// The early returns below leave only log lines and write no result.txt.
int RunTestPreviewPipe(const char* path) {
    logf("RunTestPreviewPipe: testing with file '%s'\n", path);
    if (!file::Exists(path)) {
        logf("RunTestPreviewPipe: file '%s' does not exist\n", path);
        return 0;
    }
    if (!dir::Create(kResultsDir)) {
        logf("RunTestPreviewPipe: failed to create directory '%s'\n", kResultsDir);
        return 0;
    }
    ByteSlice data = file::ReadFile(path);
    // A missing, empty or too large file ends the run with the same message; free accepts the null
    // of a failed read.
    if (!data.d || data.size == 0 || data.size > kMaxPipeDataSize) {
        logf("RunTestPreviewPipe: failed to read file '%s'\n", path);
        free(data.d);
        return 0;
    }
    u32 fileType = PreviewFileTypeFromPath(path);
    logf("RunTestPreviewPipe: file size=%d, fileType=%d\n", (int)data.size, (int)fileType);
    Str res;
    res.Append("Preview Pipe Test Results\n=========================\n\n");
    res.AppendFmt("File: %s\nFile size: %d bytes\nFile type: %d\n\n", path, (int)data.size, (int)fileType);
    TestV1(data, fileType, kResultsDir, res);
    TestV2(data, fileType, kResultsDir, res);
    // Both passes send these same bytes, so they are freed only after the second.
    free(data.d);
    char* resultPath = path::JoinTemp(kResultsDir, "result.txt");
    file::WriteFile(resultPath, ByteSlice((const u8*)res.Get(), res.Size()));
    logf("RunTestPreviewPipe: results written to %s\n", resultPath);
    return 0;
}
