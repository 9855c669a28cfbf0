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
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return GetPropW(frame, L"TessaryPagePainted") != nullptr; }));
    HWND canvas = FindWindowExW(frame, nullptr, L"TESSARY_CANVAS", nullptr);
    RECT rc{};
    GetClientRect(canvas, &rc);
    LPARAM lp = MAKELPARAM(rc.right / 2, rc.bottom / 2);
    PostMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    PostMessageW(canvas, WM_LBUTTONUP, 0, lp);

    std::vector<DWORD> explorers;
    ASSERT_TRUE(WaitUntil([&] { return !(explorers = ChildProcesses(run.pi.dwProcessId, L"explorer.exe")).empty(); }))
        << "no Explorer was started: " << ReadLogFile(tmp.dir).substr(0, 3000);
    std::wstring cmdLine = CommandLineOf(explorers[0]);
    std::vector<std::wstring> args = ArgsOf(cmdLine);
    // the folder, selected in its own folder: never a path cut at a quote
    ASSERT_EQ(args.size(), 2u) << ToUtf8Temp(cmdLine.c_str());
    EXPECT_EQ(args[1], L"/select,C:\\windows") << ToUtf8Temp(cmdLine.c_str());
    for (DWORD pid : explorers) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
        TerminateProcess(h, 0);
        CloseHandle(h);
    }
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}
