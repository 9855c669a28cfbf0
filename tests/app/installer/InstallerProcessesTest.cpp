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

// A program that has a library of the installation loaded is listed, and
// the check does not end it.
TEST(InstallerProcesses, ModuleHolderListedNotEnded) {
    const char* probe = getenv("TESSARY_INSTALL_PROBE");
    const char* dll = getenv("TESSARY_HOLDER_DLL");
    if (!probe || !dll) {
        GTEST_SKIP() << "runs from install_test.py, which names the probe and a library to hold";
    }
    TempFolder tf;
    std::string dir = tf.Utf8();
    tf.MakeFile(L"Tessary.exe");
    std::string lib = dir + "\\libmupdf.dll";
    ASSERT_TRUE(file::Copy(lib.c_str(), dll, false));
    const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary";
    ASSERT_TRUE(WriteRegStr(HKEY_CURRENT_USER, key, "InstallLocation", dir.c_str()));
    ResetExistingInstallationDir();

    StrVec args;
    args.Append("hold");
    args.Append(lib.c_str());
    HANDLE holder = LaunchExeGetProcess(probe, args);
    ASSERT_TRUE(holder);
    StrVec found;
    for (int i = 0; i < 200 && found.Size() == 0; i++) {
        Sleep(50);
        ProcessesUsingInstallation(dir.c_str(), found);
    }
    ASSERT_EQ(found.Size(), 1);
    EXPECT_TRUE(str::StartsWithI(found.At(0), "install_probe.exe (")) << found.At(0);
    EXPECT_FALSE(CheckInstallUninstallPossible(nullptr, true));
    u32 color = 0;
    EXPECT_TRUE(str::StartsWith(GetCurrentMsg(&color), "Please close install_probe.exe (")) << GetCurrentMsg(&color);
    EXPECT_EQ(color, kColorMsgFailed);
    EXPECT_EQ(WaitForSingleObject(holder, 0), (DWORD)WAIT_TIMEOUT) << "the holder was ended";
    TerminateProcess(holder, 0);
    WaitForSingleObject(holder, 10000);
    CloseHandle(holder);
    EXPECT_TRUE(CheckInstallUninstallPossible(nullptr, true));
    LoggedDeleteRegKey(HKEY_CURRENT_USER, key, false);
    ResetExistingInstallationDir();
}
