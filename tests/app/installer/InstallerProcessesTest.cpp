// Processes holding an installation are listed, never ended unasked; only
// our own executable is ever ended, and never the running process.
#include <gtest/gtest.h>

#include "app/installer/InstallerCommon.h"
#include "app/installer/InstallerRegistry.h"
#include "base/File.h"
#include "base/Launch.h"
#include "base/Path.h"
#include "base/RegistryUtil.h"
#include "base/SysInfo.h"
#include "base/TempFolder.h"

TEST(InstallerProcesses, NamesInTheMessage) {
    struct Case {
        std::vector<const char*> entries;
        const char* want;
    };
    const Case cases[] = {
        {{"Tessary.exe (12)"}, "Tessary (12)"},
        {{"Tessary.exe (12)", "chrome.exe (7)"}, "Tessary (12) and Google Chrome (7)"},
        {{"a.exe (1)", "prevhost.exe (2)", "my (old) app.exe (3)"},
         "a.exe (1), Windows Explorer (2) and my (old) app.exe (3)"},
    };
    for (const Case& c : cases) {
        StrVec list;
        for (const char* e : c.entries) {
            list.Append(e);
        }
        EXPECT_STREQ(JoinProcessNamesTemp(list), c.want);
    }
    EXPECT_STREQ(ReadableProcessName("C:\\x\\DLLHOST.EXE"), "Windows Explorer");
}

TEST(InstallerProcesses, TheRunningProcessIsNeverEnded) {
    EXPECT_EQ(KillProcessesWithModule(GetExePathTemp(), true), 0u);
}

// how long a started holder may take to load its library on a busy machine,
// and an ended one to be gone
constexpr DWORD kHolderStartMs = 120000;
constexpr DWORD kHolderEndMs = 10000;
constexpr const char* kNoHolderFiles = "runs from install_test.py, which names the probe and a library to hold";

// the probe and a library for it to hold, named by install_test.py
bool HolderFiles(const char** probe, const char** dll) {
    *probe = getenv("TESSARY_INSTALL_PROBE");
    *dll = getenv("TESSARY_HOLDER_DLL");
    return *probe && *dll;
}

// The probe holding a library loaded, as another program using the
// installation does; ended when the test lets go of it, however it went.
struct LibraryHolder {
    HANDLE process = nullptr;

    LibraryHolder(const char* probe, const char* lib) {
        StrVec args;
        args.Append("hold");
        args.Append(lib);
        process = LaunchExeGetProcess(probe, args);
    }
    ~LibraryHolder() {
        if (process) {
            TerminateProcess(process, 0);
            WaitForSingleObject(process, kHolderEndMs);
            CloseHandle(process);
        }
    }
    bool Runs() const {
        return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    }
};

// The process id of a listed viewer may belong to another program by the
// time it is opened: that program is left running; a process that does run
// the executable is ended.
TEST(InstallerProcesses, EndsAProcessOnlyWhenItRunsTheExecutable) {
    const char *probe, *dll;
    if (!HolderFiles(&probe, &dll)) {
        GTEST_SKIP() << kNoHolderFiles;
    }
    LibraryHolder holder(probe, dll);
    ASSERT_TRUE(holder.process);
    DWORD pid = GetProcessId(holder.process);
    TempFolder tf;
    std::string viewer = tf.Utf8() + "\\Tessary.exe";
    tf.MakeFile(L"Tessary.exe");
    EXPECT_FALSE(EndProcessRunningExe(pid, viewer.c_str(), true));
    EXPECT_FALSE(EndProcessRunningExe(pid, GetExePathTemp(), true));
    EXPECT_TRUE(holder.Runs()) << "another program's process was ended";
    EXPECT_TRUE(EndProcessRunningExe(pid, probe, true));
    EXPECT_EQ(WaitForSingleObject(holder.process, kHolderEndMs), (DWORD)WAIT_OBJECT_0)
        << "the process of the executable runs on";
}

// A program that has a library of the installation loaded is listed, and
// the check does not end it.
TEST(InstallerProcesses, ModuleHolderListedNotEnded) {
    const char *probe, *dll;
    if (!HolderFiles(&probe, &dll)) {
        GTEST_SKIP() << kNoHolderFiles;
    }
    TempFolder tf;
    std::string dir = tf.Utf8();
    tf.MakeFile(L"Tessary.exe");
    std::string lib = dir + "\\libmupdf.dll";
    ASSERT_TRUE(file::Copy(lib.c_str(), dll, false));
    const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary";
    ASSERT_TRUE(WriteRegStr(HKEY_CURRENT_USER, key, "InstallLocation", dir.c_str()));
    ResetExistingInstallationDir();

    {
        LibraryHolder holder(probe, lib.c_str());
        ASSERT_TRUE(holder.process);
        StrVec found;
        // polled: the holder's start takes seconds or a minute, by the machine's load
        for (DWORD start = GetTickCount(); found.Size() == 0 && GetTickCount() - start < kHolderStartMs;) {
            Sleep(50);
            ProcessesUsingInstallation(dir.c_str(), found);
        }
        ASSERT_EQ(found.Size(), 1);
        EXPECT_TRUE(str::StartsWithI(found.At(0), "install_probe.exe (")) << found.At(0);
        EXPECT_FALSE(CheckInstallUninstallPossible(nullptr, true));
        u32 color = 0;
        EXPECT_TRUE(str::StartsWith(GetCurrentMsg(&color), "Please close install_probe.exe ("))
            << GetCurrentMsg(&color);
        EXPECT_EQ(color, kColorMsgFailed);
        EXPECT_TRUE(holder.Runs()) << "the holder was ended";
    }
    EXPECT_TRUE(CheckInstallUninstallPossible(nullptr, true));
    LoggedDeleteRegKey(HKEY_CURRENT_USER, key, false);
    ResetExistingInstallationDir();
}
