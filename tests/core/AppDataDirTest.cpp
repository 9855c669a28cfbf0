/*
 * Checks how the program picks the folder for its settings and data. The choice itself is a
 * function of an AppDataDirEnv, so a table can try each situation with folders made in a
 * TempFolder. SetAppDataDir, in contrast, changes a setting shared by the whole process, which is
 * why its test resets it before and after. Results of the Temp functions live in the temp
 * allocator and are compared before ResetTempAllocator ends the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Path.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "core/AppDataDir.h"
#include "../base/ReportWatch.h"
#include "../base/TempFolder.h"

TEST(AppDataDir, ChoiceTable) {
    TempFolder tmp;
    // CreateDirectoryW makes one level at a time, so the parent has to come before its subfolder.
    CreateDirectoryW((tmp.dir + L"\\Program Files").c_str(), nullptr);
    CreateDirectoryW((tmp.dir + L"\\Program Files\\Tessary").c_str(), nullptr);
    CreateDirectoryW((tmp.dir + L"\\usb").c_str(), nullptr);
    CreateDirectoryW((tmp.dir + L"\\local").c_str(), nullptr);
    std::string programFiles = tmp.Utf8(L"Program Files");
    std::string local = tmp.Utf8(L"local");
    std::string localData = local + "\\Tessary";
    const struct {
        const char* name;
        std::string exe;
        bool installed;
        std::string want;
        bool portable;
    } cases[] = {
        {"installed copy", tmp.Utf8(L"usb\\Tessary.exe"), true, localData, false},
        {"portable next to the exe", tmp.Utf8(L"usb\\Tessary.exe"), false, tmp.Utf8(L"usb"), true},
        {"under Program Files", tmp.Utf8(L"Program Files\\Tessary\\Tessary.exe"), false, localData, false},
        // a folder we cannot write to (it cannot even be found)
        {"unwritable folder", tmp.Utf8(L"gone\\Tessary.exe"), false, localData, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppDataDirEnv env;
        // The environment only borrows these pointers; the strings behind them outlive the call.
        env.exePath = c.exe.c_str();
        env.programFiles = programFiles.c_str();
        env.localAppData = local.c_str();
        env.isInstalled = c.installed;
        bool isPortable = false;
        char* dir = ChooseAppDataDirTemp(env, &isPortable);
        EXPECT_EQ(std::string(dir), c.want);
        EXPECT_EQ(isPortable, c.portable);
    }
    ResetTempAllocator();
}

TEST(AppDataDir, AppDataOptionKeepsTheDefaultWhenTheFolderIsBad) {
    TempFolder tmp;
    ResetAppDataDirForTests();
    // Neither level exists yet, so SetAppDataDir has to create both.
    std::string good = tmp.Utf8(L"new\\data");
    ASSERT_TRUE(SetAppDataDir(good.c_str()));
    EXPECT_EQ(std::string(GetAppDataDirTemp()), good);
    EXPECT_TRUE(path::IsDirectory(good.c_str()));
    EXPECT_EQ(std::string(PathInAppDataDir("Tessary-settings.txt")), good + "\\Tessary-settings.txt");
    EXPECT_EQ(PathInAppDataDir(nullptr), nullptr);

    tmp.MakeFile(L"afile");
    {
        // a folder below a file cannot be created
        ReportWatch reports;
        EXPECT_FALSE(SetAppDataDir(tmp.Utf8(L"afile\\sub").c_str()));
        EXPECT_FALSE(SetAppDataDir(nullptr));
        // Each refusal is reported, and the folder set earlier stays in force.
        EXPECT_EQ(reports.Count(), 2);
        EXPECT_EQ(std::string(GetAppDataDirTemp()), good);
    }
    // a drive root is taken as it is
    EXPECT_TRUE(SetAppDataDir("C:\\"));
    EXPECT_STREQ(GetAppDataDirTemp(), "C:\\");
    ResetAppDataDirForTests();
    ResetTempAllocator();
}

TEST(AppDataDir, InstalledCopyIsRecognisedByItsUninstallEntry) {
    TempFolder tmp;
    CreateDirectoryW((tmp.dir + L"\\inst").c_str(), nullptr);
    tmp.MakeFile(L"inst\\Tessary.exe");
    tmp.MakeFile(L"Tessary.exe");
    std::string exe = tmp.Utf8(L"inst\\Tessary.exe");
    EXPECT_TRUE(IsInstallLocationOf(tmp.Utf8(L"inst").c_str(), exe.c_str()));
    // The registered location may be the folder or the path of the executable itself, and letter
    // case does not count.
    EXPECT_TRUE(IsInstallLocationOf(tmp.Utf8(L"INST\\tessary.EXE").c_str(), exe.c_str()));
    // A parent folder is not a match, even though it holds a Tessary.exe of its own; nor is that
    // other file in the next check.
    EXPECT_FALSE(IsInstallLocationOf(tmp.Utf8().c_str(), exe.c_str()));
    EXPECT_FALSE(IsInstallLocationOf(tmp.Utf8(L"Tessary.exe").c_str(), exe.c_str()));
    EXPECT_FALSE(IsInstallLocationOf(nullptr, exe.c_str()));
    EXPECT_FALSE(IsInstallLocationOf("", exe.c_str()));
    // this test program has no uninstall entry
    EXPECT_FALSE(IsExeAtInstallLocation());
    ResetTempAllocator();
}
