// What a start loads: the DLLs of features a user reaches later (dialogs,
// printing, signatures, the internet) are not loaded by the start, and the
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

// the lower-case file names of the modules the process has loaded; empty
// when they cannot be listed
std::vector<std::wstring> LoadedModules(DWORD pid) {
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
const wchar_t* const kLateDlls[] = {L"comdlg32.dll", L"winspool.drv", L"wintrust.dll", L"wininet.dll",
                                    L"urlmon.dll"};

} // namespace

TEST(StartupDlls, AStartLoadsNoDllOfLaterFeaturesAndTheOpenDialogLoadsItsOwn) {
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
    std::vector<std::wstring> modules = LoadedModules(pid);
    // the list is the real one: it has what the frame draws with
    ASSERT_TRUE(Has(modules, L"gdiplus.dll")) << modules.size() << " modules";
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
