// A link in a document to a folder, clicked in the real program: Explorer
// is started on that folder with its whole path, whatever separator the
// link ends in.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <string>
#include <vector>

#include "../../base/TempFolder.h"
#include "TessaryRun.h"

namespace {

// the processes that parent started as exe
std::vector<DWORD> ChildProcesses(DWORD parent, const wchar_t* exe) {
    std::vector<DWORD> res;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W pe{sizeof(pe)};
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
        if (pe.th32ParentProcessID == parent && _wcsicmp(pe.szExeFile, exe) == 0) {
            res.push_back(pe.th32ProcessID);
        }
    }
    CloseHandle(snap);
    return res;
}

// the command line process pid was started with, read from its parameters
std::wstring CommandLineOf(DWORD pid) {
    using QueryFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    auto query = (QueryFn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess");
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    std::wstring res;
    PROCESS_BASIC_INFORMATION pbi{};
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS params{};
    if (h && query && query(h, ProcessBasicInformation, &pbi, sizeof(pbi), nullptr) == 0 &&
        ReadProcessMemory(h, pbi.PebBaseAddress, &peb, sizeof(peb), nullptr) &&
        ReadProcessMemory(h, peb.ProcessParameters, &params, sizeof(params), nullptr)) {
        res.resize(params.CommandLine.Length / sizeof(WCHAR));
        ReadProcessMemory(h, params.CommandLine.Buffer, res.data(), params.CommandLine.Length, nullptr);
    }
    if (h) {
        CloseHandle(h);
    }
    return res;
}

// the frame of run once its page is shown, clicked in the page's middle
// (where the test documents' link is); null when no page shows
HWND ClickThePageOnceShown(TessaryRun& run) {
    HWND frame = run.WaitForFrameWithPage();
    if (!frame) {
        return nullptr;
    }
    HWND canvas = FindWindowExW(frame, nullptr, L"TESSARY_CANVAS", nullptr);
    RECT rc{};
    GetClientRect(canvas, &rc);
    LPARAM lp = MAKELPARAM(rc.right / 2, rc.bottom / 2);
    PostMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    PostMessageW(canvas, WM_LBUTTONUP, 0, lp);
    return frame;
}

// the processes the program started that the test does not leave running
void EndProcesses(const std::vector<DWORD>& pids) {
    for (DWORD pid : pids) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
        TerminateProcess(h, 0);
        CloseHandle(h);
    }
}

std::vector<std::wstring> ArgsOf(const std::wstring& cmdLine) {
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(cmdLine.c_str(), &n);
    std::vector<std::wstring> res(argv, argv + (argv ? n : 0));
    LocalFree(argv);
    return res;
}

} // namespace

TEST(ShowInFolder, AFolderLinkStartsExplorerOnTheWholeFolderPath) {
    TempFolder tmp;
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.pdf", LinkPdf("/A<</S/URI/URI(file:///C:/windows/)>>")));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + tmp.dir + L"\\doc.pdf\"");
    HWND frame = ClickThePageOnceShown(run);
    ASSERT_NE(frame, nullptr);

    std::vector<DWORD> explorers;
    ASSERT_TRUE(WaitUntil([&] { return !(explorers = ChildProcesses(run.pi.dwProcessId, L"explorer.exe")).empty(); }))
        << "no Explorer was started: " << ReadLogFile(tmp.dir).substr(0, 3000);
    // (a process just made has its parameters written a moment later)
    std::wstring cmdLine;
    EXPECT_TRUE(WaitUntil([&] { return !(cmdLine = CommandLineOf(explorers[0])).empty(); }));
    std::vector<std::wstring> args = ArgsOf(cmdLine);
    // the folder, selected in its own folder: never a path cut at a quote
    ASSERT_EQ(args.size(), 2u) << ToUtf8Temp(cmdLine.c_str());
    EXPECT_EQ(args[1], L"/select,C:\\windows") << ToUtf8Temp(cmdLine.c_str());
    EndProcesses(explorers);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// An administrator's list of link protocols holds for file: links too: with
// "file" missing from it, a link to a file on the disk starts nothing; with
// it, the file is shown in Explorer.
TEST(ShowInFolder, AFileLinkOpensOnlyWhenThePoliciesAllowFileLinks) {
    TempFolder tmp;
    const std::wstring exe = tmp.dir + L"\\Tessary.exe";
    ASSERT_TRUE(CopyFileW(TessaryExePath().c_str(), exe.c_str(), FALSE));
    const std::wstring target = tmp.dir + L"\\evil.bat";
    ASSERT_TRUE(WriteBytes(target, "@echo off\r\n"));
    std::string url = "file:///" + std::string(ToUtf8Temp(target.c_str()));
    for (char& c : url) {
        c = c == '\\' ? '/' : c;
    }
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.pdf", LinkPdf("/A<</S/URI/URI(" + url + ")>>")));
    const struct {
        const char* protocols;
        bool opens;
    } cases[] = {{"http, https", false}, {"http, https, file", true}};
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.protocols);
        ASSERT_TRUE(WriteBytes(tmp.dir + L"\\tessaryrestrict.ini",
                               std::string("[Policies]\r\nInternetAccess = 1\r\nDiskAccess = 1\r\nSavePreferences = 1\r\n"
                                           "LinkProtocols = ") + c.protocols + "\r\n"));
        std::wstring data = tmp.dir + L"\\data" + std::to_wstring(n++);
        TessaryRun run(exe, L"-appdata \"" + data + L"\" -log \"" + tmp.dir + L"\\doc.pdf\"");
        HWND frame = ClickThePageOnceShown(run);
        ASSERT_NE(frame, nullptr);
        std::vector<DWORD> explorers;
        ASSERT_TRUE(WaitUntil([&] {
            explorers = ChildProcesses(run.pi.dwProcessId, L"explorer.exe");
            return !explorers.empty() || ReadLogFile(data).find("refused") != std::string::npos;
        })) << ReadLogFile(data).substr(0, 3000);
        EXPECT_EQ(!explorers.empty(), c.opens) << ReadLogFile(data).substr(0, 3000);
        if (!explorers.empty()) {
            // (Wine's shell opens the folder where Windows selects the file in it)
            // (a process just made has its parameters written a moment later)
    std::wstring cmdLine;
    EXPECT_TRUE(WaitUntil([&] { return !(cmdLine = CommandLineOf(explorers[0])).empty(); }));
            EXPECT_NE(cmdLine.find(tmp.dir), std::wstring::npos) << ToUtf8Temp(cmdLine.c_str());
        }
        EndProcesses(explorers);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}
