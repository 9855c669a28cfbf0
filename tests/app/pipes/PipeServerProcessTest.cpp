// The pipe modes of the real Tessary.exe as a shell handler starts them: the
// test creates the pipe, starts the program with its name, plays the handler
// and reads what the server logged on its standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../TestFixtures.h"
#include "../../base/ChildProcess.h"
#include "app/pipes/PipeIo.h"
#include "app/pipes/IFilterPipe.h"
#include "app/pipes/PreviewPipe.h"
#include "base/TempFolder.h"

namespace {

constexpr DWORD kServerTimeoutMs = 120000;

// the server's console log, its "\r\n" line ends read as "\n"
std::string ReadConsoleLog(const std::wstring& path) {
    std::string s = ReadWholeFile(path.c_str());
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// Starts `Tessary.exe -MODE PIPE` on a pipe of our own, sends request once
// the server has connected, closes our end and returns what the server wrote
// to its standard output after it ended ("" when it could not run).
std::string ServeOnce(const std::wstring& exe, const wchar_t* mode, const std::string& request, const std::wstring& dir) {
    wchar_t name[128];
    swprintf(name, 128, L"\\\\.\\pipe\\LOCAL\\pipe-server-test-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    HANDLE pipe = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                   65536, 65536, 30000, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::wstring outPath = dir + L"\\server-output.txt";
    PROCESS_INFORMATION pi{};
    if (StartWithOutputToFile(exe, std::wstring(L"-") + mode + L" " + name, outPath, dir.c_str(), &pi)) {
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            DWORD n = 0;
            WriteFile(pipe, request.data(), (DWORD)request.size(), &n, nullptr);
            FlushFileBuffers(pipe);
        }
        CloseHandle(pipe);
        WaitForOutputProgram(&pi, kServerTimeoutMs);
    } else {
        CloseHandle(pipe);
    }
    return ReadConsoleLog(outPath);
}

std::string Words(const std::vector<u32>& words, const std::string& tail = {}) {
    std::string s;
    for (u32 w : words) {
        s.append((const char*)&w, sizeof(w));
    }
    return s + tail;
}

} // namespace

// A request whose file data is refused or ends early is logged in the
// server's own words: how far the data came, or which step of the Init
// command failed.
TEST(PipeServerProcess, RefusedOrShortFileDataIsLoggedByItsStep) {
    std::wstring exe = ViewerExePath();
    ASSERT_FALSE(exe.empty()) << "TESSARY_EXE not set";
    const std::string tenBytes = "%PDF-1.4\n%";
    const u32 kReq = kPreviewRequestMagic;
    struct Case {
        const wchar_t* mode;
        std::string request;
        const char* line;
    } cases[] = {
        {L"preview-pipe", Words({kReq, 1, 1, 256, 100}, tenBytes),
         "RunPreviewPipeV1: failed to read file data at offset 10\n"},
        {L"preview-pipe", Words({kReq, 2, kReq, 2, 1, 1, 100}, tenBytes),
         "RunPreviewPipeV2: Init - failed to read file data\n"},
        {L"preview-pipe", Words({kReq, 2, kReq, 2, 1, 1, 0}), "RunPreviewPipeV2: Init - invalid dataSize\n"},
        {L"preview-pipe", Words({kReq, 2, kReq, 2, 1, 1, kMaxPipeDataSize + 1}),
         "RunPreviewPipeV2: Init - invalid dataSize\n"},
        {L"ifilter-pipe", Words({kFilterRequestMagic, 1, 1, 100}, tenBytes),
         "RunIFilterPipeServer: failed to read file data at offset 10\n"},
    };
    TempFolder work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string output = ServeOnce(exe, c.mode, c.request, work.dir);
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
    }
}
