// What a start loads: the system DLLs the program loads ahead of their use
// come from the system folder, the DLLs of features a user reaches later
// (dialogs, printing, signatures) are not loaded by the start, and the
// feature loads its DLL when the user asks for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include <tlhelp32.h>
#include <wchar.h>

#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "base/StrConv.h"
#include "ui/commands/Commands.h"

namespace {

// the lower-case file names of the modules the process has loaded (with
// their lower-case paths when paths is given); empty when they cannot be
// listed
std::vector<std::wstring> LoadedModules(DWORD pid, std::vector<std::wstring>* paths = nullptr) {
    std::vector<std::wstring> names;
    HANDLE snap = INVALID_HANDLE_VALUE;
    // a process that loads a module while it is listed makes the list fail
    for (int i = 0; i < 10 && snap == INVALID_HANDLE_VALUE; i++) {
        snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    }
    if (snap == INVALID_HANDLE_VALUE) {
        return names;
    }
    MODULEENTRY32W me{};
    me.dwSize = sizeof(me);
    for (BOOL ok = Module32FirstW(snap, &me); ok; ok = Module32NextW(snap, &me)) {
        std::wstring name = me.szModule;
        for (wchar_t& c : name) {
            c = towlower(c);
        }
        names.push_back(name);
        if (paths) {
            std::wstring path = me.szExePath;
            for (wchar_t& c : path) {
                c = towlower(c);
            }
            paths->push_back(path);
        }
    }
    CloseHandle(snap);
    return names;
}

bool Has(const std::vector<std::wstring>& modules, const wchar_t* name) {
    for (const std::wstring& m : modules) {
        if (m == name) {
            return true;
        }
    }
    return false;
}

// the DLLs no part of a start with a document needs (crypt32.dll is not
// among them: the system's crypto provider, which the digests of the
// history's thumbnail names use after the first page, loads it itself)
const wchar_t* const kLateDlls[] = {L"comdlg32.dll", L"winspool.drv", L"wintrust.dll"};

// the DLLs every start loads from the system folder before anything uses them
const wchar_t* const kPreloadedDlls[] = {L"gdiplus.dll", L"msimg32.dll",       L"shlwapi.dll", L"urlmon.dll",
                                         L"version.dll", L"windowscodecs.dll", L"wininet.dll"};

} // namespace

TEST(StartupDlls, AStartPreloadsItsSystemDllsAndNoneOfLaterFeaturesAndTheOpenDialogLoadsItsOwn) {
    TempFolder tmp;
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.pdf", TextPdf({"one", "two"})));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + tmp.dir + L"\\doc.pdf\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    DWORD pid = run.pi.dwProcessId;
    // the whole start: the page, and the housekeeping that follows it
    std::string log;
    ASSERT_TRUE(WaitUntil([&] {
        log = ReadLogFile(tmp.dir);
        return log.find("housekeeping after the first page") != std::string::npos;
    })) << log;
    std::vector<std::wstring> paths;
    std::vector<std::wstring> modules = LoadedModules(pid, &paths);
    ASSERT_FALSE(modules.empty());
    WCHAR sysDir[MAX_PATH];
    UINT n = GetSystemDirectoryW(sysDir, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::wstring sys(sysDir, n);
    for (wchar_t& c : sys) {
        c = towlower(c);
    }
    for (const wchar_t* dll : kPreloadedDlls) {
        EXPECT_TRUE(Has(modules, dll)) << ToUtf8Temp(dll) << " was not loaded by the start";
        for (size_t i = 0; i < modules.size(); i++) {
            if (modules[i] == dll) {
                EXPECT_EQ(paths[i], sys + L"\\" + dll);
            }
        }
    }
    for (const wchar_t* dll : kLateDlls) {
        EXPECT_FALSE(Has(modules, dll)) << ToUtf8Temp(dll) << " was loaded by the start";
    }

    // the Open command, as the menu sends it, shows the system's dialog
    PostMessageW(frame, WM_COMMAND, CmdOpenFile, 0);
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = FindWindowOfProcess(pid, L"#32770")) != nullptr; }))
        << "no Open dialog came up";
    EXPECT_TRUE(Has(LoadedModules(pid), L"comdlg32.dll"));
    EXPECT_NE(ReadLogFile(tmp.dir).find("loaded comdlg32.dll on its first use"), std::string::npos);
    // the answer is taken once the dialog is fully up
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<HWND> dialogs = FindWindowsOfProcess(pid, L"#32770");
        for (HWND w : dialogs) {
            PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
        }
        return dialogs.empty();
    }));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}
