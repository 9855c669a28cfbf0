// The uninstaller's temporary copy and its self-delete script.
#include <gtest/gtest.h>

#include "app/installer/Installer.h"
#include "app/installer/Uninstaller.h"
#include "app/startup/Flags.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"

#include <shellapi.h>

TEST(Uninstaller, SelfDeleteScriptDoublesPercent) {
    const char* exe = "C:\\Temp\\Tessary-Uninstaller-0000abcd\\Tessary-Uninstaller.exe";
    char* script = BuildSelfDeleteScriptTemp(exe);
    EXPECT_TRUE(str::Find(script, "del /f /q \"C:\\Temp\\Tessary-Uninstaller-0000abcd\\Tessary-Uninstaller.exe\""));
    EXPECT_TRUE(str::Find(script, "rmdir /s /q \"C:\\Temp\\Tessary-Uninstaller-0000abcd\""));
    char* pct = BuildSelfDeleteScriptTemp("C:\\100%done\\Tessary-Uninstaller-1\\Tessary-Uninstaller.exe");
    EXPECT_TRUE(str::Find(pct, "del /f /q \"C:\\100%%done\\Tessary-Uninstaller-1\\Tessary-Uninstaller.exe\""));
    EXPECT_TRUE(str::Find(pct, "rmdir /s /q \"C:\\100%%done\\Tessary-Uninstaller-1\""));
    EXPECT_FALSE(str::Find(pct, "100%done"));
}

TEST(Uninstaller, OnlyTheFreshTemporaryCopyCountsAsTheCopy) {
    const char* base = "C:\\windows\\Temp";
    struct Case {
        const char* exe;
        bool want;
    };
    const Case cases[] = {
        {"C:\\windows\\Temp\\Tessary-Uninstaller-1a2b\\Tessary-Uninstaller.exe", true},
        {"C:\\windows\\Temp\\Tessary-Uninstaller.exe", false},
        {"C:\\windows\\Temp\\other\\Tessary-Uninstaller.exe", false},
        {"C:\\windows\\Temp\\Tessary-Uninstaller-1a2b\\Tessary.exe", false},
        {"C:\\Apps\\Tessary-Uninstaller-1a2b\\Tessary-Uninstaller.exe", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRunningAsUninstallerCopy(c.exe, base), c.want) << c.exe;
    }
}

TEST(Installer, RestartArgumentsSurviveTheCommandLine) {
    const char* dirs[] = {"C:\\Program Files\\Tessary", "C:\\Program Files\\Tessary\\", "C:\\a \"b\"\\",
                          "C:\\Tessary", "C:\\Tessary\\"};
    for (const char* dir : dirs) {
        Flags f;
        f.allUsers = true;
        f.withPreview = true;
        f.installDir = (char*)dir;
        char* args = RestartArgsTemp(f);
        f.installDir = nullptr;
        std::string cmd = std::string("x.exe ") + args;
        int argc = 0;
        WCHAR** argv = CommandLineToArgvW(ToWStrTemp(cmd.c_str()), &argc);
        ASSERT_EQ(argc, 6) << cmd;
        EXPECT_STREQ(ToUtf8Temp(argv[1]), "-run-install-now");
        EXPECT_STREQ(ToUtf8Temp(argv[2]), "-all-users");
        EXPECT_STREQ(ToUtf8Temp(argv[3]), "-with-preview");
        EXPECT_STREQ(ToUtf8Temp(argv[4]), "-install-dir") << cmd;
        EXPECT_STREQ(ToUtf8Temp(argv[5]), dir) << cmd;
        LocalFree(argv);
    }
}
